/*
 * Sets up an audio unit's scopes and elements, moves it between uninitialized and initialized, and
 * routes parameter, listener and scheduled-event calls to the objects that hold the data.
 * Construction makes the global element; CreateElements must follow, because DoInitialize sizes
 * the buffers of the input and output elements it finds. Host-side lookups throw on a bad scope or
 * element, while ScheduleParameters and PullInput index mScopes directly and return status codes.
 * ScheduleParameters fills mParameterEvents, and ProcessForScheduledParams later cuts the block at
 * those events. Host and render threads share atomics for the initialized state, the request to
 * forget the render time and the listener count.
 */
#include "sdk/AUBase.h"

#include "sdk/CAException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

// The last render time starts as NaN, which compares equal to no sample time, itself included.
AUBase::AUBase(AudioComponentInstance inInstance, UInt32 inNumInputElements,
               UInt32 inNumOutputElements, UInt32 inNumGroupElements)
    : ComponentBase(inInstance), mInitialInputs(inNumInputElements),
      mInitialOutputs(inNumOutputElements), mInitialGroups(inNumGroupElements),
      mLastRenderSampleTime(std::numeric_limits<Float64>::quiet_NaN()) {
    for (UInt32 scope = 0; scope < mScopes.size(); ++scope)
        mScopes[scope].Initialize(this, scope);
    // A virtual call during construction reaches AUBase's own version, not a derived one, so the
    // elements a unit may want to make itself wait for CreateElements.
    mScopes[kAudioUnitScope_Global].SetNumberOfElements(1);
    // Kept so that Globals() needs neither a lookup nor a null check. The scope must hold on to
    // this element for as long as the unit lives.
    mGlobalElement = mScopes[kAudioUnitScope_Global].GetElement(0);
    // A created string, not a constant of this module: a host may keep the name it reads after
    // the module is unloaded.
    mPresentPresetName.reset(
        CFStringCreateWithCString(kCFAllocatorDefault, kUntitledPresetName, kCFStringEncodingUTF8));
    if (!mPresentPresetName) throw std::bad_alloc();
}

AUBase::~AUBase() = default;

void AUBase::CreateElements() {
    // Running the rest twice would put the initial counts back over counts set since.
    if (mElementsCreated) return;
    mScopes[kAudioUnitScope_Input].SetNumberOfElements(mInitialInputs);
    mScopes[kAudioUnitScope_Output].SetNumberOfElements(mInitialOutputs);
    mScopes[kAudioUnitScope_Group].SetNumberOfElements(mInitialGroups);
    // Set last, so that a call cut short by an exception can be made again.
    mElementsCreated = true;
}

// An override must return an AUInputElement for the input scope and an AUOutputElement for the
// output scope, or types derived from them: GetInput, GetOutput and the buffer loops cast without
// checking.
std::unique_ptr<AUElement> AUBase::CreateElement(AudioUnitScope inScope, AudioUnitElement) {
    switch (inScope) {
    case kAudioUnitScope_Input:
        return std::make_unique<AUInputElement>();
    case kAudioUnitScope_Output:
        return std::make_unique<AUOutputElement>();
    default:
        return std::make_unique<AUElement>();
    }
}

OSStatus AUBase::DoInitialize() {
    if (IsInitialized()) return noErr;
    try {
        const OSStatus status = Initialize();
        if (status != noErr) {
            // No buffers have been allocated by this call yet, so Cleanup alone undoes a failure
            // reported by status.
            Cleanup();
            return status;
        }
        AllocateBuffers();
    } catch (...) {
        // The exception may come from Initialize or from halfway through the buffers, so both are
        // undone. A Cleanup override must therefore cope with an Initialize that stopped partway,
        // and IsInitialized() is still false here.
        Cleanup();
        DeallocateBuffers();
        throw;
    }
    mForgetRenderTime.store(true, std::memory_order_relaxed);
    mInitialized.store(true, std::memory_order_relaxed);
    return noErr;
}

void AUBase::DoCleanup() {
    // Lets PreDestructor call this on a unit that was not initialized. Past this check, Cleanup
    // runs with the buffers still in place and IsInitialized() still true.
    if (!IsInitialized()) return;
    Cleanup();
    DeallocateBuffers();
    mInitialized.store(false, std::memory_order_relaxed);
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    // An override that does not call this version leaves the old render time in force.
    mForgetRenderTime.store(true, std::memory_order_relaxed);
    return noErr;
}

// If one element throws, those before it keep their buffers until DoInitialize's handler releases
// them.
void AUBase::AllocateBuffers() {
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        for (UInt32 i = 0; i < mScopes[scope].GetNumberOfElements(); ++i) {
            static_cast<AUIOElement*>(mScopes[scope].GetElement(i))
                ->AllocateBuffer(mMaxFramesPerSlice);
        }
    }
}

void AUBase::DeallocateBuffers() noexcept {
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        for (UInt32 i = 0; i < mScopes[scope].GetNumberOfElements(); ++i) {
            static_cast<AUIOElement*>(mScopes[scope].GetElement(i))->DeallocateBuffer();
        }
    }
}

// The mutable lookups are the const ones on a unit the caller may change.
AUScope& AUBase::GetScope(AudioUnitScope inScope) {
    // std::as_const selects the const overload; without it this function would call itself without
    // end.
    return const_cast<AUScope&>(std::as_const(*this).GetScope(inScope));
}

const AUScope& AUBase::GetScope(AudioUnitScope inScope) const {
    // The index is unsigned, so one comparison covers the range: with four scopes, 3 passes and 4
    // throws.
    if (inScope >= mScopes.size()) throw CAXException("GetScope", kAudioUnitErr_InvalidScope);
    return mScopes[inScope];
}

AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement) {
    return const_cast<AUElement*>(std::as_const(*this).GetElement(inScope, inElement));
}

const AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement) const {
    const AUElement* element = GetScope(inScope).GetElement(inElement);
    if (!element) throw CAXException("GetElement", kAudioUnitErr_InvalidElement);
    return element;
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement) {
    return const_cast<AUIOElement*>(std::as_const(*this).GetIOElement(inScope, inElement));
}

const AUIOElement* AUBase::GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement) const {
    // The scope decides whether the cast below is valid, since global and group elements are plain
    // AUElements by default.
    if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output) {
        throw CAXException("GetIOElement", kAudioUnitErr_InvalidScope);
    }
    return static_cast<const AUIOElement*>(GetElement(inScope, inElement));
}

AUInputElement* AUBase::GetInput(AudioUnitElement inElement) {
    return static_cast<AUInputElement*>(GetIOElement(kAudioUnitScope_Input, inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement) {
    return static_cast<AUOutputElement*>(GetIOElement(kAudioUnitScope_Output, inElement));
}

const AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement) const {
    return static_cast<const AUOutputElement*>(GetIOElement(kAudioUnitScope_Output, inElement));
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

void AUBase::FillInParameterName(AudioUnitParameterInfo& ioInfo, CFStringRef inName,
                                 bool inShouldRelease) {
    ioInfo.cfNameString = inName;
    ioInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    if (inShouldRelease) ioInfo.flags |= kAudioUnitParameterFlag_CFNameRelease;
    // A null result is possible for a valid string; the name field then becomes empty and the
    // CFString reference alone carries the name.
    const char* text = CFStringGetCStringPtr(inName, kCFStringEncodingUTF8);
    std::size_t length = text ? std::strlen(text) : 0;
    if (length >= sizeof(ioInfo.name)) {
        // Cut to fit without splitting a UTF-8 sequence: step back over continuation bytes.
        length = sizeof(ioInfo.name) - 1;
        // Tests the first byte left out, not the last one kept. With an 8-byte field and "abcdef"
        // followed by a two-byte character, length starts at 7, where the second byte of that
        // character sits, and steps to 6, its first byte; six bytes are copied and the character
        // is dropped whole.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
    }
    // Skipped for length 0, when text may be null.
    if (length) std::memcpy(ioInfo.name, text, length);
    ioInfo.name[length] = '\0';
}

OSStatus AUBase::DispatchGetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement,
                                      AudioUnitParameterValue* outValue) {
    if (!outValue) return kAudio_ParamError;
    *outValue = GetElement(inScope, inElement)->GetParameter(inID);
    return noErr;
}

// The unnamed last argument is the frame offset, which is ignored here: the value is stored at
// once. Changes at a given frame go through ScheduleParameters.
OSStatus AUBase::DispatchSetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                      UInt32) {
    AUElement* element = GetElement(inScope, inElement);
    // An indexed list never grows; a keyed one takes new identifiers only while uninitialized.
    if (!element->HasParameter(inID) && (element->UsesIndexedParameters() || IsInitialized())) {
        return kAudioUnitErr_InvalidParameter;
    }
    element->SetParameter(inID, inValue);
    return noErr;
}

OSStatus AUBase::DispatchReset(AudioUnitScope inScope, AudioUnitElement inElement) {
    return Reset(inScope, inElement);
}

// Duplicates are kept, so a procedure registered twice is called twice.
OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                     void* inProcUserData) {
    if (!inProc) return kAudio_ParamError;
    const std::lock_guard lock(mListenerLock);
    mPropertyListeners.push_back(PropertyListener{inID, inProc, inProcUserData});
    mListenerCount.store(mPropertyListeners.size(), std::memory_order_relaxed);
    return noErr;
}

// Succeeds even when nothing matches.
OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID,
                                        AudioUnitPropertyListenerProc inProc, void* inProcUserData,
                                        bool inMatchUserData) {
    const std::lock_guard lock(mListenerLock);
    std::erase_if(mPropertyListeners, [&](const PropertyListener& listener) {
        return listener.propertyID == inID && listener.proc == inProc &&
               (!inMatchUserData || listener.userData == inProcUserData);
    });
    mListenerCount.store(mPropertyListeners.size(), std::memory_order_relaxed);
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement) {
    // With no listener there is nobody to tell: a change made on the render thread (an LV2
    // host's bypass switch) then takes no lock.
    if (mListenerCount.load(std::memory_order_relaxed) == 0) return;
    // Call a copy, outside the lock, so a listener may add or remove listeners.
    std::vector<PropertyListener> listeners;
    {
        // Listeners added during the calls below wait for the next change, and one removed
        // meanwhile is still called from the copy.
        const std::lock_guard lock(mListenerLock);
        for (const PropertyListener& listener : mPropertyListeners) {
            if (listener.propertyID == inID) listeners.push_back(listener);
        }
    }
    for (const PropertyListener& listener : listeners) {
        listener.proc(listener.userData, GetComponentInstance(), inID, inScope, inElement);
    }
}

OSStatus AUBase::GetPresets(CFArrayRef*) const {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&) {
    return kAudioUnitErr_InvalidProperty;
}

void AUBase::SetPresentPreset(SInt32 inNumber, CFStringRef inName) noexcept {
    // The new name is retained before the assignment releases the old one, so passing the present
    // name again is fine.
    mPresentPresetName = CFRetained(inName);
    mPresentPresetNumber = inNumber;
}

OSStatus AUBase::ScheduleParameters(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents) {
    if (!inEvents && inNumEvents > 0) return kAudio_ParamError;
    // Compares with the room left instead of adding to the size, so a huge count cannot wrap
    // round. With 10 places free, 11 events are refused as a whole.
    if (inNumEvents > AUParameterEventList::kCapacity - mParameterEvents.Size()) {
        return kAudio_MemFullError;
    }
    // Check every event before taking any, without throwing: this runs on the render thread.
    for (UInt32 k = 0; k < inNumEvents; ++k) {
        const AudioUnitParameterEvent& event = inEvents[k];
        if (event.eventType != kParameterEvent_Immediate &&
            event.eventType != kParameterEvent_Ramped) {
            return kAudio_ParamError;
        }
        // Indexes the array after its own check, because GetScope and GetElement would throw.
        if (event.scope >= mScopes.size()) return kAudioUnitErr_InvalidScope;
        const AUElement* element = mScopes[event.scope].GetElement(event.element);
        if (!element) return kAudioUnitErr_InvalidElement;
        if (!element->HasParameter(event.parameter)) return kAudioUnitErr_InvalidParameter;
    }
    // Everything has been checked and there is room, so the batch goes in complete or, after an
    // earlier return, not at all.
    for (UInt32 k = 0; k < inNumEvents; ++k)
        mParameterEvents.Add(inEvents[k]);
    return noErr;
}

void AUBase::ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData) {
    const UInt32 slices = mParameterEvents.PrepareSlices(inFramesToProcess);
    for (UInt32 k = 0; k < slices; ++k) {
        const UInt32 start = mParameterEvents.SliceStart(k);
        // A slice ends where the next begins, and the last at the block's end. For 512 frames with
        // slices starting at 0 and 128, the lengths are 128 and 384.
        const UInt32 end = k + 1 < slices ? mParameterEvents.SliceStart(k + 1) : inFramesToProcess;
        // Applied before the slice is processed, so its first frame already uses the new values.
        mParameterEvents.ApplyAt(start, [this](AudioUnitScope inScope, AudioUnitElement inElement,
                                               AudioUnitParameterID inID,
                                               AudioUnitParameterValue inValue) {
            // Checked when scheduled; the element's list cannot have lost the parameter since.
            mScopes[inScope].GetElement(inElement)->SetParameter(inID, inValue, false);
        });
        ProcessScheduledSlice(inUserData, start, end - start, inFramesToProcess);
    }
}

// A unit that calls ProcessForScheduledParams overrides this; here events change the parameters
// but no audio is processed.
void AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) {}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) {
    return kAudio_UnimplementedError;
}

OSStatus AUBase::PullInput(UInt32 inBus, AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioTimeStamp& inTimeStamp, UInt32 inFrames) noexcept {
    // GetInput would throw for a missing bus, and an exception leaving this noexcept function
    // would end the process.
    auto* input = static_cast<AUInputElement*>(mScopes[kAudioUnitScope_Input].GetElement(inBus));
    if (!input) return kAudioUnitErr_NoConnection;
    return input->PullInput(ioActionFlags, inTimeStamp, inBus, inFrames);
}
