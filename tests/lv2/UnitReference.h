// What the plug-in must reproduce: the unit's module that the build makes, opened and rendered
// directly through the host-side library, the way the command-line host drives it.
#pragma once

#include "CorvaneComponent.h"
#include "host/AudioUnitHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace corvane_lv2_test {

inline std::string UnitModulePath() {
    return CORVANE_MODULE_PATH;
}

// The unit's parameters, read from the unit.
inline std::vector<corvane::host::ParameterSummary> UnitParameters() {
    corvane::host::PlugInModule module(UnitModulePath(), kCorvaneFactoryName);
    corvane::host::AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
    return unit.ReadParameters(kAudioUnitScope_Global);
}

// Renders inInputs (one vector per channel) through a fresh unit at inSampleRate with the named
// parameter values, one render call per run of inRuns cut into slices of at most the unit's
// maximum frames per slice, with the sample time counted from 0.
inline std::vector<std::vector<float>>
ReferenceRender(double inSampleRate, const std::vector<std::vector<float>>& inInputs,
                const std::map<std::string, float>& inValues,
                const std::vector<std::uint32_t>& inRuns) {
    using namespace corvane::host;
    PlugInModule module(UnitModulePath(), kCorvaneFactoryName);
    AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
    const UInt32 channels = UInt32(inInputs.size());
    EXPECT_EQ(unit.SetStreamFormat(inSampleRate, channels), noErr);
    for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
        const auto value = inValues.find(parameter.name);
        if (value == inValues.end()) continue;
        EXPECT_EQ(unit.SetParameter(parameter.id, kAudioUnitScope_Global, 0, value->second), noErr);
    }
    UInt32 maxFrames = 0;
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, maxFrames),
              noErr);
    EXPECT_EQ(unit.Initialize(), noErr);
    BlockProcessor processor(unit, channels);
    std::vector<std::vector<float>> outputs(channels,
                                            std::vector<float>(inInputs.front().size(), 0.0f));
    std::vector<const Float32*> in(channels);
    std::vector<Float32*> out(channels);
    std::size_t offset = 0;
    double sampleTime = 0.0;
    for (std::uint32_t run : inRuns) {
        for (std::uint32_t done = 0; done < run;) {
            const std::uint32_t slice = std::min(run - done, maxFrames);
            for (UInt32 channel = 0; channel < channels; ++channel) {
                in[channel] = inInputs[channel].data() + offset + done;
                out[channel] = outputs[channel].data() + offset + done;
            }
            EXPECT_EQ(processor.Process(in.data(), out.data(), slice, sampleTime), noErr);
            sampleTime += slice;
            done += slice;
        }
        offset += run;
    }
    return outputs;
}

} // namespace corvane_lv2_test
