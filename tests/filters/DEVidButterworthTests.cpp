/*
 * Checks a band-pass filter design against its formulas and against signals run through it. For
 * each listed band, SetUp fills the coefficients in c and derives from them how many samples the
 * transient needs to die away. The tests then compare c with the formulas, or feed sines,
 * constants and an impulse through the filter. The input and output histories are local to each
 * test, so each starts from rest.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace filter_test;

namespace {

// All three values are in Hz. The bandwidth must stay below a quarter of the sample rate: beyond
// it bigC falls under 1, c[4] turns negative and the square root in SetUp is NaN.
struct BandCase {
    double f;
    double bandwidth;
    double sampleRate;
};

class DEVidButterworthDesign : public testing::TestWithParam<BandCase> {
protected:
    void SetUp() override {
        const auto [f, bandwidth, sampleRate] = GetParam();
        DEVidButterworthSetup(f, bandwidth, sampleRate, c.data());
        // Pole radius sqrt(c4): the product of the conjugate pair's radii.
        settle = SettleSamples(std::sqrt(c[4]));
    }
    std::array<double, 5> c{};
    int settle = 0;
};

TEST_P(DEVidButterworthDesign, SetupFollowsTheTangentAndCosineFormulas) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    // The results are compared exactly, so the grouping and the literal constants matter. A 100 Hz
    // band at 44100 Hz gives bigC of about 140.4, c[0] near 0.00707 and c[4] near 0.9859.
    const double bigC = 1.0 / std::tan((3.141592653589793 * bandwidth) / sampleRate);
    const double bigD = 2.0 * std::cos((6.28318530717959 * f) / sampleRate);
    const double a0 = 1.0 / (1.0 + bigC);
    EXPECT_EQ(c[0], a0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], -c[0]);
    EXPECT_EQ(c[3], ((-bigC) * bigD) * a0);
    EXPECT_EQ(c[4], (bigC - 1.0) * a0);
}

TEST_P(DEVidButterworthDesign, PassesTheCentreFrequencyWithGainOne) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    std::array<double, 2> xh{}, yh{};
    const double gain = SteadySineGain(
        [&](double x) { return DEVidButterworthFilter(x, c.data(), xh.data(), yh.data()); },
        AngleOf(f, sampleRate), settle);
    // The peak lies at cos(w) = D/2 exactly; only transient (< 1e-13) and rounding remain.
    EXPECT_NEAR(gain, 1.0, 1e-9);
}

TEST_P(DEVidButterworthDesign, BlocksZeroHertzAndHalfTheSampleRate) {
    std::array<double, 2> xh{}, yh{};
    auto step = [&](double x) { return DEVidButterworthFilter(x, c.data(), xh.data(), yh.data()); };
    // Zeros sit exactly on 0 Hz and half the rate; the rest is the decayed transient.
    EXPECT_NEAR(SteadyDcGain(step, settle), 0.0, 1e-12);
    // step holds these arrays by reference, so zeroing them puts the same filter back at rest;
    // otherwise the second measurement would start from the history of the constant input.
    xh = {};
    yh = {};
    EXPECT_NEAR(SteadyNyquistGain(step, settle), 0.0, 1e-12);
}

TEST_P(DEVidButterworthDesign, ImpulseResponseFollowsTheDirectForm) {
    std::array<double, 2> xh{}, yh{};
    const auto response = ImpulseResponse(
        [&](double x) { return DEVidButterworthFilter(x, c.data(), xh.data(), yh.data()); }, 3);
    // With c[1] zero, sample 1 is just the first output fed back through -c[3]; the delayed
    // impulse enters again through c[2] at sample 2.
    EXPECT_EQ(response[0], c[0]);
    EXPECT_EQ(response[1], -c[3] * c[0]);
    EXPECT_EQ(response[2], c[2] - c[3] * response[1] - c[4] * c[0]);
}

INSTANTIATE_TEST_SUITE_P(CentresAndRates, DEVidButterworthDesign,
                         testing::Values(BandCase{200.0, 23.785, 44100.0},
                                         BandCase{1000.0, 100.0, 44100.0},
                                         BandCase{8000.0, 500.0, 48000.0},
                                         BandCase{18000.0, 300.0, 44100.0}),
                         [](const testing::TestParamInfo<BandCase>& inInfo) {
                             const BandCase& c = inInfo.param;
                             return case_names::FromBand(c.f, c.bandwidth, c.sampleRate);
                         });

} // namespace
