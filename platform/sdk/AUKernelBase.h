// The base of a per-channel processing kernel. An effect makes one per channel (NewKernel);
// the platform owns the kernels, numbers them and calls Process on the render thread.
#pragma once

#include "interface/AudioUnitParameters.h"
#include "sdk/AUElement.h"

class AUEffectBase;

class AUKernelBase {
public:
    // Called by the unit's NewKernel, during initialize, on the host's thread.
    explicit AUKernelBase(AUEffectBase* inAudioUnit) noexcept;
    virtual ~AUKernelBase() = default;
    AUKernelBase(const AUKernelBase&) = delete;
    AUKernelBase& operator=(const AUKernelBase&) = delete;

    // Called when the unit is reset (host thread, never during a render). Does nothing here.
    virtual void Reset() {}

    // Render thread. inSource and ioDestination hold inFramesToProcess samples of one channel
    // (may be the same memory). ioSilence comes in as "input is silent"; leaving it true says
    // the output is silent too.
    virtual void Process(const Float32* inSource, Float32* ioDestination, UInt32 inFramesToProcess,
                         UInt32 inNumChannels, bool& ioSilence);
    // Integer sample formats are never accepted by the platform; these throw
    // CAException(kAudio_UnimplementedError), status -4, unless a kernel overrides them.
    virtual void Process(const SInt32* inSource, SInt32* ioDestination, UInt32 inFramesToProcess,
                         UInt32 inNumChannels, bool& ioSilence);
    virtual void Process(const SInt16* inSource, SInt16* ioDestination, UInt32 inFramesToProcess,
                         UInt32 inNumChannels, bool& ioSilence);

    // The current value of global parameter inParamID of the owning unit. Any thread.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inParamID) const {
        return mGlobals->GetParameter(inParamID);
    }
    // The sample rate of the owning unit's output, in Hz.
    Float64 GetSampleRate() const;

    void SetChannelNum(UInt32 inChannelNum) noexcept { mChannelNum = inChannelNum; }
    UInt32 GetChannelNum() const noexcept { return mChannelNum; }

protected:
    AUEffectBase* mAudioUnit;
    // The unit's global element, which holds its parameters; it lives as long as the unit.
    const AUElement* mGlobals;
    UInt32 mChannelNum = 0;
};
