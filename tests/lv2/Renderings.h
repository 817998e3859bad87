// Renderings shared by the tests: settings far from the defaults, the test signal rendered
// through a fresh plug-in instance, and a bit-for-bit comparison.
#pragma once

#include "LilvRig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvane_lv2_test {

// Settings far from the defaults, so that a value that does not reach the unit shows.
inline const std::map<std::string, float> kSettings{{"Fundamental frequency", 110.0f},
                                                    {"Interpolation time", 0.25f},
                                                    {"Scale", 2.0f},
                                                    {"Number of filters", 24.0f},
                                                    {"Bandwidth", 25.0f},
                                                    {"Filter type", 2.0f},
                                                    {"Wet/dry mix", 60.0f},
                                                    {"Gain", -6.0f}};

inline constexpr std::size_t kFrames = 6000;

struct Rendering {
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
};

inline void ApplySettings(PluginRig& ioRig, const std::map<std::string, float>& inSettings) {
    for (const auto& [name, value] : inSettings)
        ioRig.Control(name) = value;
}

// Renders the test signal through a fresh instance in runs of the given lengths.
inline Rendering RenderThroughPlugin(const char* inURI, double inSampleRate,
                                     const std::vector<std::uint32_t>& inRuns,
                                     const std::map<std::string, float>& inSettings = kSettings) {
    UridMap map;
    PluginRig rig(inURI, inSampleRate, map.Features(), kFrames);
    EXPECT_NE(rig.Instance(), nullptr);
    Rendering rendering;
    if (!rig.Instance()) return rendering;
    ApplySettings(rig, inSettings);
    for (std::size_t channel = 0; channel < rig.Channels(); ++channel) {
        rig.Input(channel) = TestSignal(kFrames, std::uint32_t(channel));
        rendering.inputs.push_back(rig.Input(channel));
    }
    rig.ConnectAll();
    rig.Activate();
    rig.RunInRuns(inRuns);
    for (std::size_t channel = 0; channel < rig.Channels(); ++channel) {
        rendering.outputs.push_back(rig.Output(channel));
    }
    return rendering;
}

// Bit for bit: the plug-in must run the very same arithmetic as the unit.
inline void ExpectSameSamples(const std::vector<std::vector<float>>& inActual,
                              const std::vector<std::vector<float>>& inExpected) {
    ASSERT_EQ(inActual.size(), inExpected.size());
    for (std::size_t channel = 0; channel < inActual.size(); ++channel) {
        ASSERT_EQ(inActual[channel].size(), inExpected[channel].size());
        for (std::size_t i = 0; i < inActual[channel].size(); ++i) {
            ASSERT_EQ(inActual[channel][i], inExpected[channel][i])
                << "channel " << channel << ", frame " << i;
        }
    }
}

} // namespace corvane_lv2_test
