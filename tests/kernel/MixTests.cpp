// Wet/dry mix and gain.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 17-frame sawtooth from -0.4 up to 16/17 - 0.4, about 0.54. It takes both signs and is the same
// on every call, so separate rigs can be fed identical input.
std::vector<float> Ramp(std::size_t inFrames) {
    std::vector<float> signal(inFrames);
    for (std::size_t i = 0; i < inFrames; ++i)
        signal[i] = float(i % 17) / 17.0f - 0.4f;
    return signal;
}

// The mix may lie outside 0 to 100: the cases 150 and -20 expect extrapolation, not clamping. At
// 150 % the weights are 1.5 wet and -0.5 dry.
struct MixCase {
    float mixPercent;
    float gainDb;
};

class MixAndGain : public testing::TestWithParam<MixCase> {};

// The same kernel run at 100 % gives the wet sum times the gain; a twin at the case's mix
// must combine that wet sum with the dry input exactly as the mix rule says.
TEST_P(MixAndGain, CombinesWetAndDryWithTheGainFactor) {
    const auto input = Ramp(1500);
    KernelRig wetOnly, mixed;
    mixed.Set(kWetDryMixParam, GetParam().mixPercent);
    mixed.Set(kGainParam, GetParam().gainDb);
    const auto wet = wetOnly.Run(input); // gain 0 dB: factor exactly 1
    const auto output = mixed.Run(input);
    // Computed in double and rounded to float once, because the comparison below is exact. 10 dB
    // gives 10 and -30 dB gives 0.001.
    const float g = float(std::pow(10.0, double(GetParam().gainDb) / 10.0));
    const float w = float(double(GetParam().mixPercent) * 0.01);
    for (std::size_t i = 0; i < input.size(); ++i) {
        float expected;
        // The two ends are single float products, so they need their own branches. In between, wet
        // times w is rounded to float before it is widened, and the sum is rounded only at the
        // end; another grouping could differ in the last bit and fail ASSERT_EQ.
        if (w == 0.0f)
            expected = input[i] * g;
        else if (w == 1.0f)
            expected = wet[i] * g;
        else
            expected =
                float(double(g) * (double(input[i]) * (1.0 - double(w)) + double(wet[i] * w)));
        ASSERT_EQ(output[i], expected) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixAndGain,
                         testing::Values(MixCase{0, 0}, MixCase{50, 0}, MixCase{100, 0},
                                         MixCase{100, 10}, MixCase{0, -30}, MixCase{37.5f, 6},
                                         MixCase{150, 0}, MixCase{-20, 0}),
                         [](const testing::TestParamInfo<MixCase>& inInfo) {
                             return "mix_" + case_names::FromNumber(inInfo.param.mixPercent) +
                                    "percent_gain_" + case_names::FromNumber(inInfo.param.gainDb) +
                                    "dB";
                         });

TEST(Gain, FollowsTenToTheDecibelsOverTen) {
    struct {
        float dB;
        float factor;
        float tolerance; // relative: the factor is held as a float
    } cases[] = {{10, 10, 0}, {30, 1000, 0}, {-30, 0.001f, 1e-7f}, {6, 3.98107f, 1e-6f}};
    for (const auto& c : cases) {
        KernelRig rig;
        rig.Set(kWetDryMixParam, 0);
        rig.Set(kGainParam, c.dB);
        // With the mix at 0 and an input of 1, the one output sample is the gain factor itself.
        const auto output = rig.Run({1.0f});
        // The tolerance is scaled by the factor, so 0 demands an exact match, while 6 dB allows
        // about 4e-6.
        EXPECT_NEAR(output[0], c.factor, c.factor * c.tolerance) << c.dB << " dB";
    }
}

TEST(Mix, AtZeroPercentTheFiltersStillAdvance) {
    KernelRig dryFirst, wetAll;
    dryFirst.Set(kWetDryMixParam, 0);
    const auto input = Ramp(512);
    EXPECT_EQ(dryFirst.Run(input), input);
    wetAll.Run(input);
    dryFirst.Set(kWetDryMixParam, 100);
    // With silent input only the ring built up by the first 512 frames is left, so equal outputs
    // mean the dry run brought its filters to the same state as the wet one.
    EXPECT_EQ(dryFirst.RunSilence(256), wetAll.RunSilence(256));
}

TEST(Mix, AFilterTypeAboveFiveLeavesOnlyTheDryPart) {
    const auto input = Ramp(256);
    KernelRig full, half;
    full.Set(kFilterTypeParam, 6);
    half.Set(kFilterTypeParam, 9);
    half.Set(kWetDryMixParam, 50);
    // The mix is still at its default of 100 % here, so no dry signal can hide a wet contribution.
    for (float sample : full.Run(input))
        EXPECT_EQ(sample, 0.0f);
    const auto output = half.Run(input);
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ(output[i], float(double(input[i]) * 0.5 + 0.0));
}

TEST(Mix, SourceAndDestinationMayBeTheSameBuffer) {
    const auto input = Ramp(777);
    KernelRig separate, inPlace;
    const auto expected = separate.Run(input);
    // Process overwrites this copy, while the rig rendering out of place reads the untouched
    // input.
    auto buffer = input;
    bool silence = false;
    inPlace.kernel->Process(buffer.data(), buffer.data(), UInt32(buffer.size()), 1, silence);
    EXPECT_EQ(buffer, expected);
}

} // namespace
