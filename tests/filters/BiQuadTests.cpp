/*
 * Checks a two-pole, two-zero filter design in two ways: by its five coefficients and by what the
 * filter does to a signal. The coefficient tests recompute the block, or pin it to zeros or to
 * matching pairs. The response tests go through a small fixture that designs once, then restarts
 * from cleared histories for each gain it measures. Coefficients 0 to 2 weigh the input and its
 * two past values; 3 and 4 weigh the two past outputs and are subtracted.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace filter_test;

namespace {

constexpr double kRate = 44100.0;

// A biquad designed once and measured from cleared histories for every measurement.
struct DesignedBiQuad {
    DesignedBiQuad(int type, double gainDb, double f, double q) {
        BiQuadSetup(type, gainDb, f, q, kRate, nullptr, c.data());
        // Poles at radius sqrt(c4) (complex pair) for every design measured here.
        settle = SettleSamples(std::sqrt(c[4]));
    }
    // Clears the histories when called, not when the returned callable runs, so a second call also
    // resets a callable obtained earlier. The callable holds this object's address and must not
    // outlive it.
    auto Step() {
        xh = {};
        yh = {};
        return [this](double x) { return BiQuad(x, c.data(), xh.data(), yh.data()); };
    }
    double GainAt(double hz) { return SteadySineGain(Step(), AngleOf(hz, kRate), settle); }
    double DcGain() { return SteadyDcGain(Step(), settle); }
    double NyquistGain() { return SteadyNyquistGain(Step(), settle); }

    std::array<double, 5> c{};
    std::array<double, 2> xh{}, yh{};
    int settle = 0;
};

// The comparisons are exact, so the design must take sine and cosine in single precision and
// divide in this order; a double-precision sine would change the last bits.
TEST(BiQuadSetup, BandPassBlockFollowsTheSinglePrecisionAngle) {
    std::array<double, 5> c{};
    BiQuadSetup(kBiQuadBandPass, 0.0, 1000.0, 10.0, kRate, nullptr, c.data());
    const double w = (1000.0 * 6.28318530717959) / kRate;
    const double s = static_cast<double>(sinf(static_cast<float>(w)));
    const double cw = static_cast<double>(cosf(static_cast<float>(w)));
    // The divisor is q + q. With q = 10 and w about 0.1425, s is about 0.1420, alpha 0.0071 and
    // c[4] 0.9859.
    const double alpha = s / (10.0 + 10.0);
    const double a0 = 1.0 + alpha;
    EXPECT_EQ(c[0], alpha / a0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], -alpha / a0);
    EXPECT_EQ(c[3], (-2.0 * cw) / a0);
    EXPECT_EQ(c[4], (1.0 - alpha) / a0);
}

// Expected gains are linear factors, not decibels; only gainDb is in decibels.
struct GainCase {
    const char* what;
    int type;
    double gainDb;
    double f;
    double q;
    double dcGain;
    double centreGain;
    double nyquistGain;
};

class BiQuadResponse : public testing::TestWithParam<GainCase> {};

TEST_P(BiQuadResponse, GainsAtZeroCentreAndHalfTheRate) {
    const GainCase& g = GetParam();
    DesignedBiQuad filter(g.type, g.gainDb, g.f, g.q);
    // sin and cos of the design angle are rounded to float (relative 6e-8); the tone is at the
    // exact angle, so the gain at f may move by that much times the response's slope there.
    EXPECT_NEAR(filter.GainAt(g.f), g.centreGain, 1e-5 * g.centreGain) << g.what;
    // At 0 Hz and half the rate the float rounding changes the response only to second order.
    EXPECT_NEAR(filter.DcGain(), g.dcGain, 1e-9) << g.what;
    // The bounds here and at 0 Hz are absolute because the expected gain may be 0, where a
    // relative bound would allow no error at all.
    EXPECT_NEAR(filter.NyquistGain(), g.nyquistGain, 1e-9) << g.what;
}

// At f the low-pass and high-pass rows expect a gain of q, the band-pass rows 1 whatever q is, and
// the peaking rows 10^(dB/20), so -12 dB gives about 0.251.
INSTANTIATE_TEST_SUITE_P(
    Selectors, BiQuadResponse,
    testing::Values(
        GainCase{"band-pass", kBiQuadBandPass, 0.0, 1000.0, 10.0, 0.0, 1.0, 0.0},
        GainCase{"band-pass ignores gain", kBiQuadBandPass, 12.0, 1000.0, 10.0, 0.0, 1.0, 0.0},
        GainCase{"band-pass, kernel width", kBiQuadBandPass, 0.0, 200.0, 23.785, 0.0, 1.0, 0.0},
        GainCase{"low-pass", kBiQuadLowPass, 0.0, 2000.0, 2.0, 1.0, 2.0, 0.0},
        GainCase{"low-pass Butterworth q", kBiQuadLowPass, 0.0, 500.0, std::sqrt(0.5), 1.0,
                 std::sqrt(0.5), 0.0},
        GainCase{"high-pass", kBiQuadHighPass, 0.0, 2000.0, 2.0, 0.0, 2.0, 1.0},
        GainCase{"high-pass Butterworth q", kBiQuadHighPass, 0.0, 9000.0, std::sqrt(0.5), 0.0,
                 std::sqrt(0.5), 1.0},
        GainCase{"peaking +6 dB", kBiQuadPeaking, 6.0, 3000.0, 1.5, 1.0, std::pow(10.0, 6.0 / 20.0),
                 1.0},
        GainCase{"peaking -12 dB", kBiQuadPeaking, -12.0, 800.0, 4.0, 1.0,
                 std::pow(10.0, -12.0 / 20.0), 1.0}),
    [](const testing::TestParamInfo<GainCase>& inInfo) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite, so two rows must not reduce to the same text.
        return case_names::FromText(inInfo.param.what);
    });

TEST(BiQuad, BandPassPeaksAtTheCentreFrequency) {
    DesignedBiQuad filter(kBiQuadBandPass, 0.0, 1000.0, 10.0);
    const double peak = filter.GainAt(1000.0);
    for (double hz : {900.0, 950.0, 1050.0, 1100.0, 100.0, 10000.0})
        EXPECT_LT(filter.GainAt(hz), peak) << hz << " Hz";
}

TEST(BiQuad, PeakingAtZeroDecibelsPassesTheInput) {
    std::array<double, 5> c{};
    BiQuadSetup(kBiQuadPeaking, 0.0, 1234.0, 3.0, kRate, nullptr, c.data());
    EXPECT_EQ(c[0], 1.0);
    // With c[1] = c[3] and c[2] = c[4], each past input cancels against the past output of the
    // same age, leaving y = x.
    EXPECT_EQ(c[1], c[3]);
    EXPECT_EQ(c[2], c[4]);
    std::array<double, 2> xh{}, yh{};
    for (int n = 0; n < 5000; ++n) {
        const double x = std::sin(0.37 * n) + 0.5 * std::cos(2.1 * n);
        // Numerator equals denominator; output differs from input by accumulated rounding only.
        ASSERT_NEAR(BiQuad(x, c.data(), xh.data(), yh.data()), x, 1e-12) << "n = " << n;
    }
}

class BiQuadUnknownSelector : public testing::TestWithParam<int> {};

TEST_P(BiQuadUnknownSelector, WritesTheZeroBlockAndSilences) {
    // The nines show that all five slots are really written, and the sixth catches a write past
    // the block.
    std::array<double, 6> c{9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
    BiQuadSetup(GetParam(), 6.0, 1000.0, 2.0, kRate, nullptr, c.data());
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(c[slot], 0.0) << "slot " << slot;
    EXPECT_EQ(c[5], 9.0) << "the block has five slots";
    std::array<double, 2> xh{}, yh{};
    for (double x : {1.0, -3.0, 0.5})
        EXPECT_EQ(BiQuad(x, c.data(), xh.data(), yh.data()), 0.0);
}

// 6 was a flat design that never reached the block; it is treated like any unknown selector.
INSTANTIATE_TEST_SUITE_P(OutsideTheTable, BiQuadUnknownSelector,
                         testing::Values(0, 2, 6, 7, -1, 100),
                         [](const testing::TestParamInfo<int>& inInfo) {
                             return "selector_" + case_names::FromNumber(inInfo.param);
                         });

TEST(BiQuadSetup, NonPositiveNormaliserSilencesTheFilter) {
    std::array<double, 5> c{1.0, 1.0, 1.0, 1.0, 1.0};
    // q = -sin(w)/2 gives a0 = 1 + alpha = 0.
    const double w = (1000.0 * 6.28318530717959) / kRate;
    // Halving and doubling are exact in binary, so alpha = s / (q + q) is exactly -1, provided s
    // comes from the same single-precision sine as in the design.
    const double q = -static_cast<double>(sinf(static_cast<float>(w))) / 2.0;
    BiQuadSetup(kBiQuadBandPass, 0.0, 1000.0, q, kRate, nullptr, c.data());
    for (double slot : c)
        EXPECT_EQ(slot, 0.0);
}

TEST(BiQuad, ImpulseResponseFollowsTheDirectForm) {
    std::array<double, 5> c{};
    BiQuadSetup(kBiQuadLowPass, 0.0, 3000.0, 0.9, kRate, nullptr, c.data());
    std::array<double, 2> xh{}, yh{};
    const auto response =
        ImpulseResponse([&](double x) { return BiQuad(x, c.data(), xh.data(), yh.data()); }, 3);
    // For input 1, 0, 0 the first output is c[0]. The second sees the 1 as past input and c[0] as
    // past output; the third sees both one step older, plus the second output.
    EXPECT_EQ(response[0], c[0]);
    EXPECT_EQ(response[1], c[1] - c[3] * c[0]);
    EXPECT_EQ(response[2], c[2] - c[3] * response[1] - c[4] * c[0]);
}

} // namespace
