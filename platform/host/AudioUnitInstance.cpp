/*
 * Drives one plug-in instance through the record its factory returns. Construction obtains the
 * record, ties it to a handle, opens it and fetches the render function; destruction closes it.
 * The forwarding calls find the function behind a selector, pass it the record first and return
 * its status unchanged, or kAudio_UnimplementedError when there is none. Built on the property
 * calls are helpers that set formats and the input callback or gather a scope's parameters.
 * Forwarders and setters report by OSStatus, while construction and the reading helpers throw
 * HostError.
 */
#include "host/AudioUnitInstance.h"

#include "cf/CFOwned.h"
#include "cf/PropertyList.h"

namespace corvane::host {

namespace {

// Copies the text, because the pointer is valid only as long as the string. A null or non-string
// value gives an empty result, not an error.
std::string StringOf(CFStringRef inString) {
    const char* text = CFStringGetCStringPtr(inString, kCFStringEncodingUTF8);
    return text ? text : "";
}

} // namespace

// Either yields an opened unit or throws. The handle is allocated before the factory runs, so a
// failed allocation leaves no record behind.
AudioUnitInstance::AudioUnitInstance(AudioComponentFactoryFunction inFactory,
                                     const AudioComponentDescription& inDescription)
    : mHandle(std::make_unique<OpaqueAudioComponentInstance>()) {
    if (!inFactory) throw HostError("no factory", kAudio_ParamError);
    mRecord = inFactory(&inDescription);
    if (!mRecord) throw HostError("the factory returned no plug-in record", kAudio_MemFullError);
    // The handle is filled in before Open receives it, so the record and description can already
    // be read from it during that call.
    mHandle->plugIn = mRecord;
    mHandle->description = inDescription;
    const OSStatus status = mRecord->Open(mRecord, mHandle.get());
    if (status != noErr) {
        // A failed open has freed the record.
        mRecord = nullptr;
        // A throwing constructor never reaches the destructor, so Close is not called on a record
        // whose Open failed; the handle is freed by its unique_ptr.
        throw HostError("the unit did not open", status);
    }
    // Looked up once here, so Render needs no lookup per call. A unit without the function still
    // opens, and mRender stays null.
    mRender = Operation<AudioUnitRenderProc>(kAudioUnitRenderSelect);
}

AudioUnitInstance::~AudioUnitInstance() {
    // Members are destroyed after this body, so the handle given to Open still exists while Close
    // runs.
    if (mRecord) mRecord->Close(mRecord);
}

// Needs no null test, because construction throws unless the factory returned a record and Open
// succeeded.
AudioComponentMethod AudioUnitInstance::Lookup(SInt16 inSelector) const noexcept {
    return mRecord->Lookup(inSelector);
}

OSStatus AudioUnitInstance::Initialize() noexcept {
    const auto proc = Operation<AudioUnitInitializeProc>(kAudioUnitInitializeSelect);
    return proc ? proc(mRecord) : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::Uninitialize() noexcept {
    const auto proc = Operation<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect);
    return proc ? proc(mRecord) : kAudio_UnimplementedError;
}

// The out pointers go to the unit as given; ReadValueStrings passes null for outWritable because
// it has no use for that answer.
OSStatus AudioUnitInstance::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                            AudioUnitElement inElement, UInt32* outDataSize,
                                            Boolean* outWritable) const noexcept {
    const auto proc = Operation<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect);
    return proc ? proc(mRecord, inID, inScope, inElement, outDataSize, outWritable)
                : kAudio_UnimplementedError;
}

// ioDataSize carries the buffer's size in and the data's size out. ReadParameters relies on both
// directions, and on null outData asking for the size alone.
OSStatus AudioUnitInstance::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, void* outData,
                                        UInt32* ioDataSize) const noexcept {
    const auto proc = Operation<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect);
    return proc ? proc(mRecord, inID, inScope, inElement, outData, ioDataSize)
                : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, const void* inData,
                                        UInt32 inDataSize) noexcept {
    const auto proc = Operation<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
    return proc ? proc(mRecord, inID, inScope, inElement, inData, inDataSize)
                : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement,
                                         AudioUnitParameterValue* outValue) const noexcept {
    const auto proc = Operation<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect);
    return proc ? proc(mRecord, inID, inScope, inElement, outValue) : kAudio_UnimplementedError;
}

// The frame offset is passed on as given, without being checked against a slice length.
OSStatus AudioUnitInstance::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement,
                                         AudioUnitParameterValue inValue,
                                         UInt32 inBufferOffsetInFrames) noexcept {
    const auto proc = Operation<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect);
    return proc ? proc(mRecord, inID, inScope, inElement, inValue, inBufferOffsetInFrames)
                : kAudio_UnimplementedError;
}

// Only a pointer and a count reach the unit, so inEvents must hold at least inNumEvents entries.
OSStatus AudioUnitInstance::ScheduleParameters(const AudioUnitParameterEvent* inEvents,
                                               UInt32 inNumEvents) noexcept {
    const auto proc =
        Operation<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect);
    return proc ? proc(mRecord, inEvents, inNumEvents) : kAudio_UnimplementedError;
}

// Uses the function cached at construction, unlike the other forwarders, which look theirs up on
// each call.
OSStatus AudioUnitInstance::Render(AudioUnitRenderActionFlags* ioActionFlags,
                                   const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                   UInt32 inNumberFrames, AudioBufferList* ioData) noexcept {
    return mRender ? mRender(mRecord, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                             ioData)
                   : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::Reset(AudioUnitScope inScope, AudioUnitElement inElement) noexcept {
    const auto proc = Operation<AudioUnitResetProc>(kAudioUnitResetSelect);
    return proc ? proc(mRecord, inScope, inElement) : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::AddPropertyListener(AudioUnitPropertyID inID,
                                                AudioUnitPropertyListenerProc inProc,
                                                void* inProcUserData) noexcept {
    const auto proc =
        Operation<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect);
    return proc ? proc(mRecord, inID, inProc, inProcUserData) : kAudio_UnimplementedError;
}

// Without user data the unit cannot tell two registrations of the same procedure for one property
// apart; RemovePropertyListenerWithUserData names one exactly.
OSStatus AudioUnitInstance::RemovePropertyListener(AudioUnitPropertyID inID,
                                                   AudioUnitPropertyListenerProc inProc) noexcept {
    const auto proc =
        Operation<AudioUnitRemovePropertyListenerProc>(kAudioUnitRemovePropertyListenerSelect);
    return proc ? proc(mRecord, inID, inProc) : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::RemovePropertyListenerWithUserData(AudioUnitPropertyID inID,
                                                               AudioUnitPropertyListenerProc inProc,
                                                               void* inProcUserData) noexcept {
    const auto proc = Operation<AudioUnitRemovePropertyListenerWithUserDataProc>(
        kAudioUnitRemovePropertyListenerWithUserDataSelect);
    return proc ? proc(mRecord, inID, inProc, inProcUserData) : kAudio_UnimplementedError;
}

OSStatus AudioUnitInstance::AddRenderNotify(AURenderCallback inProc,
                                            void* inProcUserData) noexcept {
    const auto proc = Operation<AudioUnitAddRenderNotifyProc>(kAudioUnitAddRenderNotifySelect);
    return proc ? proc(mRecord, inProc, inProcUserData) : kAudio_UnimplementedError;
}

// Takes the same procedure and user data pair that AddRenderNotify was given, which identifies the
// registration.
OSStatus AudioUnitInstance::RemoveRenderNotify(AURenderCallback inProc,
                                               void* inProcUserData) noexcept {
    const auto proc =
        Operation<AudioUnitRemoveRenderNotifyProc>(kAudioUnitRemoveRenderNotifySelect);
    return proc ? proc(mRecord, inProc, inProcUserData) : kAudio_UnimplementedError;
}

// Gives element 0 of the input and then of the output the same format. A refused input format
// returns at once with the output untouched; if only the output refuses, the input already has the
// new format.
OSStatus AudioUnitInstance::SetStreamFormat(Float64 inSampleRate, UInt32 inChannels) noexcept {
    const AudioStreamBasicDescription format = MakeFloat32StreamFormat(inSampleRate, inChannels);
    const OSStatus status =
        SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format);
    if (status != noErr) return status;
    return SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format);
}

// Reads element 0 of the output scope. Failure throws, so a caller never mistakes the zeroed
// initial format for a real one.
AudioStreamBasicDescription AudioUnitInstance::OutputStreamFormat() {
    AudioStreamBasicDescription format{};
    const OSStatus status =
        GetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format);
    if (status != noErr) throw HostError("cannot read the output stream format", status);
    return format;
}

// The struct lives only for this call, so its address must not be kept by the receiver. What
// inRefCon points to stays the caller's to keep alive while the callback is in use.
OSStatus AudioUnitInstance::SetInputCallback(AURenderCallback inProc, void* inRefCon) noexcept {
    const AURenderCallbackStruct callback{inProc, inRefCon};
    return SetPropertyValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                            callback);
}

// The parameter ID travels in the element position of both property calls. Entries keep the
// array's order, so entry i is the text at index i.
std::vector<std::string> AudioUnitInstance::ReadValueStrings(AudioUnitParameterID inID,
                                                             AudioUnitScope inScope) {
    UInt32 size = 0;
    OSStatus status =
        GetPropertyInfo(kAudioUnitProperty_ParameterValueStrings, inScope, inID, &size, nullptr);
    // A parameter without value strings is an ordinary case and gives an empty list; other errors
    // throw.
    if (status == kAudioUnitErr_InvalidProperty) return {};
    if (status != noErr) throw HostError("cannot ask for value strings", status);
    CFArrayRef strings = nullptr;
    status = GetPropertyValue(kAudioUnitProperty_ParameterValueStrings, inScope, inID, strings);
    if (status != noErr) throw HostError("cannot read value strings", status);
    // Takes over the reference the property call handed out, so the array is released even if
    // growing the vector throws. The returned entries are copies and outlive it.
    const CFOwned<CFArrayRef> held(strings);
    std::vector<std::string> entries;
    for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i) {
        entries.push_back(StringOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i))));
    }
    return entries;
}

// Reads the ID list, then the info and value strings of each parameter in the list's order. A
// failure at any parameter throws and discards the whole result.
std::vector<ParameterSummary> AudioUnitInstance::ReadParameters(AudioUnitScope inScope) {
    UInt32 size = 0;
    // Null data makes this a size query, used to allocate the list before the real read.
    OSStatus status = GetProperty(kAudioUnitProperty_ParameterList, inScope, 0, nullptr, &size);
    if (status != noErr) throw HostError("cannot ask for the parameter list", status);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    status = GetProperty(kAudioUnitProperty_ParameterList, inScope, 0, ids.data(), &size);
    if (status != noErr) throw HostError("cannot read the parameter list", status);
    // The second call may report fewer bytes than the first. With 4-byte IDs, a size of 12
    // allocates three; if 8 come back, the unfilled third is dropped here.
    ids.resize(size / sizeof(AudioUnitParameterID));

    std::vector<ParameterSummary> parameters;
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        status = GetPropertyValue(kAudioUnitProperty_ParameterInfo, inScope, id, info);
        if (status != noErr) throw HostError("cannot read parameter info", status);
        ParameterSummary summary;
        summary.id = id;
        // Decides which name field counts: cfNameString is read only when this flag is set,
        // otherwise the character array is used.
        const bool hasName = info.flags & kAudioUnitParameterFlag_HasCFNameString;
        // The unit hands over a reference to the name only when it says so.
        const CFOwned<CFStringRef> handedOver(
            hasName && (info.flags & kAudioUnitParameterFlag_CFNameRelease) ? info.cfNameString
                                                                            : nullptr);
        // The text is copied while handedOver still holds its reference, which is released at the
        // end of this pass or if a later step throws.
        summary.name = hasName ? StringOf(info.cfNameString) : std::string(info.name);
        summary.unit = info.unit;
        summary.minValue = info.minValue;
        summary.maxValue = info.maxValue;
        summary.defaultValue = info.defaultValue;
        summary.flags = info.flags;
        summary.valueStrings = ReadValueStrings(id, inScope);
        parameters.push_back(std::move(summary));
    }
    return parameters;
}

} // namespace corvane::host
