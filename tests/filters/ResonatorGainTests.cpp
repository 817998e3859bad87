// Constant-gain and Goertzel resonators.
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace filter_test;

namespace {

constexpr double kRate = 44100.0;

struct ConstantGainCase {
    double f;
    double r;
};

class ConstantGainTuning : public testing::TestWithParam<ConstantGainCase> {};

TEST_P(ConstantGainTuning, GainAtTheTunedFrequencyIsOneOverOneMinusR) {
    const auto [f, r] = GetParam();
    std::array<double, 3> c{};
    ConstantGainSetup(f, r, kRate, c.data());
    auto gainAt = [&](double w) {
        std::array<double, 2> xh{}, yh{};
        return SteadySineGain(
            [&](double x) { return ConstantGainFilter(x, c.data(), xh.data(), yh.data()); }, w,
            SettleSamples(r));
    };
    // At the pole angle the numerator cancels one pole factor exactly: only the transient
    // (< 1e-13) and rounding remain.
    const double poleAngle = std::acos(c[1] / (2.0 * r));
    EXPECT_NEAR(gainAt(poleAngle), 1.0 / (1.0 - r), 1e-9 / (1.0 - r));
    // cos(w) rounded to float moves the pole by up to 3e-8 / sin(w) rad (2e-6 rad at 100 Hz);
    // the gain changes by that over |1 - r e^(-2jw)| (>= 0.03 here), below 1e-4 relative.
    EXPECT_NEAR(gainAt(AngleOf(f, kRate)), 1.0 / (1.0 - r), 1e-4 / (1.0 - r));
}

INSTANTIATE_TEST_SUITE_P(
    FrequenciesAndRadii, ConstantGainTuning,
    testing::Values(ConstantGainCase{100.0, 0.9}, ConstantGainCase{1000.0, 0.9},
                    ConstantGainCase{10000.0, 0.9}, ConstantGainCase{100.0, 0.99},
                    ConstantGainCase{1000.0, 0.99}, ConstantGainCase{10000.0, 0.99},
                    ConstantGainCase{1000.0, 0.999}),
    [](const testing::TestParamInfo<ConstantGainCase>& inInfo) {
        return case_names::FromHertz(inInfo.param.f) + "_radius" +
               case_names::FromNumber(inInfo.param.r);
    });

TEST(ConstantGainSetup, BlockHoldsRadiusSinglePrecisionCosineAndSquare) {
    std::array<double, 4> c{5.0, 5.0, 5.0, 5.0};
    ConstantGainSetup(440.0, 0.9999, kRate, c.data());
    const float w = static_cast<float>((6.28318530717959 * 440.0) / kRate);
    EXPECT_EQ(c[0], 0.9999);
    EXPECT_EQ(c[1], (2.0 * 0.9999) * static_cast<double>(cosf(w)));
    EXPECT_EQ(c[2], 0.9999 * 0.9999);
    EXPECT_EQ(c[3], 5.0);
}

TEST(ConstantGainFilter, ImpulseResponseStartsOneC1ThenC1SquaredMinusRMinusRSquared) {
    std::array<double, 3> c{};
    ConstantGainSetup(2500.0, 0.95, kRate, c.data());
    std::array<double, 2> xh{}, yh{};
    const auto response = ImpulseResponse(
        [&](double x) { return ConstantGainFilter(x, c.data(), xh.data(), yh.data()); }, 3);
    EXPECT_EQ(response[0], 1.0);
    EXPECT_EQ(response[1], c[1]);
    EXPECT_EQ(response[2], ((0.0 - c[0] * 1.0) + c[1] * c[1]) - c[2] * 1.0);
}

TEST(ConstantGainFilter, ZeroRadiusPassesTheInput) {
    std::array<double, 3> c{};
    ConstantGainSetup(1000.0, 0.0, kRate, c.data());
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
    std::array<double, 2> xh{}, yh{};
    for (double x : {1.0, -2.5, 0.125, 7.0})
        EXPECT_EQ(ConstantGainFilter(x, c.data(), xh.data(), yh.data()), x);
}

TEST(GoertzelSetup, AngleIsFormedInSinglePrecision) {
    std::array<double, 3> c{};
    GoertzelSetup(1000.0, 0.9, kRate, c.data());
    const float ratio = static_cast<float>(1000.0 / kRate);
    const float w = static_cast<float>(6.28318530717959 * static_cast<double>(ratio));
    EXPECT_EQ(c[0], 0.9);
    EXPECT_EQ(c[1], static_cast<double>(2.0f * cosf(w)));
    EXPECT_EQ(c[2], static_cast<double>(cosf(w)));
    EXPECT_EQ(c[1], 2.0 * c[2]);
}

TEST(GoertzelFilter, ImpulseRingsAtConstantAmplitude) {
    constexpr double gain = 0.9;
    std::array<double, 3> c{};
    GoertzelSetup(1000.0, gain, kRate, c.data());
    std::array<double, 2> state{};
    const auto response =
        ImpulseResponse([&](double x) { return GoertzelFilter(x, c.data(), state.data()); }, 20000);
    EXPECT_EQ(response[0], gain);
    EXPECT_EQ(response[1], gain * c[2]);
    const double tunedAngle = std::acos(c[2]);
    for (size_t n = 0; n < response.size(); ++n) {
        // The recursion gathers rounding error roughly linearly in n (about n * 1e-16).
        ASSERT_NEAR(response[n], gain * std::cos(tunedAngle * static_cast<double>(n)), 1e-10)
            << "n = " << n;
    }
}

TEST(GoertzelFilter, KeepsRingingAfterTheInputStops) {
    std::array<double, 3> c{};
    GoertzelSetup(440.0, 1.0, kRate, c.data());
    std::array<double, 2> state{};
    for (int n = 0; n < 100; ++n)
        GoertzelFilter(std::sin(0.1 * n), c.data(), state.data());
    // Peak magnitude over successive one-second windows of silence input stays the same.
    auto windowPeak = [&] {
        double peak = 0.0;
        for (int n = 0; n < static_cast<int>(kRate); ++n)
            peak = std::max(peak, std::fabs(GoertzelFilter(0.0, c.data(), state.data())));
        return peak;
    };
    const double first = windowPeak();
    EXPECT_GT(first, 0.1);
    for (int second = 0; second < 4; ++second)
        // Over a second of samples the sampled crest misses the true one by < 1e-7 relative.
        EXPECT_NEAR(windowPeak(), first, 1e-6 * first) << "undamped: no decay";
}

TEST(GoertzelFilter, TunedSineGrowsLinearlyAndOtherSinesStayBounded) {
    std::array<double, 3> c{};
    GoertzelSetup(1000.0, 1.0, kRate, c.data());
    const double tuned = std::acos(c[2]);
    auto peakOver = [&](double w, int count) {
        std::array<double, 2> state{};
        double peak = 0.0;
        for (int n = 0; n < count; ++n)
            peak =
                std::max(peak, std::fabs(GoertzelFilter(std::sin(w * n), c.data(), state.data())));
        return peak;
    };
    // On resonance the envelope grows as n/2: doubling the run doubles the peak.
    const double shortRun = peakOver(tuned, 20000);
    const double longRun = peakOver(tuned, 40000);
    EXPECT_NEAR(longRun / shortRun, 2.0, 0.01);
    EXPECT_GT(shortRun, 5000.0);
    // Off resonance the response beats with a bounded envelope.
    const double offShort = peakOver(AngleOf(1100.0, kRate), 20000);
    const double offLong = peakOver(AngleOf(1100.0, kRate), 80000);
    EXPECT_LT(offLong, 100.0); // about 37 forced plus the free ringing; on resonance it passes 5000
    EXPECT_NEAR(offLong, offShort, 0.05 * offShort);
}

TEST(GoertzelFilter, ZeroGainStaysSilent) {
    std::array<double, 3> c{};
    GoertzelSetup(1000.0, 0.0, kRate, c.data());
    std::array<double, 2> state{};
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(GoertzelFilter(std::sin(0.2 * n), c.data(), state.data()), 0.0);
}

} // namespace
