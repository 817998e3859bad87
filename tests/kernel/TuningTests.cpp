// The bank's tuning: the scale table laid upwards from the fundamental.
#include "BankTuning.h"
#include "CorvaneScales.h"
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// The tuning rule written out independently: base * ratio^step in double, the base doubling in
// single precision each time the pattern wraps.
std::vector<double> ExpectedTuning(float inFundamental, std::vector<unsigned> inSteps,
                                   unsigned inCount, double inSampleRate) {
    // Slots come out in order from index 0, and the result has inCount entries whatever the
    // pattern, so callers can index it by slot. inSteps must not be empty, as its first element is
    // read at once and its size is the divisor for the wrap.
    std::vector<double> frequencies;
    // Kept as a float so that doubling rounds and overflows as single precision does; only the
    // product with the step ratio is in double.
    float base = inFundamental;
    for (unsigned i = 0, k = 0; i < inCount; ++i) {
        double f = double(base) * std::pow(1.0594630944, double(inSteps[k]));
        // A slot at or above half the sample rate is recorded as 0.0 instead of being dropped,
        // which keeps the later slots at their own indices.
        frequencies.push_back(f >= inSampleRate / 2.0 ? 0.0 : f);
        // With steps {0, 4, 7}, slots 0 to 2 use the base, then k returns to 0 and slot 3 starts
        // an octave higher. A one-step pattern wraps after every slot and so gives plain octaves.
        k = (k + 1) % inSteps.size();
        if (k == 0) base = 2.0f * base;
    }
    return frequencies;
}

// Pairs a value of the scale parameter with the semitone offsets it should select within one
// octave. The offsets are spelled out here so that the kernel's own table is not checked against
// itself.
struct ScaleCase {
    unsigned scale;
    std::vector<unsigned> steps;
};

class EveryScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(EveryScale, LaysEachPatternUpwardsFromTheFundamental) {
    KernelRig rig;
    rig.Set(kScaleParam, float(GetParam().scale));
    rig.Set(kNumFiltersParam, 120);
    rig.Set(kFundamentalParam, 55.0f);
    rig.RunSilence(16);
    // The rate must match the rig's, since it decides which slots become 0.0. Starting at 55 Hz,
    // 120 slots run past Nyquist in each pattern: octaves reach 14080 Hz at slot 8 and are
    // inactive from slot 9, where 28160 Hz would be due.
    const auto expected = ExpectedTuning(55.0f, GetParam().steps, 120, 44100.0);
    for (unsigned i = 0; i < 120; ++i)
        EXPECT_EQ(rig.Frequency(i), expected[i]) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    ScaleMenu, EveryScale,
    testing::Values(ScaleCase{0, {0}}, ScaleCase{1, {0, 7}}, ScaleCase{2, {0, 4, 7}},
                    ScaleCase{3, {0, 3, 7}}, ScaleCase{4, {0, 2, 4, 5, 7, 9, 11}},
                    ScaleCase{5, {0, 2, 3, 5, 7, 9, 10}}, ScaleCase{6, {0, 2, 4, 6, 7, 9, 11}},
                    ScaleCase{7, {0, 2, 4, 5, 7, 9, 10}}, ScaleCase{8, {0, 2, 3, 5, 7, 8, 10}},
                    ScaleCase{9, {0, 2, 4, 6, 8, 10}}, ScaleCase{10, {0, 1, 3, 4, 6, 7, 9, 10}},
                    ScaleCase{11, {0, 3, 4, 7, 8, 11}}, ScaleCase{12, {0, 2, 4, 6, 7, 9, 10}}),
    [](const testing::TestParamInfo<ScaleCase>& inInfo) {
        // The name comes from the menu entry, so a failure names the scale; test names must be
        // unique within the suite.
        return MenuEntryCaseName(kScaleParam, inInfo.param.scale);
    });

TEST(Tuning, MajorTriadAt200HzGivesTheWorkedFrequencies) {
    KernelRig rig;
    rig.Set(kScaleParam, 2);
    rig.Set(kNumFiltersParam, 7);
    rig.RunSilence(8);
    // The worked values are given to three decimals.
    const double worked[] = {200, 251.984, 299.661, 400, 503.968, 599.323, 800};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_NEAR(rig.Frequency(i), worked[i], 5e-4) << "slot " << i;
}

TEST(Tuning, OctavesAt200HzLeaveSlotsAtOrAboveNyquistInactive) {
    KernelRig rig;
    rig.Set(kScaleParam, 0);
    rig.Set(kNumFiltersParam, 120);
    rig.RunSilence(8);
    // Slot 6 is 200 * 64 = 12800 Hz, while slot 7 would be 25600 Hz, above 22050. Exact equality
    // is fair because a step of 0 has the ratio 1 and doubling loses no bits.
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(rig.Frequency(i), 200.0 * double(1u << i));
    for (unsigned i = 7; i < 120; ++i)
        EXPECT_EQ(rig.Frequency(i), 0.0) << "slot " << i;
}

TEST(Tuning, DefaultsGiveThirtySixActiveSlotsUpTo6400Hz) {
    KernelRig rig;
    rig.RunSilence(8);
    for (unsigned i = 0; i < 36; ++i)
        EXPECT_GT(rig.Frequency(i), 0.0) << "slot " << i;
    // 6400 is 200 * 2^5, so slot 35 opens the sixth octave, which fits seven steps to the octave.
    EXPECT_EQ(rig.Frequency(35), 6400.0);
}

TEST(Tuning, AScaleAboveTwelveKeepsThePatternButStillRetunesAndClears) {
    KernelRig rig;
    rig.Set(kScaleParam, 2);
    rig.Set(kNumFiltersParam, 7);
    rig.Run(Impulse(64));
    // Read after the first run, so that the refresh which set up the bank is not counted.
    const auto before = rig.kernel->RefreshCount();
    rig.Set(kScaleParam, 13);
    // The impulse left the filters ringing, so silence in gives silence out only if their state
    // was cleared.
    const auto output = rig.RunSilence(64);
    EXPECT_EQ(rig.kernel->RefreshCount(), before + 1);
    EXPECT_NEAR(rig.Frequency(1), 251.984, 5e-4);
    for (float sample : output)
        EXPECT_EQ(sample, 0.0f) << "state should have been cleared";
}

TEST(Tuning, AScaleAboveTwelveAsTheFirstIndexGivesOctaves) {
    KernelRig rig;
    rig.Set(kScaleParam, 40);
    rig.Set(kNumFiltersParam, 4);
    // No valid pattern came before, so there is none to keep and the result equals that of scale
    // 0.
    rig.RunSilence(8);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(rig.Frequency(i), 200.0 * double(1u << i));
}

TEST(Tuning, ChangingTheNumberOfFiltersRetunes) {
    KernelRig rig;
    rig.Set(kNumFiltersParam, 3);
    rig.RunSilence(8);
    // Slot 5 lies beyond the three filters in use, and an unused slot reads 0.0 just like one
    // above Nyquist.
    EXPECT_EQ(rig.Frequency(5), 0.0);
    rig.Set(kNumFiltersParam, 10);
    rig.RunSilence(8);
    EXPECT_GT(rig.Frequency(9), 0.0);
}

} // namespace

namespace {

// The glide's retune from a table of slot ratios against the slot-by-slot rule, bit for bit,
// for every pattern: from the smallest fundamentals (a subnormal float) to ones whose base
// overflows single precision before the last slot, at rates up to 10 MHz.
TEST(Tuning, TheTableOfSlotRatiosGivesTheSlotBySlotFrequenciesBitForBit) {
    const std::vector<float> fundamentals = {0.0f,     1e-45f,  0.05f,   10.0f,   440.0f,
                                             19999.0f, 1.0e30f, 3.0e38f, 3.4e38f, INFINITY};
    for (std::size_t scale = 0; scale < corvane::kScalePatterns.size(); ++scale) {
        const corvane::ScalePattern& pattern = corvane::kScalePatterns[scale];
        // Only the first pattern.length entries are filled; the rest stay zero and the length
        // passed along keeps them out of use.
        double stepRatios[corvane::kMaxScaleSteps] = {};
        for (UInt32 k = 0; k < pattern.length; ++k)
            stepRatios[k] = corvane::StepRatio(pattern.steps[k]);
        double slotRatios[kMaxFilters];
        // The ratios depend on the pattern alone, so one table serves each fundamental and Nyquist
        // limit below. Scaling by two is exact in binary floating point short of overflow, which
        // is why moving the octaves from the base into the ratio can leave the bits unchanged.
        corvane::SlotRatios(stepRatios, pattern.length, slotRatios);
        for (float fundamental : fundamentals) {
            for (double nyquist : {4000.0, 22050.0, 5e6}) {
                double expected[kMaxFilters], got[kMaxFilters];
                corvane::TuneSlots(fundamental, stepRatios, pattern.length, kMaxFilters, nyquist,
                                   expected);
                corvane::TuneSlotsFromRatios(fundamental, slotRatios, kMaxFilters, nyquist, got);
                for (UInt32 i = 0; i < kMaxFilters; ++i) {
                    // Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]),
                              std::bit_cast<std::uint64_t>(expected[i]))
                        << "scale " << scale << ", fundamental " << fundamental << ", Nyquist "
                        << nyquist << ", slot " << i;
                }
            }
        }
    }
}

} // namespace
