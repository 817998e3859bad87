/*
 * Checks a resonator scaled to keep the power of white noise, and a second setup that takes a
 * quality factor and works in single precision. The fixture designs one filter per test into
 * block, which holds coefficients and output history together, so running the filter changes the
 * block. Tests confirm the scaling by formula, by impulse energy and with simulated noise. The
 * last two tests cover the single-precision setup and tie it to the first design.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace filter_test;

namespace {

struct ResonCase {
    double f;
    double bandwidth;
    double sampleRate;
};

class ResonDesign : public testing::TestWithParam<ResonCase> {
protected:
    void SetUp() override {
        const auto [f, bandwidth, sampleRate] = GetParam();
        // The block comes before the sample rate here, unlike in DEVidResonSetup.
        ResonSetup(f, bandwidth, block.data(), sampleRate);
    }
    // Slots 3 and 4 hold junk before the setup: it must clear them.
    std::array<double, 6> block{9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
};

TEST_P(ResonDesign, SetupComputesTheNoiseNormalisedBlockAndClearsHistory) {
    const auto [f, bandwidth, sampleRate] = GetParam();
    const double r = std::exp((-6.28318530717959 * bandwidth) / sampleRate);
    // b1 is stored with the sign that is added in the recursion, whereas DEVidResonSetup stores
    // the negated value and its filter subtracts it.
    const double b1 = ((4.0 * r) / (1.0 + r)) * std::cos((6.28318530717959 * f) / sampleRate);
    // An impulse response with unit input gain has energy (1 + r) / ((1 - r) * ((1 + r)^2 -
    // b1^2)). This gain is the square root of the inverse, which brings the energy to 1.
    EXPECT_EQ(block[0], std::sqrt(((1.0 - r) / (1.0 + r)) * ((1.0 + r) * (1.0 + r) - b1 * b1)));
    EXPECT_EQ(block[1], b1);
    EXPECT_EQ(block[2], r);
    EXPECT_EQ(block[3], 0.0);
    EXPECT_EQ(block[4], 0.0);
    EXPECT_EQ(block[5], 9.0) << "the block has five slots";
}

TEST_P(ResonDesign, ImpulseResponseAddsB1AndSubtractsR) {
    const double a0 = block[0], b1 = block[1], b2 = block[2];
    // The run relies on the history slots cleared by the setup and leaves its own outputs in them,
    // so a second run on this block would not start from rest.
    const auto response = ImpulseResponse([&](double x) { return Reson(x, block.data()); }, 3);
    EXPECT_EQ(response[0], a0);
    EXPECT_EQ(response[1], b1 * a0);
    EXPECT_EQ(response[2], b1 * response[1] - b2 * a0);
}

TEST_P(ResonDesign, ImpulseEnergyIsOne) {
    // Noise power gain = sum of the squared impulse response; the rule makes it exactly 1.
    double energy = 0.0;
    // For the 200 Hz band at 44100 Hz, SettleSamples gives about 2100, so about 4200 squared
    // outputs are summed.
    const int count = 2 * SettleSamples(std::sqrt(block[2]));
    for (int n = 0; n < count; ++n) {
        const double y = Reson(n == 0 ? 1.0 : 0.0, block.data());
        energy += y * y;
    }
    // The tail left after `count` samples is below 1e-26; the rest is summation rounding.
    EXPECT_NEAR(energy, 1.0, 1e-9);
}

TEST_P(ResonDesign, WhiteNoiseKeepsItsMeanPower) {
    // The seed fixes the generator's sequence, but the standard leaves the method of
    // normal_distribution to the library, so the noise can differ between platforms and the
    // tolerance has to cover that.
    std::mt19937 generator(20240611u);
    std::normal_distribution<double> noise(0.0, 1.0);
    constexpr int kCount = 1 << 21;
    double inputPower = 0.0;
    double outputPower = 0.0;
    for (int n = 0; n < kCount; ++n) {
        const double x = noise(generator);
        const double y = Reson(x, block.data());
        // Dividing by the measured input power, not the nominal 1, removes the chance deviation of
        // this particular noise run.
        inputPower += x * x;
        outputPower += y * y;
    }
    // Filtered to a band B Hz wide, the output gives about 2^21 * B / sampleRate independent
    // power readings: for B >= 200 Hz at most ~1% standard error, so 5% is about five sigma.
    EXPECT_NEAR(outputPower / inputPower, 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(CentresAndBands, ResonDesign,
                         testing::Values(ResonCase{1000.0, 200.0, 44100.0},
                                         ResonCase{200.0, 300.0, 44100.0},
                                         ResonCase{5000.0, 500.0, 48000.0},
                                         ResonCase{15000.0, 1000.0, 44100.0},
                                         ResonCase{3000.0, 2000.0, 22050.0}),
                         [](const testing::TestParamInfo<ResonCase>& inInfo) {
                             const ResonCase& c = inInfo.param;
                             return case_names::FromBand(c.f, c.bandwidth, c.sampleRate);
                         });

TEST(MarrowSetup, RadiusIsTheSinglePrecisionExponential) {
    std::array<double, 3> block{9.0, 9.0, 9.0};
    MarrowSetup(1000.0, 10.0, 44100.0, block.data());
    const double w = 6.283185307179586 / 44100.0;
    // The bandwidth is f / q = 1000 / 10 = 100 Hz. The product is formed in double and narrowed
    // before expf; narrowing earlier could change the last bits and break the exact comparison.
    const float radius = expf(static_cast<float>(100.0 * (-w)));
    EXPECT_EQ(block[1], static_cast<double>(radius));
    EXPECT_NEAR(block[1], 0.98585, 5e-6);
    const double c = static_cast<double>(cosf(static_cast<float>(1000.0 * w)));
    EXPECT_EQ(block[0], ((c * block[1]) * 4.0) / (1.0 + block[1]));
    EXPECT_EQ(block[2], 9.0) << "only two slots are written";
}

TEST(MarrowSetup, MatchesResonFeedbackUpToSinglePrecision) {
    for (const auto& [f, q] : {std::pair{1000.0, 10.0}, {250.0, 2.0}, {8000.0, 40.0}}) {
        std::array<double, 2> marrow{};
        std::array<double, 5> reson{};
        MarrowSetup(f, q, 44100.0, marrow.data());
        // Passing f / q as the bandwidth makes the designs equivalent: 100, 125 and 200 Hz for the
        // three pairs. The slots are offset by one because the Reson block begins with its input
        // gain, which MarrowSetup does not write.
        ResonSetup(f, f / q, reson.data(), 44100.0);
        // float exp and cos carry a relative error of about 6e-8.
        EXPECT_NEAR(marrow[0], reson[1], 2e-7) << f;
        EXPECT_NEAR(marrow[1], reson[2], 2e-7) << f;
    }
}

} // namespace
