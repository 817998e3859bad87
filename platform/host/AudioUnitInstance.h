// One open instance of a unit, as a host holds it: opened through a factory's plug-in record,
// every operation reached only through the record's Lookup, closed when the object goes.
//
// The operations return the unit's status and never throw. The constructor and the
// conveniences that build C++ values throw HostError. Threads: the control operations on the
// host's control threads, one at a time; Render, ScheduleParameters, Get/SetParameter on the
// render thread (parameters on any thread).
#pragma once

#include "host/HostError.h"
#include "interface/AudioUnit.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::host {

// One parameter as the unit describes it.
struct ParameterSummary {
    AudioUnitParameterID id = 0;
    std::string name;
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    AudioUnitParameterValue minValue = 0.0f;
    AudioUnitParameterValue maxValue = 0.0f;
    AudioUnitParameterValue defaultValue = 0.0f;
    AudioUnitParameterOptions flags = 0;
    std::vector<std::string> valueStrings; // menu entries; empty when the unit has none
};

class AudioUnitInstance {
public:
    // Opens an instance through the factory under inDescription. Throws HostError: status
    // kAudio_MemFullError when the factory returns no record, else the status of the failed
    // Open. Host thread.
    AudioUnitInstance(AudioComponentFactoryFunction inFactory,
                      const AudioComponentDescription& inDescription);
    // Closes the instance (the unit uninitializes itself first). Host thread.
    ~AudioUnitInstance();
    AudioUnitInstance(const AudioUnitInstance&) = delete;
    AudioUnitInstance& operator=(const AudioUnitInstance&) = delete;

    // The instance handle the unit was opened with; property listeners receive it.
    AudioUnit Handle() const noexcept { return mHandle.get(); }
    // The operation behind a selector, or null.
    AudioComponentMethod Lookup(SInt16 inSelector) const noexcept;

    // The operations. A selector the unit does not answer gives kAudio_UnimplementedError.
    OSStatus Initialize() noexcept;
    OSStatus Uninitialize() noexcept;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32* outDataSize,
                             Boolean* outWritable) const noexcept;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData,
                         UInt32* ioDataSize) const noexcept;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) noexcept;
    OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement,
                          AudioUnitParameterValue* outValue) const noexcept;
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement, AudioUnitParameterValue inValue,
                          UInt32 inBufferOffsetInFrames = 0) noexcept;
    OSStatus ScheduleParameters(const AudioUnitParameterEvent* inEvents,
                                UInt32 inNumEvents) noexcept;
    OSStatus Render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                    UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                    AudioBufferList* ioData) noexcept;
    OSStatus Reset(AudioUnitScope inScope = kAudioUnitScope_Global,
                   AudioUnitElement inElement = 0) noexcept;
    OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                 void* inProcUserData) noexcept;
    OSStatus RemovePropertyListener(AudioUnitPropertyID inID,
                                    AudioUnitPropertyListenerProc inProc) noexcept;
    OSStatus RemovePropertyListenerWithUserData(AudioUnitPropertyID inID,
                                                AudioUnitPropertyListenerProc inProc,
                                                void* inProcUserData) noexcept;
    OSStatus AddRenderNotify(AURenderCallback inProc, void* inProcUserData) noexcept;
    OSStatus RemoveRenderNotify(AURenderCallback inProc, void* inProcUserData) noexcept;

    // A fixed-size property read into inValue; fails with kAudio_ParamError when the unit
    // writes a size other than sizeof(T).
    template <typename T>
    OSStatus GetPropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, T& outValue) const noexcept {
        UInt32 size = sizeof(T);
        const OSStatus status = GetProperty(inID, inScope, inElement, &outValue, &size);
        if (status == noErr && size != sizeof(T)) return kAudio_ParamError;
        return status;
    }
    template <typename T>
    OSStatus SetPropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const T& inValue) noexcept {
        return SetProperty(inID, inScope, inElement, &inValue, sizeof(T));
    }

    // Sets the 32-bit float format of inChannels channels at inSampleRate on input and output
    // element 0 (the unit must be uninitialized to change it).
    OSStatus SetStreamFormat(Float64 inSampleRate, UInt32 inChannels) noexcept;
    // The output's stream format; throws HostError.
    AudioStreamBasicDescription OutputStreamFormat();
    // Feeds input element 0 from inProc (null removes it).
    OSStatus SetInputCallback(AURenderCallback inProc, void* inRefCon) noexcept;
    // The parameters of a scope, element 0, with their info and menu entries. Throws HostError.
    std::vector<ParameterSummary> ReadParameters(AudioUnitScope inScope = kAudioUnitScope_Global);
    // The menu entries of one parameter; empty when it has none. Throws HostError on other
    // failures.
    std::vector<std::string> ReadValueStrings(AudioUnitParameterID inID,
                                              AudioUnitScope inScope = kAudioUnitScope_Global);

private:
    template <typename Proc> Proc Operation(SInt16 inSelector) const noexcept {
        return reinterpret_cast<Proc>(Lookup(inSelector));
    }

    std::unique_ptr<OpaqueAudioComponentInstance> mHandle;
    AudioComponentPlugInInterface* mRecord = nullptr;
    // The render operation, looked up once at open (as hosts do for their render thread).
    AudioUnitRenderProc mRender = nullptr;
};

} // namespace corvane::host
