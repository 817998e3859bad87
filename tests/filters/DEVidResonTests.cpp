/*
 * Checks a two-pole resonator that keeps its three coefficients apart from its two remembered
 * outputs. Each parameterised test runs the setup itself, then looks at the coefficients, the
 * impulse response or the steady gain around the centre. State arrays are created zeroed beside
 * the filter call, so no measurement inherits another's ringing.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace filter_test;

namespace {

// Values are in Hz. ResonTests.cpp declares a struct of the same name; the unnamed namespaces keep
// the two types separate when both files are linked into one program.
struct ResonCase {
    double f;
    double bandwidth;
    double sampleRate;
};

class DEVidResonDesign : public testing::TestWithParam<ResonCase> {};

TEST_P(DEVidResonDesign, SetupFollowsTheBandwidthAndAngleFormulas) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    // The sevens mark slots the setup must not write, and they also give it a non-zero block to
    // start from. The second block below starts from zeros, so a coefficient that depended on old
    // contents would differ between the two.
    std::array<double, 5> block{7.0, 7.0, 7.0, 7.0, 7.0};
    DEVidResonSetup(f, bandwidth, sampleRate, block.data());

    const double c2 = std::exp(-6.28318530717959 * (bandwidth / sampleRate));
    const double c1 = ((-4.0 * c2) / (1.0 + c2)) * std::cos(6.28318530717959 * (f / sampleRate));
    EXPECT_EQ(block[2], c2);
    EXPECT_EQ(block[1], c1);
    EXPECT_EQ(block[0], (1.0 - c2) * std::sqrt(1.0 - (c1 * c1) / (4.0 * c2)));
    EXPECT_EQ(block[3], 7.0) << "slots past the design's three stay untouched";
    EXPECT_EQ(block[4], 7.0);

    std::array<double, 5> again{};
    DEVidResonSetup(f, bandwidth, sampleRate, again.data());
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(again[slot], block[slot]) << "setup depends on its arguments alone";
}

TEST_P(DEVidResonDesign, ImpulseResponseFollowsTheRecursion) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    std::array<double, 3> c{};
    DEVidResonSetup(f, bandwidth, sampleRate, c.data());
    std::array<double, 2> state{};
    const auto response =
        ImpulseResponse([&](double x) { return DEVidReson(x, c.data(), state.data()); }, 64);

    EXPECT_EQ(response[0], c[0]);
    EXPECT_EQ(response[1], -c[1] * c[0]);
    EXPECT_EQ(response[2], -c[1] * response[1] - c[2] * c[0]);
    double y1 = response[1];
    double y2 = response[0];
    for (size_t n = 2; n < response.size(); ++n) {
        // The zero input term keeps the expression in the filter's order of operations, since the
        // comparison is exact. The loop starts at 2 because it needs two earlier outputs, and y2
        // must take y1 before y1 is replaced.
        const double expected = (c[0] * 0.0 - c[1] * y1) - c[2] * y2;
        ASSERT_EQ(response[n], expected) << "n = " << n;
        y2 = y1;
        y1 = expected;
    }
}

TEST_P(DEVidResonDesign, PeaksAtTheCentreFrequencyWithGainOne) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    std::array<double, 3> c{};
    DEVidResonSetup(f, bandwidth, sampleRate, c.data());
    // The poles have radius sqrt(c[2]). A 50 Hz band at 44100 Hz gives c[2] of about 0.9929, a
    // radius near 0.99644 and roughly 8400 samples to settle.
    const int settle = SettleSamples(std::sqrt(c[2]));
    auto gainAt = [&](double hz) {
        std::array<double, 2> state{};
        return SteadySineGain([&](double x) { return DEVidReson(x, c.data(), state.data()); },
                              AngleOf(hz, sampleRate), settle);
    };
    // Only the left-over transient (< 1e-13) and summation rounding separate the fit from 1.
    EXPECT_NEAR(gainAt(f), 1.0, 1e-9);
    // One bandwidth from the centre a narrow resonance has dropped to about 1/sqrt(5), or 0.45,
    // well under the limit. For the 15000 Hz case f * 1.5 is 22500 Hz, past half the rate; its
    // samples equal those of an inverted 21600 Hz sine, still far from the peak.
    for (double hz : {f - bandwidth, f + bandwidth, f * 0.5, f * 1.5})
        EXPECT_LT(gainAt(hz), 0.99) << hz << " Hz lies outside the band";
}

INSTANTIATE_TEST_SUITE_P(CentresAndRates, DEVidResonDesign,
                         testing::Values(ResonCase{200.0, 23.785, 44100.0},
                                         ResonCase{1000.0, 50.0, 44100.0},
                                         ResonCase{5000.0, 200.0, 48000.0},
                                         ResonCase{15000.0, 400.0, 44100.0},
                                         ResonCase{60.0, 5.0, 11025.0}),
                         [](const testing::TestParamInfo<ResonCase>& inInfo) {
                             const ResonCase& c = inInfo.param;
                             return case_names::FromBand(c.f, c.bandwidth, c.sampleRate);
                         });

// Starting from zero state matters here: a leftover output would ring on. The comparison also
// accepts negative zero, which the subtractions may produce.
TEST(DEVidReson, ClearedFilterStaysSilentOnSilence) {
    std::array<double, 3> c{};
    DEVidResonSetup(440.0, 30.0, 44100.0, c.data());
    std::array<double, 2> state{};
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(DEVidReson(0.0, c.data(), state.data()), 0.0);
}

} // namespace
