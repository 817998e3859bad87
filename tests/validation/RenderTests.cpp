// Rendering at every sample rate and slice length a host may use, with one to eight channels,
// in place and not: the right number of frames, nothing written outside the host's buffers, the
// same samples whichever way the buffers are handed over, and no NaN, infinity or subnormal.
#include "CaseNames.h"
#include "ValidationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::validation {
namespace {

constexpr std::array<double, 8> kRates{8000, 11025, 22050, 44100, 48000, 96000, 192000, 384000};
constexpr std::array<std::uint32_t, 8> kSlices{1, 2, 63, 64, 137, 512, 1024, 1156};
// The filter types that decay on their own; from finite, bounded input they must never give
// anything but finite output.
constexpr std::array<const char*, 4> kStableTypes{"Comb", "Second-order bandpass", "Butterworth",
                                                  "Biquad"};
// Frames rendered for each case: long enough for the bank to ring and for silent stretches to
// decay, short enough that the 64 cases take seconds.
constexpr std::uint32_t kFramesPerCase = 2048;

// One case of the grid. The full product of rates, slice lengths and channel counts is 512
// cases; the grid takes the 64 pairs of rate and slice length, each once, and gives each a
// channel count of 1 + (rate index + slice index) mod 8, a Latin square: every channel count
// meets every rate once and every slice length once. The stable filter type, index
// (rate index + 3 * slice index) mod 4, likewise meets every rate and every slice length.
struct GridCase {
    std::size_t rateIndex;
    std::size_t sliceIndex;
    double Rate() const { return kRates[rateIndex]; }
    std::uint32_t Slice() const { return kSlices[sliceIndex]; }
    std::uint32_t Channels() const { return 1 + std::uint32_t((rateIndex + sliceIndex) % 8); }
    const char* Type() const { return kStableTypes[(rateIndex + 3 * sliceIndex) % 4]; }
};

std::vector<GridCase> Grid() {
    std::vector<GridCase> cases;
    for (std::size_t rate = 0; rate < kRates.size(); ++rate) {
        for (std::size_t slice = 0; slice < kSlices.size(); ++slice)
            cases.push_back({rate, slice});
    }
    return cases;
}

// Every parameter somewhere in its range, the filter type as the case says.
void SetRandomParameters(host::AudioUnitInstance& ioUnit, const ParameterCatalogue& inCatalogue,
                         const char* inType, std::mt19937_64& ioRandom) {
    for (const auto& parameter : inCatalogue.All()) {
        float value = Uniform(ioRandom, parameter.minValue, parameter.maxValue);
        if (parameter.unit == kAudioUnitParameterUnit_Indexed) value = std::floor(value);
        ASSERT_EQ(ioUnit.SetParameter(parameter.id, kAudioUnitScope_Global, 0, value), noErr);
    }
    const auto& type = inCatalogue.Named("Filter type");
    ASSERT_EQ(ioUnit.SetParameter(type.id, kAudioUnitScope_Global, 0,
                                  inCatalogue.MenuValue("Filter type", inType)),
              noErr);
}

// The next slice of test input: noise, every fifth slice silence (the bank decays towards the
// subnormal range), and now and then a subnormal sample of input.
void FillTestInput(std::mt19937_64& ioRandom, std::uint32_t inSliceNumber,
                   std::span<float> outSamples) {
    if (inSliceNumber % 5 == 4) {
        std::fill(outSamples.begin(), outSamples.end(), 0.0f);
        return;
    }
    FillNoise(ioRandom, outSamples);
    if (inSliceNumber % 7 == 3) outSamples[outSamples.size() / 2] = 1e-40f;
}

class RenderGrid : public testing::TestWithParam<GridCase> {};

TEST_P(RenderGrid, InPlaceAndApartGiveTheSameCleanOutputInsideTheBuffers) {
    const GridCase grid = GetParam();
    const std::uint32_t channels = grid.Channels();
    const std::uint32_t slice = grid.Slice();
    auto random = RandomStream(testing::UnitTest::GetInstance()->current_test_info()->name());

    // A: the unit processes in place and the host wants the output over its input. B: the unit
    // processes apart and the host lends its input and takes the output in its own buffers or
    // in the unit's, turn about across the grid.
    auto inPlace = OpenUnit(grid.Rate(), channels);
    auto apart = OpenUnit(grid.Rate(), channels);
    ASSERT_EQ(apart->SetPropertyValue(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global,
                                      0, UInt32{0}),
              noErr);
    const ParameterCatalogue catalogue(*inPlace);
    auto parameterRandom = random;
    SetRandomParameters(*inPlace, catalogue, grid.Type(), parameterRandom);
    SetRandomParameters(*apart, catalogue, grid.Type(), random);
    ASSERT_EQ(inPlace->Initialize(), noErr);
    ASSERT_EQ(apart->Initialize(), noErr);

    const bool turn = (grid.rateIndex + grid.sliceIndex) % 2 == 0;
    GuardedRenderer a(*inPlace, channels, slice, turn ? InputMode::Copy : InputMode::Lend,
                      OutputMode::OverInput);
    GuardedRenderer b(*apart, channels, slice, InputMode::Lend,
                      turn ? OutputMode::Separate : OutputMode::UnitsBuffers);

    SampleFaults faults;
    std::uint32_t differences = 0;
    const std::uint32_t slices = std::max<std::uint32_t>(8, kFramesPerCase / slice);
    for (std::uint32_t n = 0; n < slices; ++n) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            FillTestInput(random, n, a.Input(channel));
            std::copy(a.Input(channel).begin(), a.Input(channel).end(), b.Input(channel).begin());
        }
        ASSERT_EQ(a.Render(slice), noErr) << "slice " << n;
        ASSERT_EQ(b.Render(slice), noErr) << "slice " << n;
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            faults.Add(a.Output(channel));
            differences += !std::equal(a.Output(channel).begin(), a.Output(channel).end(),
                                       b.Output(channel).begin());
        }
    }
    EXPECT_TRUE(a.GuardsIntact());
    EXPECT_TRUE(b.GuardsIntact());
    EXPECT_EQ(a.MisreportedLengths() + b.MisreportedLengths(), 0u);
    EXPECT_EQ(a.StrangeInputRequests() + b.StrangeInputRequests(), 0u);
    EXPECT_EQ(differences, 0u) << "slices whose output differs between in place and apart";
    EXPECT_EQ(faults.notFinite, 0u);
    EXPECT_EQ(faults.subnormal, 0u);
}

INSTANTIATE_TEST_SUITE_P(RatesSlicesChannels, RenderGrid, testing::ValuesIn(Grid()),
                         [](const testing::TestParamInfo<GridCase>& inInfo) {
                             const GridCase& grid = inInfo.param;
                             return std::to_string(std::uint32_t(grid.Rate())) + "Hz_" +
                                    std::to_string(grid.Slice()) + "frames_" +
                                    std::to_string(grid.Channels()) + "ch";
                         });

// Constant gain and Goertzel grow as their designs say (Goertzel's poles sit on the unit
// circle), but from a second of noise at the default settings the output stays finite.
struct GrowthCase {
    const char* type;
    double rate;
};

class GrowingTypes : public testing::TestWithParam<GrowthCase> {};

TEST_P(GrowingTypes, StayFiniteOverASecondOfNoiseAtTheDefaults) {
    const GrowthCase growth = GetParam();
    auto unit = OpenUnit(growth.rate, 1);
    const ParameterCatalogue catalogue(*unit);
    ASSERT_EQ(unit->SetParameter(catalogue.Named("Filter type").id, kAudioUnitScope_Global, 0,
                                 catalogue.MenuValue("Filter type", growth.type)),
              noErr);
    ASSERT_EQ(unit->Initialize(), noErr);
    constexpr std::uint32_t kSlice = 512;
    GuardedRenderer renderer(*unit, 1, kSlice, InputMode::Copy, OutputMode::Separate);
    auto random = RandomStream(testing::UnitTest::GetInstance()->current_test_info()->name());
    SampleFaults faults;
    for (std::uint32_t done = 0; done < std::uint32_t(growth.rate); done += kSlice) {
        FillNoise(random, renderer.Input(0));
        ASSERT_EQ(renderer.Render(kSlice), noErr);
        faults.Add(renderer.Output(0));
    }
    EXPECT_EQ(faults.notFinite, 0u);
    EXPECT_EQ(faults.subnormal, 0u);
    EXPECT_TRUE(renderer.GuardsIntact());
}

std::vector<GrowthCase> GrowthCases() {
    std::vector<GrowthCase> cases;
    for (const char* type : {"Constant gain", "Goertzel"}) {
        for (double rate : kRates)
            cases.push_back({type, rate});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TypesAndRates, GrowingTypes, testing::ValuesIn(GrowthCases()),
                         [](const testing::TestParamInfo<GrowthCase>& inInfo) {
                             return case_names::FromText(inInfo.param.type) + "_" +
                                    std::to_string(std::uint32_t(inInfo.param.rate)) + "Hz";
                         });

// A stable filter type and a bandwidth at which its ringing dies quickly. The bandwidth in
// cents narrows the band of every design but the biquad, which takes the width in hertz where
// its design expects a quality factor: for it a narrow setting decays fastest.
struct DecayCase {
    const char* type;
    float bandwidth; // cents
};

class DecayingTypes : public testing::TestWithParam<DecayCase> {};

// A click and then silence: the bank's ringing decays through the range where floats become
// subnormal, which the unit must flush to zero rather than hand to the host.
TEST_P(DecayingTypes, RingDownToSilenceWithoutSubnormals) {
    auto unit = OpenUnit(8000.0, 1);
    const ParameterCatalogue catalogue(*unit);
    auto set = [&](const char* inName, float inValue) {
        ASSERT_EQ(
            unit->SetParameter(catalogue.Named(inName).id, kAudioUnitScope_Global, 0, inValue),
            noErr);
    };
    set("Filter type", catalogue.MenuValue("Filter type", GetParam().type));
    set("Bandwidth", GetParam().bandwidth);
    set("Wet/dry mix", 50.0f);
    ASSERT_EQ(unit->Initialize(), noErr);
    constexpr std::uint32_t kSlice = 400;
    GuardedRenderer renderer(*unit, 1, kSlice, InputMode::Copy, OutputMode::Separate);
    SampleFaults faults;
    bool silent = false;
    for (std::uint32_t n = 0; n < 20 * 8000 / kSlice; ++n) {
        std::fill(renderer.Input(0).begin(), renderer.Input(0).end(), 0.0f);
        if (n == 0) renderer.Input(0)[0] = 1.0f;
        ASSERT_EQ(renderer.Render(kSlice), noErr);
        faults.Add(renderer.Output(0));
        silent = std::all_of(renderer.Output(0).begin(), renderer.Output(0).end(),
                             [](float inSample) { return inSample == 0.0f; });
    }
    EXPECT_EQ(faults.subnormal, 0u);
    EXPECT_EQ(faults.notFinite, 0u);
    EXPECT_TRUE(silent) << "still ringing after 20 s, so the decay never reached the subnormals";
}

INSTANTIATE_TEST_SUITE_P(StableTypes, DecayingTypes,
                         testing::Values(DecayCase{"Comb", 100.0f},
                                         DecayCase{"Second-order bandpass", 100.0f},
                                         DecayCase{"Butterworth", 100.0f},
                                         DecayCase{"Biquad", 1.0f}),
                         [](const testing::TestParamInfo<DecayCase>& inInfo) {
                             return case_names::FromText(inInfo.param.type);
                         });

} // namespace
} // namespace corvane::validation
