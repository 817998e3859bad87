// What each filter type runs, when the bank refreshes, and what survives between slices.
#include "DigitalFilters.h"
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// One slot at 1 kHz, run by hand through the library with the arguments each type is given.
std::vector<float> OneSlotByHand(unsigned inType, const std::vector<float>& inInput) {
    // The rate and the 10 cents have to equal the rig's defaults, since the test that calls this
    // sets only type, fundamental and filter count. A changed default bandwidth would break the
    // comparison without any filter being wrong.
    const double f = 1000.0, sampleRate = 44100.0;
    const float cents = 10.0f;
    // The width in Hz is twice the distance from f up to the frequency the given cents above it,
    // 1.0594630944 being one semitone. For 10 cents at 1 kHz that is 2 * (1005.793 - 1000), about
    // 11.59 Hz.
    const double widthHz = 2.0 * (f * std::pow(1.0594630944, double(cents) / 100.0) - f);
    double block[10] = {};
    // State starts at zero and lives outside the sample loop, so it carries from one sample to the
    // next. The comb uses the whole of first as its delay line, with position as its index into
    // it; the other designs need only a few values.
    double first[4410] = {}, second[2] = {};
    int position = 0;
    switch (inType) {
    case 1:
        DEVidResonSetup(f, widthHz, sampleRate, block);
        break;
    case 2:
        DEVidButterworthSetup(f, widthHz, sampleRate, block);
        break;
    case 3:
        BiQuadSetup(kBiQuadBandPass, 0.0, f, widthHz, sampleRate, nullptr, block);
        break;
    case 4:
        ConstantGainSetup(f, 0.9999, sampleRate, block);
        break;
    case 5:
        // Goertzel takes no width in Hz but a factor made from the cents: 1 - 10 / 100 = 0.9.
        GoertzelSetup(f, 1.0 - double(cents) / 100.0, sampleRate, block);
        break;
    default:
        break;
    }
    // The comb's feedback falls with the logarithm of the bandwidth: (10 - ln(1000)) / 10, about
    // 0.309, for 10 cents. The passes through float matter, because the result is compared exactly
    // and a feedback kept in double would differ in its last bits.
    const double feedback = double(float((10.0 - double(logf(100.0f * cents))) / 10.0));
    std::vector<float> output;
    for (float sample : inInput) {
        const double x = double(sample);
        double y = 0.0;
        switch (inType) {
        case 0:
            // The delay is cut to whole samples: 44100 / 1000 = 44.1 becomes 44.
            y = CombFilter(x, int(sampleRate / f), feedback, first, &position, 4410);
            break;
        case 1:
            y = DEVidReson(x, block, first);
            break;
        case 2:
            y = DEVidButterworthFilter(x, block, second, first);
            break;
        case 3:
            y = BiQuad(x, block, second, first);
            break;
        case 4:
            y = ConstantGainFilter(x, block, second, first);
            break;
        case 5:
            y = GoertzelFilter(x, block, second);
            break;
        }
        // The sum is narrowed to float before the gain of 1 is applied.
        output.push_back(float(0.0 + y) * 1.0f);
    }
    return output;
}

class EachFilterType : public testing::TestWithParam<unsigned> {};

TEST_P(EachFilterType, OneSlotRunsItsDesignWithTheKernelsArguments) {
    KernelRig rig;
    rig.Set(kFilterTypeParam, float(GetParam()));
    rig.Set(kFundamentalParam, 1000.0f);
    rig.Set(kNumFiltersParam, 1);
    const auto input = Noise(3000, 7);
    const auto expected = OneSlotByHand(GetParam(), input);
    const auto output = rig.Run(input);
    // Exact equality, without a tolerance: the kernel must do the same arithmetic with the same
    // roundings as the loop by hand.
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(output[i], expected[i]) << "frame " << i;
}

TEST_P(EachFilterType, UnchangedParametersCarryStateAcrossSlices) {
    const auto input = Noise(2048, 7);
    KernelRig whole, split;
    for (KernelRig* rig : {&whole, &split})
        rig->Set(kFilterTypeParam, float(GetParam()));
    const auto expected = whole.Run(input);
    auto first = split.Run({input.begin(), input.begin() + 700});
    // Read after the first part, because the first slice itself refreshes the bank; from here on
    // the count must stand still.
    const auto refreshes = split.kernel->RefreshCount();
    const auto second = split.Run({input.begin() + 700, input.end()});
    EXPECT_EQ(split.kernel->RefreshCount(), refreshes);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, expected);
}

TEST_P(EachFilterType, ABandwidthChangeClearsStateButKeepsTheFrequencies) {
    KernelRig rig;
    rig.Set(kFilterTypeParam, float(GetParam()));
    rig.Run(Impulse(256));
    // A copy, taken before the change, as the pointer leads to the kernel's own array and would
    // show the new values afterwards.
    const std::vector<double> tuned(rig.kernel->FilterFrequencies(),
                                    rig.kernel->FilterFrequencies() + 120);
    rig.Set(kBandwidthParam, 20.0f);
    // With silence going in, a nonzero sample could only come from the ring the impulse left
    // behind.
    const auto output = rig.RunSilence(256);
    for (float sample : output)
        ASSERT_EQ(sample, 0.0f) << "the bank should restart from silence";
    EXPECT_EQ(
        std::vector<double>(rig.kernel->FilterFrequencies(), rig.kernel->FilterFrequencies() + 120),
        tuned);
}

// The end of the range is exclusive, so this runs types 0 to 5, the ones OneSlotByHand has a case
// for.
INSTANTIATE_TEST_SUITE_P(FilterTypeMenu, EachFilterType, testing::Range(0u, 6u),
                         [](const testing::TestParamInfo<unsigned>& inInfo) {
                             return MenuEntryCaseName(kFilterTypeParam, inInfo.param);
                         });

TEST(Refresh, AFilterTypeChangeClearsStateButKeepsTheFrequencies) {
    KernelRig rig;
    rig.Run(Impulse(256));
    // Slot 35 is the last of the default 36 filters.
    const double top = rig.Frequency(35);
    const auto refreshes = rig.kernel->RefreshCount();
    rig.Set(kFilterTypeParam, 3);
    const auto output = rig.RunSilence(256);
    // Exactly one more: the change must refresh the bank once, not again on later slices.
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes + 1);
    for (float sample : output)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(rig.Frequency(35), top);
}

TEST(Refresh, MixAndGainChangesKeepTheFiltersRinging) {
    KernelRig rig;
    rig.Run(Impulse(64));
    const auto refreshes = rig.kernel->RefreshCount();
    rig.Set(kWetDryMixParam, 50.0f);
    rig.Set(kGainParam, 3.0f);
    const auto output = rig.RunSilence(64);
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes);
    // The input is silent here, so neither the dry share nor the gain can make this sample
    // nonzero; only filter state kept from the impulse can.
    EXPECT_NE(output[10], 0.0f);
}

TEST(Refresh, SlotsAtOrAboveNyquistNeverRun) {
    // At 8 kHz, 1 kHz octaves give slots at 1, 2 kHz then 4 kHz = Nyquist: inactive.
    KernelRig rig(8000.0);
    rig.Set(kFundamentalParam, 1000.0f);
    rig.Set(kScaleParam, 0);
    rig.Set(kNumFiltersParam, 5);
    rig.Run(Impulse(512));
    // A frequency of 0 marks a slot that does not run.
    EXPECT_EQ(rig.Frequency(2), 0.0);
    EXPECT_EQ(rig.Frequency(3), 0.0);
    const double* state = rig.kernel->PrimaryState();
    // Each slot's state starts DelayLength() doubles after the one before it, so slot 2 begins at
    // 2 * slice. Checking its first two values is enough to show whether a recursive filter has
    // written there.
    const std::size_t slice = std::size_t(rig.kernel->DelayLength());
    for (unsigned slot = 2; slot < 5; ++slot) {
        EXPECT_EQ(state[slot * slice], 0.0) << "slot " << slot << " ran";
        EXPECT_EQ(state[slot * slice + 1], 0.0) << "slot " << slot << " ran";
    }
    EXPECT_NE(state[0], 0.0) << "slot 0 should have run";
}

TEST(Refresh, TheCombWithMinimumBandwidthDoesNotDecay) {
    KernelRig rig;
    rig.Set(kFilterTypeParam, 0);
    // At 0.01 cents the feedback is (10 - ln(100 * 0.01)) / 10 = 1, so each echo returns at full
    // height.
    rig.Set(kBandwidthParam, 0.01f);
    rig.Set(kScaleParam, 0);
    rig.Set(kNumFiltersParam, 1);
    rig.Set(kFundamentalParam, 441.0f); // a delay of exactly 100 samples
    const auto output = rig.Run(Impulse(1001));
    // The impulse at frame 0 comes back every 100 frames. Frame 1000 is the tenth echo, which is
    // why the input is 1001 frames long.
    for (int n = 0; n <= 1000; n += 100)
        EXPECT_EQ(output[n], 1.0f) << "frame " << n;
    EXPECT_EQ(output[50], 0.0f);
}

} // namespace
