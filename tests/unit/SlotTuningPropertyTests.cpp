// The unit's own property kCorvaneProperty_SlotTuning: the centre of every filter slot for the
// present parameters and sample rate, read-only, in the global scope. (tests/cli measures it
// against the rendered sound.)
#include "CorvaneProperties.h"
#include "UnitRig.h"

#include <cmath>
#include <ostream>
#include <vector>

namespace {

// The tuning rule written out independently: slot i lies pattern[i mod n] semitones of
// 2^(1/12) above the base of its octave, the base being the fundamental times 2^(i div n);
// nothing at or above half the sample rate.
std::vector<double> TuningRule(double fundamental, const std::vector<unsigned>& pattern,
                               std::size_t slots, double sampleRate) {
    std::vector<double> frequencies;
    for (std::size_t i = 0; i < slots; ++i) {
        const double octave = std::ldexp(fundamental, int(i / pattern.size()));
        const double f = octave * std::exp2(pattern[i % pattern.size()] / 12.0);
        frequencies.push_back(f >= sampleRate / 2.0 ? 0.0 : f);
    }
    return frequencies;
}

struct TuningCase {
    const char* what;
    std::vector<std::pair<AudioUnitParameterID, float>> values;
    double sampleRate;
    double fundamental;
    std::vector<unsigned> pattern;
    std::size_t slots;
};

void PrintTo(const TuningCase& c, std::ostream* out) {
    *out << c.what;
}

class PublishedTuning : public testing::TestWithParam<TuningCase> {};

TEST_P(PublishedTuning, FollowsTheScaleFromTheFundamentalBelowHalfTheRate) {
    const TuningCase& c = GetParam();
    OpenUnit unit;
    for (const auto& [id, value] : c.values)
        ASSERT_EQ(unit.SetParameter(id, kAudioUnitScope_Global, 0, value), noErr);
    ASSERT_EQ(unit.SetStreamFormat(c.sampleRate, 2), noErr);
    CorvaneSlotTuning tuning{};
    ASSERT_EQ(unit.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, tuning),
              noErr);
    ASSERT_EQ(tuning.slotCount, c.slots);
    const std::vector<double> expected =
        TuningRule(c.fundamental, c.pattern, c.slots, c.sampleRate);
    for (std::size_t i = 0; i < kMaxFilters; ++i) {
        if (i >= c.slots || expected[i] == 0.0) {
            EXPECT_EQ(tuning.frequencies[i], 0.0) << "slot " << i;
            continue;
        }
        // The unit's semitone is the ten-digit 1.0594630944, 2^(1/12) less 6e-11 relative,
        // raised to at most 11: the two rules part by under 1e-9 relative.
        EXPECT_NEAR(tuning.frequencies[i] / expected[i], 1.0, 1e-9) << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublishedTuning,
    testing::Values(
        TuningCase{"defaults", {}, 44100.0, 200.0, {0, 2, 3, 5, 7, 9, 10}, 36},
        TuningCase{"octaves_reach_half_the_rate",
                   {{kScaleParam, 0.0f}, {kNumFiltersParam, 10.0f}},
                   44100.0,
                   200.0,
                   {0},
                   10},
        TuningCase{"octatonic_at_96_khz",
                   {{kFundamentalParam, 55.0f}, {kScaleParam, 10.0f}, {kNumFiltersParam, 48.0f}},
                   96000.0,
                   55.0,
                   {0, 1, 3, 4, 6, 7, 9, 10},
                   48},
        // The bank holds 120 slots, whatever the parameter asks.
        TuningCase{"more_filters_than_slots",
                   {{kFundamentalParam, 10.0f}, {kScaleParam, 10.0f}, {kNumFiltersParam, 500.0f}},
                   44100.0,
                   10.0,
                   {0, 1, 3, 4, 6, 7, 9, 10},
                   120},
        // A scale outside the menu tunes as a new kernel does: the base of each octave.
        TuningCase{"scale_outside_the_menu",
                   {{kScaleParam, 40.0f}, {kNumFiltersParam, 6.0f}},
                   44100.0,
                   200.0,
                   {0},
                   6}),
    [](const testing::TestParamInfo<TuningCase>& param) { return std::string(param.param.what); });

TEST(PublishedTuning, FollowsTheParametersAtOnceWithoutAGlide) {
    OpenUnit unit;
    TestInput input;
    input.channels = {std::vector<float>(512), std::vector<float>(512)};
    Prepare(unit, input, 2);
    corvane::host::HostBufferList output(2);
    output.Allocate(512);
    ASSERT_EQ(RenderAt(unit, 512, 0, output), noErr);
    // The kernels glide for 5 s from here; the published tuning is where they glide to.
    ASSERT_EQ(unit.SetParameter(kFundamentalParam, kAudioUnitScope_Global, 0, 100.0f), noErr);
    ASSERT_EQ(RenderAt(unit, 512, 512, output), noErr);
    CorvaneSlotTuning tuning{};
    ASSERT_EQ(unit.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, tuning),
              noErr);
    EXPECT_EQ(tuning.frequencies[0], 100.0);
}

TEST(PublishedTuning, IsReadOnlyAndLivesInTheGlobalElement) {
    OpenUnit unit;
    UInt32 size = 0;
    Boolean writable = true;
    ASSERT_EQ(unit.GetPropertyInfo(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, &size,
                                   &writable),
              noErr);
    EXPECT_EQ(size, sizeof(CorvaneSlotTuning));
    EXPECT_FALSE(writable);
    const CorvaneSlotTuning tuning{};
    EXPECT_EQ(unit.SetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, tuning),
              kAudioUnitErr_PropertyNotWritable);
    CorvaneSlotTuning read{};
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Input, 0, read),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 1, read),
              kAudioUnitErr_InvalidElement);
}

} // namespace
