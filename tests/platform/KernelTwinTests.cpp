// A render through the plug-in record gives, bit for bit, what the unit's kernels give when
// driven directly with the same input and parameters.
#include "CaseNames.h"
#include "Corvane.h"
#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "CorvaneKernel.h"
#include "host/AudioUnitHost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using corvane::host::AudioUnitInstance;
using corvane::host::BlockProcessor;

// Renders the same noise along two paths and expects equal samples. One path opens the unit
// through CorvaneFactory and renders with a BlockProcessor; the other calls one CorvaneKernel per
// channel, attached to a second Corvane object that is given the same format and parameters. Both
// paths keep their objects for the whole sequence of blocks, so anything carried from one block to
// the next has to agree as well.
struct Setting {
    const char* what;
    float filterType;
    float mix;
    float gain;
    float fundamental;
};

// Names the case in test listings.
void PrintTo(const Setting& inSetting, std::ostream* ioStream) {
    *ioStream << inSetting.what;
}

class KernelTwin : public testing::TestWithParam<Setting> {};

TEST_P(KernelTwin, RenderMatchesTheKernelsOwnOutputBitForBit) {
    const Setting& setting = GetParam();
    constexpr UInt32 kChannels = 2;
    const std::vector<std::pair<AudioUnitParameterID, float>> values{
        {kFilterTypeParam, setting.filterType},
        {kWetDryMixParam, setting.mix},
        {kGainParam, setting.gain},
        {kFundamentalParam, setting.fundamental}};

    AudioUnitInstance unit(&CorvaneFactory, kCorvaneComponentDescription);
    ASSERT_EQ(unit.SetStreamFormat(48000.0, kChannels), noErr);
    for (auto [id, value] : values)
        ASSERT_EQ(unit.SetParameter(id, kAudioUnitScope_Global, 0, value), noErr);
    BlockProcessor processor(unit, kChannels);
    ASSERT_EQ(unit.Initialize(), noErr);

    // Only supplies the kernels with their format and parameters and is never asked to render. It
    // is declared before the kernels that hold its address, so it outlives them.
    Corvane twin(nullptr);
    const auto format = MakeFloat32StreamFormat(48000.0, kChannels);
    ASSERT_EQ(twin.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                       &format, sizeof(format)),
              noErr);
    for (auto [id, value] : values)
        twin.SetParameter(id, value);
    // One kernel per channel, made after the parameters are set and used for all blocks. New
    // kernels for each block would lose whatever state the unit's own kernels carry over.
    CorvaneKernel left(&twin), right(&twin);
    CorvaneKernel* kernels[kChannels] = {&left, &right};

    // The fixed seed repeats the same noise on each run with the same library. No expected samples
    // are stored, as both paths get the same input.
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    Float64 sampleTime = 0;
    // Uneven lengths, down to a single frame, move the block boundaries about. The sample time
    // runs on without gaps: the blocks start at 0, 512, 612, 1768 and 1769.
    for (UInt32 frames : {512u, 100u, 1156u, 1u, 333u}) {
        std::vector<std::vector<float>> input(kChannels, std::vector<float>(frames));
        for (auto& channel : input) {
            for (float& sample : channel)
                sample = noise(generator);
        }
        // Puts an exact zero into the second channel, which the noise would hardly ever produce.
        // In the one-frame block this makes the channel's whole input zero.
        input[1][0] = 0.0f;
        std::vector<std::vector<float>> rendered(kChannels, std::vector<float>(frames));
        const float* inputs[kChannels] = {input[0].data(), input[1].data()};
        float* outputs[kChannels] = {rendered[0].data(), rendered[1].data()};
        ASSERT_EQ(processor.Process(inputs, outputs, frames, sampleTime), noErr);
        sampleTime += frames;

        for (UInt32 c = 0; c < kChannels; ++c) {
            std::vector<float> direct(frames);
            // Passed by reference, so it is set afresh for each channel and block and no earlier
            // result leaks into the next call.
            bool silence = false;
            kernels[c]->Process(input[c].data(), direct.data(), frames, 1, silence);
            // Compares without a tolerance, so the smallest difference in a sample fails the case.
            EXPECT_EQ(rendered[c], direct) << setting.what << ", channel " << c << ", " << frames;
        }
    }
}

// The numbers are filter type, mix, gain and fundamental, in the order of the fields. Type 9 is
// the case where no filter is chosen.
INSTANTIATE_TEST_SUITE_P(
    FilterTypes, KernelTwin,
    testing::Values(Setting{"comb", 0, 100, 0, 200}, Setting{"band-pass", 1, 100, 0, 200},
                    Setting{"Butterworth", 2, 50, 6, 150}, Setting{"biquad", 3, 100, -6, 300},
                    Setting{"constant gain", 4, 30, 0, 220}, Setting{"Goertzel", 5, 100, 0, 110},
                    Setting{"no filter", 9, 100, 3, 200}),
    [](const testing::TestParamInfo<Setting>& inInfo) {
        return case_names::FromText(inInfo.param.what);
    });

} // namespace
