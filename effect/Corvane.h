// Corvane, the effect unit: runs every channel through a bank of up to 120 filters tuned to a
// musical scale above a fundamental, glides when the fundamental changes, and mixes the bank's
// sum with the dry signal. Its channel kernel is in CorvaneKernel.h.
#pragma once

#include "CorvaneParameters.h"
#include "CorvaneProperties.h"
#include "CorvaneVersion.h"
#include "interface/AudioComponent.h"
#include "sdk/AUEffectBase.h"

#include <atomic>
#include <memory>

// The effect unit: eight parameters in the global scope, one CorvaneKernel per channel, no tail.
class Corvane : public AUEffectBase {
public:
    // The project version: major in the high 16 bits, minor in bits 8-15, revision in bits 0-7.
    static constexpr UInt32 kVersion = kCorvaneVersion;

    // Host thread, under the platform's open lock: in-place processing on, one input and one
    // output bus, the eight parameters with their defaults written in kDefaultWriteOrder.
    explicit Corvane(AudioComponentInstance inComponentInstance);

    // Host thread, through the older component entry's version request.
    UInt32 Version() override { return kVersion; }

    // Host thread. The unit's own properties kCorvaneProperty_SlotTuning and
    // kCorvaneProperty_ParameterDescriptions (read-only) and kCorvaneProperty_RetuneMode (read
    // and write), all in the global scope, element 0; every other property passes to the effect
    // base. A retune mode other than the two named ones is refused with
    // kAudioUnitErr_InvalidPropertyValue.
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) override;

    // Host thread. Fills the info of a global parameter from the parameter table: readable and
    // writable, its static name (never released), unit, range and default, high resolution for
    // the first two. kAudioUnitErr_InvalidParameter for another scope or an ID above 7, with only
    // the flags word written.
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    // Host thread. For the global parameters with a menu ("Scale", "Filter type"): success, and
    // unless outStrings is null a new array of the menu's static strings, which neither retains
    // nor releases them; the caller releases the array. kAudioUnitErr_InvalidProperty otherwise.
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;

    // Any thread. The value of kCorvaneProperty_SlotTuning.
    CorvaneSlotTuning SlotTuning() const;
    // The value of kCorvaneProperty_RetuneMode: set from any thread, read by the kernels at the
    // start of every slice (render thread). Not part of the saved state.
    CorvaneRetuneMode RetuneMode() const noexcept {
        return CorvaneRetuneMode(mRetuneMode.load(std::memory_order_relaxed));
    }
    void SetRetuneMode(CorvaneRetuneMode inMode) noexcept {
        mRetuneMode.store(inMode, std::memory_order_relaxed);
    }
    // Host thread, during a restore. The kernel relies on the published ranges, so a restored
    // global parameter is held to its range and a NaN becomes its default (as the LV2 plug-in
    // does for its ports); other values are stored as they are.
    AudioUnitParameterValue RestoredParameterValue(AudioUnitScope inScope,
                                                   AudioUnitElement inElement,
                                                   AudioUnitParameterID inID,
                                                   AudioUnitParameterValue inValue) const override;

    // The bank rings on, but the unit reports no tail.
    bool SupportsTail() override { return false; }

    // Host thread, at initialize: a CorvaneKernel, owned by the platform from then on.
    std::unique_ptr<AUKernelBase> NewKernel() override;

private:
    std::atomic<UInt32> mRetuneMode{kCorvaneRetune_Clear};
};
