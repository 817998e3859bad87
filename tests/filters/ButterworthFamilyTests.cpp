#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace filter_test;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
const double kHalfPower = std::sqrt(0.5);

// The band edges every selector starts from, recomputed here from their definition.
struct Edges {
    double bw;
    float lo;
    float hi;
};

Edges EdgesFor(double f, double bandwidth, double sampleRate) {
    Edges e{bandwidth + 10.0, 0.0f, 0.0f};
    if (e.bw > sampleRate / 2.0) e.bw = sampleRate / 2.0 - 1000.0;
    e.hi = static_cast<float>(f + e.bw / 2.0);
    if (static_cast<double>(e.hi) > sampleRate / 2.0)
        e.hi = static_cast<float>(sampleRate / 2.0 - 1.0);
    e.lo = static_cast<float>(f - e.bw / 2.0);
    if (e.lo < 20.0f) e.lo = 20.0f;
    return e;
}

// A Butterworth filter of one selector with cleared histories for every measurement.
struct Family {
    Family(int16_t selector, double f, double bandwidth, double sampleRate)
        : type(selector), rate(sampleRate) {
        ButterworthSetup(type, f, bandwidth, sampleRate, c.data());
    }
    auto Step(double inputScale = 1.0) {
        xh = {};
        yh = {};
        return [this, inputScale](double x) {
            return ButterworthFilter(type, inputScale * x, c.data(), xh.data(), yh.data()) /
                   inputScale;
        };
    }
    // Tones within a few hertz of 0 Hz or of half the rate beat slowly against the sine and
    // cosine of the fit; the fit window covers at least one such beat.
    double GainAt(double hz, double inputScale = 1.0) {
        const double beatHz = std::min(hz, rate / 2.0 - hz);
        const int measure = std::max(8192, static_cast<int>(2.0 * rate / beatHz));
        return SteadySineGain(Step(inputScale), AngleOf(hz, rate), settle, measure);
    }
    double DcGain() { return SteadyDcGain(Step(), settle); }
    double NyquistGain() { return SteadyNyquistGain(Step(), settle); }

    // Generous settling: the slowest poles measured with it (20 Hz corners, 10 Hz wide bands)
    // have radius below 0.9995, so 60000 samples leave less than 1e-12 of the transient.
    int settle = 60000;

    int16_t type;
    double rate;
    std::array<double, 7> c{};
    std::array<double, 4> xh{}, yh{};
};

// Butterworth magnitude of the analogue prototype at normalised frequency omega.
double PrototypeGain(double omega) {
    return 1.0 / std::sqrt(1.0 + std::pow(omega, 4.0));
}

struct BandPassCase {
    double f;
    double bandwidth;
    double sampleRate;
};

class ButterworthBandPassSetup : public testing::TestWithParam<BandPassCase> {};

TEST_P(ButterworthBandPassSetup, BlockFollowsTheEdgesAndTangentRule) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    std::array<double, 6> c{};
    c[5] = 9.0;
    ButterworthSetup(kButterworthBandPass, f, bandwidth, sampleRate, c.data());
    const Edges e = EdgesFor(f, bandwidth, sampleRate);
    const double wB = (e.bw * kPi) / sampleRate;
    const double wC = (static_cast<double>(e.hi + e.lo) * kPi) / sampleRate;
    const double bigC = std::tan(wB);
    const double bigD = std::cos(wC) / std::cos(wB);
    const double a = (bigC * bigC + kSqrt2 * bigC) + 1.0;
    EXPECT_EQ(c[0], (bigC * bigC) / a);
    EXPECT_EQ(c[1], ((((-2.0 * kSqrt2) * bigC) * bigD) - 4.0 * bigD) / a);
    EXPECT_EQ(c[2], ((-2.0 * (bigC * bigC) + 4.0 * (bigD * bigD)) + 2.0) / a);
    EXPECT_EQ(c[3], ((((2.0 * kSqrt2) * bigC) * bigD) - 4.0 * bigD) / a);
    EXPECT_EQ(c[4], ((bigC * bigC - kSqrt2 * bigC) + 1.0) / a);
    EXPECT_EQ(c[5], 9.0) << "the band-pass block has five slots";
}

INSTANTIATE_TEST_SUITE_P(
    EdgeRules, ButterworthBandPassSetup,
    testing::Values(BandPassCase{1000.0, 100.0, 44100.0},     // lo 945, hi 1055
                    BandPassCase{30.0, 100.0, 44100.0},       // lo raised to 20, hi 85
                    BandPassCase{1000.0, 0.0, 44100.0},       // still 10 Hz wide
                    BandPassCase{21000.0, 3000.0, 44100.0},   // hi lowered to 22049
                    BandPassCase{10000.0, 30000.0, 44100.0}), // bw becomes 21050
    [](const testing::TestParamInfo<BandPassCase>& inInfo) {
        const BandPassCase& c = inInfo.param;
        return case_names::FromBand(c.f, c.bandwidth, c.sampleRate);
    });

TEST(ButterworthBandPass, EdgesForTheWorkedBand) {
    const Edges moved = EdgesFor(30.0, 100.0, 44100.0);
    EXPECT_EQ(moved.lo, 20.0f);
    EXPECT_EQ(moved.hi, 85.0f);
    EXPECT_EQ(moved.bw, 110.0);
    const Edges plain = EdgesFor(1000.0, 100.0, 44100.0);
    EXPECT_EQ(plain.lo, 945.0f);
    EXPECT_EQ(plain.hi, 1055.0f);
}

TEST(ButterworthBandPass, HalfPowerAtTheEdgesAndUnityNearTheCentre) {
    Family bandPass(kButterworthBandPass, 1000.0, 100.0, 44100.0);
    // Amplitude 0.5 keeps the start-up transient clear of the +-1 limit. The edges are exact
    // in the design; only transient and rounding (well below 1e-9) separate the fit.
    EXPECT_NEAR(bandPass.GainAt(945.0, 0.5), kHalfPower, 1e-9);
    EXPECT_NEAR(bandPass.GainAt(1055.0, 0.5), kHalfPower, 1e-9);
    EXPECT_NEAR(bandPass.GainAt(1000.0, 0.5), 1.0, 0.001);
    EXPECT_NEAR(bandPass.DcGain(), 0.0, 1e-12);
    EXPECT_NEAR(bandPass.NyquistGain(), 0.0, 1e-12);
}

TEST(ButterworthBandPass, OutputIsLimitedInsideTheRecursion) {
    std::array<double, 5> c{};
    ButterworthSetup(kButterworthBandPass, 1000.0, 100.0, 44100.0, c.data());
    std::array<double, 4> xh{}, yh{};
    bool reachedLimit = false;
    for (int n = 0; n < 20000; ++n) {
        const double y =
            ButterworthFilter(kButterworthBandPass, 4.0 * std::sin(AngleOf(1000.0, 44100.0) * n),
                              c.data(), xh.data(), yh.data());
        ASSERT_GE(y, -1.0);
        ASSERT_LE(y, 1.0);
        ASSERT_EQ(yh[0], y) << "the limited value is what is stored";
        reachedLimit = reachedLimit || std::fabs(y) == 1.0;
    }
    EXPECT_TRUE(reachedLimit);
}

TEST(ButterworthBandPass, ImpulseResponseFollowsTheFourPoleRecursion) {
    std::array<double, 5> c{};
    ButterworthSetup(kButterworthBandPass, 2000.0, 300.0, 44100.0, c.data());
    std::array<double, 4> xh{}, yh{};
    const auto response = ImpulseResponse(
        [&](double x) {
            return ButterworthFilter(kButterworthBandPass, x, c.data(), xh.data(), yh.data());
        },
        3);
    EXPECT_EQ(response[0], c[0]);
    EXPECT_EQ(response[1], -c[1] * c[0]);
    EXPECT_EQ(response[2], -2.0 * c[0] - c[1] * response[1] - c[2] * c[0]);
}

class ButterworthUnknownSelector : public testing::TestWithParam<int16_t> {};

TEST_P(ButterworthUnknownSelector, WritesNothingAndReturnsZero) {
    std::array<double, 7> c{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    const auto before = c;
    ButterworthSetup(GetParam(), 1000.0, 100.0, 44100.0, c.data());
    EXPECT_EQ(c, before);
    std::array<double, 4> xh{0.1, 0.2, 0.3, 0.4}, yh{0.5, 0.6, 0.7, 0.8};
    const auto xhBefore = xh;
    const auto yhBefore = yh;
    EXPECT_EQ(ButterworthFilter(GetParam(), 1.0, c.data(), xh.data(), yh.data()), 0.0);
    EXPECT_EQ(xh, xhBefore);
    EXPECT_EQ(yh, yhBefore);
}

INSTANTIATE_TEST_SUITE_P(OutsideTheFamily, ButterworthUnknownSelector,
                         testing::Values<int16_t>(0, 5, -1, 300),
                         [](const testing::TestParamInfo<int16_t>& inInfo) {
                             return "selector_" + case_names::FromNumber(inInfo.param);
                         });

// Band-reject: s = tan(wB) (1 - z^-2) / (1 - 2D z^-1 + z^-2) on the unit circle gives the
// prototype frequency tan(wB) sin(w) / (cos(w) - D), with wB and D from the edges used.
double BandRejectPrediction(const Edges& e, double hz, double sampleRate) {
    const double lo = static_cast<double>(e.lo);
    const double hi = std::max(static_cast<double>(e.hi), lo + 1.0);
    const double wB = kPi * (hi - lo) / sampleRate;
    const double d = std::cos(kPi * (hi + lo) / sampleRate) / std::cos(wB);
    const double w = AngleOf(hz, sampleRate);
    return PrototypeGain(std::tan(wB) * std::sin(w) / (std::cos(w) - d));
}

TEST(ButterworthBandReject, RejectsTheBandAndPassesTheRest) {
    Family reject(kButterworthBandReject, 1000.0, 100.0, 44100.0);
    EXPECT_NEAR(reject.DcGain(), 1.0, 1e-9);
    EXPECT_NEAR(reject.NyquistGain(), 1.0, 1e-9);
    EXPECT_NEAR(reject.GainAt(945.0), kHalfPower, 1e-9);
    EXPECT_NEAR(reject.GainAt(1055.0), kHalfPower, 1e-9);
    EXPECT_LT(reject.GainAt(1000.0), 0.01);
    const Edges e = EdgesFor(1000.0, 100.0, 44100.0);
    for (double hz : {100.0, 500.0, 900.0, 970.0, 1030.0, 1100.0, 2000.0, 15000.0})
        EXPECT_NEAR(reject.GainAt(hz), BandRejectPrediction(e, hz, 44100.0), 1e-9) << hz;
}

TEST(ButterworthBandReject, NumeratorIsADoubleZeroAtTheNotch) {
    std::array<double, 7> c{};
    ButterworthSetup(kButterworthBandReject, 3000.0, 400.0, 48000.0, c.data());
    const Edges e = EdgesFor(3000.0, 400.0, 48000.0);
    const double lo = static_cast<double>(e.lo), hi = static_cast<double>(e.hi);
    const double d = std::cos(kPi * (hi + lo) / 48000.0) / std::cos(kPi * (hi - lo) / 48000.0);
    // c0 (1 - 2D z^-1 + z^-2)^2 = c0 (1 - 4D z^-1 + (4D^2 + 2) z^-2 - 4D z^-3 + z^-4).
    EXPECT_NEAR(c[5], 4.0 * d * c[0], 1e-15);
    EXPECT_NEAR(c[6], (4.0 * d * d + 2.0) * c[0], 1e-15);
}

TEST(ButterworthBandReject, BandWhollyBelowTwentyHertzBecomesTwentyToTwentyOne) {
    Family reject(kButterworthBandReject, 5.0, 0.0, 44100.0);
    // A 1 Hz band has poles within 1e-4 of the unit circle: 500000 samples settle them.
    reject.settle = 500000;
    EXPECT_TRUE(PolesInsideUnitCircle({1.0, -reject.c[1], reject.c[2], reject.c[3], reject.c[4]}));
    // Four poles within 3e-3 of z = 1 make the direct form's response sensitive to coefficient
    // rounding: the edges land within about 0.5% of half power.
    EXPECT_NEAR(reject.GainAt(20.0), kHalfPower, 0.01);
    EXPECT_NEAR(reject.GainAt(21.0), kHalfPower, 0.01);
    EXPECT_LT(reject.GainAt(20.5), 0.01);
    EXPECT_NEAR(reject.GainAt(1000.0), 1.0, 1e-6);
}

// High-pass and low-pass: corner at lo, the bilinear image of the prototype.
TEST(ButterworthHighAndLowPass, GainsFollowTheBilinearPrototype) {
    constexpr double rate = 44100.0;
    Family high(kButterworthHighPass, 1005.0, 0.0, rate); // corner lo = 1000
    Family low(kButterworthLowPass, 1005.0, 0.0, rate);
    const double corner = std::tan(kPi * 1000.0 / rate);
    EXPECT_NEAR(high.GainAt(1000.0), kHalfPower, 1e-9);
    EXPECT_NEAR(low.GainAt(1000.0), kHalfPower, 1e-9);
    EXPECT_NEAR(high.DcGain(), 0.0, 1e-12);
    EXPECT_NEAR(high.NyquistGain(), 1.0, 1e-9);
    EXPECT_NEAR(low.DcGain(), 1.0, 1e-9);
    EXPECT_NEAR(low.NyquistGain(), 0.0, 1e-12);
    for (double hz : {50.0, 300.0, 700.0, 1500.0, 5000.0, 18000.0}) {
        const double warped = std::tan(AngleOf(hz, rate) / 2.0);
        EXPECT_NEAR(high.GainAt(hz), PrototypeGain(corner / warped), 1e-9) << hz;
        EXPECT_NEAR(low.GainAt(hz), PrototypeGain(warped / corner), 1e-9) << hz;
    }
}

TEST(ButterworthHighAndLowPass, FeedbackSlotsCarryTheGain) {
    std::array<double, 3> c{};
    ButterworthSetup(kButterworthLowPass, 505.0, 0.0, 44100.0, c.data());
    const double bigC = 1.0 / std::tan(kPi * 500.0 / 44100.0);
    const double a0 = 1.0 / ((1.0 + kSqrt2 * bigC) + bigC * bigC);
    EXPECT_EQ(c[0], a0);
    EXPECT_EQ(c[1], (2.0 * (1.0 - bigC * bigC)) * a0);
    EXPECT_EQ(c[2], ((1.0 - kSqrt2 * bigC) + bigC * bigC) * a0);
}

// Corners from 20 Hz to just under half the rate, roughly a third of an octave apart.
std::vector<double> SweepCorners(double sampleRate) {
    std::vector<double> corners;
    for (double hz = 20.0; hz < sampleRate / 2.0 - 6.0; hz *= 1.26)
        corners.push_back(hz);
    corners.push_back(sampleRate / 2.0 - 5.5); // f = half the rate - 0.5 Hz, bandwidth 0
    return corners;
}

class ButterworthSweep : public testing::TestWithParam<double> {};

TEST_P(ButterworthSweep, HighAndLowPassAreStableWithHalfPowerAtEveryCorner) {
    const double rate = GetParam();
    for (double corner : SweepCorners(rate)) {
        const double f = corner + 5.0; // bandwidth 0 makes the band 10 Hz: lo = f - 5
        Family high(kButterworthHighPass, f, 0.0, rate);
        Family low(kButterworthLowPass, f, 0.0, rate);
        ASSERT_TRUE(PolesInsideUnitCircle({1.0, -high.c[1], high.c[2]})) << corner;
        ASSERT_TRUE(PolesInsideUnitCircle({1.0, low.c[1], low.c[2]})) << corner;
        EXPECT_LT(ImpulseTailRatio(high.Step(), 250000, 300000), 1e-9) << corner;
        EXPECT_LT(ImpulseTailRatio(low.Step(), 250000, 300000), 1e-9) << corner;
        // Poles as close as radius 0.9985 leave < 1e-13 of the transient after settling;
        // summation over the fit window and the huge C near the ends add up to ~1e-8.
        EXPECT_NEAR(high.GainAt(corner), kHalfPower, 1e-7) << corner;
        EXPECT_NEAR(low.GainAt(corner), kHalfPower, 1e-7) << corner;
        EXPECT_NEAR(high.NyquistGain(), 1.0, 1e-7) << corner;
        EXPECT_NEAR(low.DcGain(), 1.0, 1e-7) << corner;
    }
}

TEST_P(ButterworthSweep, BandRejectIsStableWithHalfPowerAtItsEdges) {
    const double rate = GetParam();
    for (double bandwidth : {0.0, 100.0, 1000.0}) {
        for (double f : SweepCorners(rate)) {
            Family reject(kButterworthBandReject, f, bandwidth, rate);
            ASSERT_TRUE(
                PolesInsideUnitCircle({1.0, -reject.c[1], reject.c[2], reject.c[3], reject.c[4]}))
                << f << " Hz, " << bandwidth << " Hz wide";
            const Edges e = EdgesFor(f, bandwidth, rate);
            const double lo = static_cast<double>(e.lo);
            const double hi = std::max(static_cast<double>(e.hi), lo + 1.0);
            // Poles within 0.9997 of the unit circle die away within 300000 samples.
            EXPECT_LT(ImpulseTailRatio(reject.Step(), 250000, 300000), 1e-9) << f;
            // Bands within a few hundred hertz of 0 Hz or of half the rate put four poles close
            // together near z = 1 or z = -1, where the direct form's coefficient and recursion
            // rounding move the response: by up to 4e-4 for a 5 Hz band at 20 Hz, 2e-3 for a
            // 60 Hz band and 3% for a 4.5 Hz band 1 Hz below half the rate (as measured).
            // Elsewhere the agreement is better than 1e-6.
            const bool nearAnEnd = lo < 300.0 || hi > rate / 2.0 - 300.0;
            const double tolerance = nearAnEnd ? 0.05 : 1e-6;
            EXPECT_NEAR(reject.GainAt(lo), kHalfPower, tolerance) << f << ", " << bandwidth;
            EXPECT_NEAR(reject.GainAt(hi), kHalfPower, tolerance) << f << ", " << bandwidth;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, ButterworthSweep, testing::Values(44100.0, 48000.0),
                         [](const testing::TestParamInfo<double>& inInfo) {
                             return case_names::FromHertz(inInfo.param);
                         });

} // namespace
