// The base of every audio unit: scopes and elements, parameters, properties with their
// listeners, stream formats, initialize and uninitialize, and the render call with its
// notifications and scheduled parameter events.
//
// The Dispatch... and Do... members are what the plug-in record's operations call; they may
// throw (the operations map exceptions to status codes), except DoRender, which maps its own.
#pragma once

#include "cf/CFOwned.h"
#include "cf/PropertyList.h"
#include "interface/AudioUnit.h"
#include "interface/AudioUnitLimits.h"
#include "sdk/AUIOElement.h"
#include "sdk/AUParameterEventList.h"
#include "sdk/AURenderNotifications.h"
#include "sdk/AUScope.h"
#include "sdk/ComponentBase.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct ComponentParameters;

class AUBase : public ComponentBase {
public:
    // The most frames one render call may ask for until the host sets another maximum.
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;
    // The largest maximum a host may set, and the most channels a stream may have (which hosts
    // learn from the interface): bounds that keep every buffer size within 32 bits and the
    // memory of an instance reasonable.
    static constexpr UInt32 kLargestMaxFramesPerSlice = 1u << 20;
    static constexpr UInt32 kMaxChannels = kAudioUnitMaxChannels;
    // The name of the present preset of a new instance.
    static constexpr const char* kUntitledPresetName = "Untitled";

    // Host thread, under the open lock. Makes the global element; the input and output
    // elements come with CreateElements.
    AUBase(AudioComponentInstance inInstance, UInt32 inNumInputElements, UInt32 inNumOutputElements,
           UInt32 inNumGroupElements = 0);
    ~AUBase() override;

    // ---- Life cycle (host thread) ----
    void PostConstructor() override { CreateElements(); }
    void PreDestructor() override { DoCleanup(); }
    // Creates the elements of every scope; calling it again does nothing.
    void CreateElements();
    // Makes one element of a scope; the unit may make its own kinds. Host thread.
    virtual std::unique_ptr<AUElement> CreateElement(AudioUnitScope inScope,
                                                     AudioUnitElement inElement);

    // Initializes once: Initialize, then buffers for the maximum frames per slice. On failure
    // the unit is cleaned up and stays uninitialized.
    OSStatus DoInitialize();
    // Uninitializes when initialized: Cleanup and the buffers go.
    void DoCleanup();
    bool IsInitialized() const noexcept { return mInitialized.load(std::memory_order_relaxed); }
    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    // Forgets the render time, so the next render is processed whatever its sample time. Host
    // thread, also while the render thread renders.
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);

    // ---- Scopes and elements ----
    // Throws kAudioUnitErr_InvalidScope / kAudioUnitErr_InvalidElement.
    AUScope& GetScope(AudioUnitScope inScope);
    const AUScope& GetScope(AudioUnitScope inScope) const;
    AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    const AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement) const;
    AUIOElement* GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement);
    const AUIOElement* GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement) const;
    AUInputElement* GetInput(AudioUnitElement inElement);
    AUOutputElement* GetOutput(AudioUnitElement inElement);
    const AUOutputElement* GetOutput(AudioUnitElement inElement) const;
    // The global scope's element 0, which holds the unit's parameters.
    AUElement* Globals() noexcept { return mGlobalElement; }
    const AUElement* Globals() const noexcept { return mGlobalElement; }

    // ---- Parameters (descriptions on the host thread, values on any thread) ----
    // Any thread: global parameter inID. Throw kAudioUnitErr_InvalidParameter when it does not
    // exist; setting stores the value unchanged and tells nobody.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inID) const {
        return Globals()->GetParameter(inID);
    }
    void SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue) {
        Globals()->SetParameter(inID, inValue);
    }
    // Describes parameter inParameterID of a scope. The base describes none.
    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    // The menu entries of a parameter: with a null outStrings, only whether there are any;
    // otherwise a new array for the caller to release. The base has none.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope,
                                              AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);
    // Stores inName as the info's name: the reference, HasCFNameString, and the text as UTF-8 in
    // the fixed name field (cut to fit); CFNameRelease only when inShouldRelease.
    static void FillInParameterName(AudioUnitParameterInfo& ioInfo, CFStringRef inName,
                                    bool inShouldRelease);

    // ---- Properties (host thread) ----
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     bool& outWritable);
    // Writes the value at outData, which has room for the size GetPropertyInfo gave.
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    // Tells every listener of inID that it changed.
    void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement);

    // ---- Stream formats (host thread; read on any thread) ----
    const AudioStreamBasicDescription& GetStreamFormat(AudioUnitScope inScope,
                                                       AudioUnitElement inElement);
    // Whether a format may be set on an element: 32-bit native float linear PCM, one frame per
    // packet, packed, one buffer per channel when there are several, a finite positive sample
    // rate and at most kMaxChannels channels.
    virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const AudioStreamBasicDescription& inFormat);
    // Puts a new format on an element (the unit is not initialized).
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const AudioStreamBasicDescription& inPrevFormat,
                                        const AudioStreamBasicDescription& inNewFormat);
    UInt32 GetMaxFramesPerSlice() const noexcept { return mMaxFramesPerSlice; }

    // ---- Latency, tail, presets and saved state (host thread) ----
    virtual Float64 GetLatency() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual Float64 GetTailTime() { return 0.0; }
    // Host thread, reading the class-info property: a new dictionary of the unit's state (its
    // parameter values, preset name and element names) for the caller to release.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    // Host thread, writing the class-info property: puts the unit into the state the dictionary
    // describes. A dictionary the unit cannot take is refused with
    // kAudioUnitErr_InvalidPropertyValue before anything changes. Both in sdk/AUBaseState.cpp.
    virtual OSStatus RestoreState(CFPropertyListRef inData);
    // Host thread, during a restore: the value stored for one entry of the parameter blob. The
    // base stores what the blob holds; a unit whose processing relies on its ranges may hold the
    // value to them here, before any render can see it.
    virtual AudioUnitParameterValue RestoredParameterValue(AudioUnitScope, AudioUnitElement,
                                                           AudioUnitParameterID,
                                                           AudioUnitParameterValue inValue) const {
        return inValue;
    }
    // The factory presets, a new array for the caller to release; none in the base.
    virtual OSStatus GetPresets(CFArrayRef* outData) const;
    // Makes factory preset inNewFactoryPreset the present one; none in the base.
    virtual OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset);
    // The present preset, its name not retained for the caller.
    AUPreset GetPresentPreset() const noexcept {
        return AUPreset{mPresentPresetNumber, mPresentPresetName.get()};
    }
    // Makes a user preset (negative number) present: retains the new name, releases the old.
    void SetPresentPreset(SInt32 inNumber, CFStringRef inName) noexcept;

    // ---- Render ----
    // Render thread: the unit's own processing of inFrames frames into the output element's
    // buffers. The base has none.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                            const AudioTimeStamp& inTimeStamp, UInt32 inFrames);
    // Render thread: processes one slice of a block cut by scheduled parameter events.
    virtual void ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                       UInt32 inSliceFramesToProcess, UInt32 inTotalBufferFrames);
    // Render thread: applies the scheduled events slice by slice, calling ProcessScheduledSlice
    // for each slice of the block.
    void ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData);
    bool HasScheduledParameterEvents() const noexcept { return !mParameterEvents.IsEmpty(); }
    // Render thread: fills input element inBus's buffers from its source.
    OSStatus PullInput(UInt32 inBus, AudioUnitRenderActionFlags& ioActionFlags,
                       const AudioTimeStamp& inTimeStamp, UInt32 inFrames) noexcept;

    // ---- What the plug-in operations call ----
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32* outDataSize,
                                     Boolean* outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    OSStatus DispatchGetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue* outValue);
    OSStatus DispatchSetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames);
    OSStatus DispatchReset(AudioUnitScope inScope, AudioUnitElement inElement);
    OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                 void* inProcUserData);
    // Removes inProc's registrations for inID: all of them, or only those with inProcUserData.
    OSStatus RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                    void* inProcUserData, bool inMatchUserData);
    OSStatus AddRenderNotification(AURenderCallback inProc, void* inRefCon) {
        return mRenderNotifications.Add(inProc, inRefCon);
    }
    OSStatus RemoveRenderNotification(AURenderCallback inProc, void* inRefCon) {
        return mRenderNotifications.Remove(inProc, inRefCon);
    }
    // Render thread, before the render call the events belong to.
    OSStatus ScheduleParameters(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents);
    // Render thread; never throws. Checks the call, pulls and processes through Render, lends or
    // copies the output into ioData, with the denormal setting on and render notifications
    // around it.
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) noexcept;

    // The older component entry's dispatch of every selector but open.
    static OSStatus ComponentEntryDispatch(ComponentParameters* inParameters, AUBase* inThis);

private:
    OSStatus CheckRenderArguments(const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                  UInt32 inNumberFrames, const AudioBufferList* ioData);
    OSStatus RenderChecked(AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                           UInt32 inNumberFrames, AudioBufferList& ioData);
    OSStatus SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData, UInt32 inDataSize);
    OSStatus SetPresentPresetProperty(AudioUnitScope inScope, const void* inData,
                                      UInt32 inDataSize);
    void AllocateBuffers();
    void DeallocateBuffers() noexcept;

    struct PropertyListener {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };

    std::array<AUScope, 4> mScopes;
    AUElement* mGlobalElement = nullptr;
    UInt32 mInitialInputs, mInitialOutputs, mInitialGroups;
    bool mElementsCreated = false;
    std::atomic<bool> mInitialized{false};
    UInt32 mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    SInt32 mPresentPresetNumber = -1;
    CFOwned<CFStringRef> mPresentPresetName;

    // Render time: the sample time and length of the last processed render (NaN after a
    // reset), and whether its output was silent. Only the render thread touches them.
    Float64 mLastRenderSampleTime;
    UInt32 mLastRenderFrames = 0;
    bool mLastOutputSilent = false;
    // Set by a reset or an initialize on the host's thread, which may run while the render
    // thread renders; the next render takes it and forgets the render time itself.
    std::atomic<bool> mForgetRenderTime{false};
    AUParameterEventList mParameterEvents;
    AURenderNotifications mRenderNotifications;

    std::mutex mListenerLock;
    std::vector<PropertyListener> mPropertyListeners;
    // The number of listeners, readable without the lock.
    std::atomic<std::size_t> mListenerCount{0};
};
