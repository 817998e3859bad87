// The base of an effect unit: one input and one output bus, a kernel per channel.
//
// This first form holds what a channel kernel needs of its unit: the global element's
// parameters and the sample rate. The full unit base (properties, stream formats, render,
// bypass, saved state) grows around it.
#pragma once

#include "interface/AudioUnitParameters.h"
#include "sdk/AUElement.h"

class AUEffectBase {
public:
    explicit AUEffectBase(bool inProcessesInPlace = true);
    virtual ~AUEffectBase() = default;
    AUEffectBase(const AUEffectBase&) = delete;
    AUEffectBase& operator=(const AUEffectBase&) = delete;

    // The global scope's element 0, which holds the unit's parameters.
    AUElement* Globals() noexcept { return &mGlobals; }

    // Any thread: the current value of a global parameter; throws kAudioUnitErr_InvalidParameter.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inID) { return mGlobals.GetParameter(inID); }
    // Any thread: stores a global parameter unchanged.
    void SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue) {
        mGlobals.SetParameter(inID, inValue);
    }

    // The output's sample rate in Hz (44100 until a stream format says otherwise).
    Float64 GetSampleRate() const noexcept { return mSampleRate; }
    // Host thread, only while the unit is uninitialized.
    void SetSampleRate(Float64 inSampleRate) noexcept { mSampleRate = inSampleRate; }

    bool ProcessesInPlace() const noexcept { return mProcessesInPlace; }

private:
    AUElement mGlobals;
    Float64 mSampleRate = 44100.0;
    bool mProcessesInPlace;
};
