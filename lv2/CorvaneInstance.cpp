#include "CorvaneInstance.h"

#include "CorvaneComponent.h"
#include "CorvaneEntry.h"

#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvane_lv2 {

namespace {

using corvane::host::HostError;

void Check(OSStatus inStatus, const char* inWhat) {
    if (inStatus != noErr) throw HostError(inWhat, inStatus);
}

const void* FeatureData(const LV2_Feature* const* inFeatures, const char* inURI) {
    for (auto feature = inFeatures; feature && *feature; ++feature) {
        if (std::strcmp((*feature)->URI, inURI) == 0) return (*feature)->data;
    }
    return nullptr;
}

} // namespace

CorvaneInstance::CorvaneInstance(const Variant& inVariant, double inSampleRate,
                                 const LV2_Feature* const* inFeatures)
    : mVariant(inVariant), mModule(CorvaneFactory),
      mUnit(mModule.Factory(), kCorvaneComponentDescription) {
    const auto parameters = mUnit.ReadParameters(kAudioUnitScope_Global);
    if (parameters.size() != kControlPortCount) {
        throw std::runtime_error("the unit publishes another number of parameters than the "
                                 "plug-in has ports for");
    }
    for (std::size_t i = 0; i < kControlPortCount; ++i) {
        if (parameters[i].id != kParameterIdentities[i].id)
            throw std::runtime_error("the unit's parameter list is not in the table's order");
        mControls[i] = {parameters[i].id,
                        parameters[i].minValue,
                        parameters[i].maxValue,
                        parameters[i].defaultValue,
                        parameters[i].unit == kAudioUnitParameterUnit_Indexed,
                        nullptr};
    }
    Check(mUnit.SetStreamFormat(inSampleRate, mVariant.channels), "setting the stream format");
    Check(mUnit.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                 0, mMaxFramesPerSlice),
          "reading the maximum frames per slice");
    if (mMaxFramesPerSlice == 0) throw std::runtime_error("the unit renders no frames per slice");
    mProcessor = std::make_unique<corvane::host::BlockProcessor>(mUnit, mVariant.channels);
    mStateURIDs.Map(static_cast<const LV2_URID_Map*>(FeatureData(inFeatures, LV2_URID__map)));
}

CorvaneInstance::~CorvaneInstance() = default;

void CorvaneInstance::ConnectPort(std::uint32_t inPort, void* inData) noexcept {
    if (inPort < kControlPortCount) {
        mControls[inPort].value = static_cast<const float*>(inData);
    } else if (inPort < AudioInputPort(mVariant.channels)) {
        mInputs[inPort - AudioInputPort(0)] = static_cast<const float*>(inData);
    } else if (inPort < AppendedControlPort(mVariant, 0)) {
        mOutputs[inPort - AudioOutputPort(mVariant, 0)] = static_cast<float*>(inData);
    } else if (inPort == AppendedControlPort(mVariant, kEnabledControlIndex)) {
        mEnabled = static_cast<const float*>(inData);
    }
}

bool CorvaneInstance::Activate() noexcept {
    if (mActive) mUnit.Uninitialize();
    mActive = mUnit.Initialize() == noErr;
    mSampleTime = 0.0;
    return mActive;
}

void CorvaneInstance::Deactivate() noexcept {
    if (mActive) mUnit.Uninitialize();
    mActive = false;
}

void CorvaneInstance::WriteControls() noexcept {
    for (const ControlPort& control : mControls) {
        if (!control.value) continue;
        // The unit stores what it is given and its kernel relies on the published ranges, so a
        // host's out-of-range value is held to the range and a NaN becomes the default. A count
        // or a menu entry is rounded to the nearest (an automation curve passing 2.99 means 3).
        float value = std::isnan(*control.value)
                          ? control.defaultValue
                          : std::clamp(*control.value, control.minimum, control.maximum);
        if (control.wholeNumbers) value = std::round(value);
        mUnit.SetParameter(control.id, kAudioUnitScope_Global, 0, value);
    }
}

void CorvaneInstance::WriteEnabled() noexcept {
    if (!mEnabled) return;
    // A toggle is on above zero; a NaN counts as the default, on.
    const bool bypassed = *mEnabled <= 0.0f;
    if (bypassed == mBypassed) return;
    if (mUnit.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                               UInt32{bypassed}) == noErr) {
        mBypassed = bypassed;
    }
}

void CorvaneInstance::Run(std::uint32_t inFrames) noexcept {
    if (inFrames == 0) return;
    for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel) {
        if (!mInputs[channel] || !mOutputs[channel]) return;
    }
    WriteControls();
    WriteEnabled();
    std::array<const float*, kMaxChannels> inputs{};
    std::array<float*, kMaxChannels> outputs{};
    for (std::uint32_t done = 0; done < inFrames;) {
        const std::uint32_t slice = std::min(inFrames - done, mMaxFramesPerSlice);
        for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel) {
            inputs[channel] = mInputs[channel] + done;
            outputs[channel] = mOutputs[channel] + done;
        }
        if (mProcessor->Process(inputs.data(), outputs.data(), slice, mSampleTime) != noErr) {
            for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel) {
                std::fill_n(outputs[channel], slice, 0.0f);
            }
        }
        mSampleTime += slice;
        done += slice;
    }
}

LV2_State_Status CorvaneInstance::Save(LV2_State_Store_Function inStore,
                                       LV2_State_Handle inHandle) {
    WriteControls();
    return SaveClassInfo(mUnit, mStateURIDs, inStore, inHandle);
}

LV2_State_Status CorvaneInstance::Restore(LV2_State_Retrieve_Function inRetrieve,
                                          LV2_State_Handle inHandle) {
    return RestoreClassInfo(mUnit, mStateURIDs, inRetrieve, inHandle);
}

} // namespace corvane_lv2
