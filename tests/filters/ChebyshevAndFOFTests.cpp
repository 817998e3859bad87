/*
 * Checks two resonant filters against formulas and difference equations recomputed in the tests.
 * Each setup function fills a coefficient block that the matching per-sample function then reads,
 * while the caller owns the small history arrays that carry state between samples. So setup must
 * come before filtering, and a measurement that should start from silence needs zeroed histories.
 * Exact comparisons repeat the arithmetic in a fixed grouping, and tolerances appear where
 * rounding, settling or sampling of the waveform intervenes.
 */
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

// The exact comparisons hold because tanf and cosf are evaluated on float arguments and widened to
// double afterwards. Computing these two values in double would change their low digits and fail
// the equalities. Here bigC is about 140.4, so c[4] is about 138.4 / 142.3 = 0.972.
TEST(ChebyshevSetup, BlockFollowsThePrototypeConstantInSinglePrecision) {
    std::array<double, 7> c{};
    // A marker one slot past the block: it must still be 9 after setup, which shows that the
    // seventh slot was not written.
    c[6] = 9.0;
    ChebyshevSetup(0, 0.0, 1000.0, 10.0, 44100.0, c.data());
    const float t = tanf(static_cast<float>((3.141592653589793 * 100.0) / 44100.0));
    const double bigC = static_cast<double>(1.0f / t);
    const double bigD =
        static_cast<double>(2.0f * cosf(static_cast<float>((6.28318530717959 * 1000.0) / 44100.0)));
    const double k = 1.965267;
    EXPECT_EQ(c[0], k / (k + bigC));
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], -c[0]);
    EXPECT_EQ(c[3], ((-bigC) * bigD) / (k + bigC));
    EXPECT_EQ(c[4], (bigC - k) / (k + bigC));
    EXPECT_EQ(c[5], bigD);
    EXPECT_EQ(c[6], 9.0) << "the block has six slots";
}

// The two calls differ in their first two arguments only, so bitwise equal blocks mean that
// neither value enters the coefficients.
TEST(ChebyshevSetup, IgnoresItsReservedArguments) {
    std::array<double, 6> first{}, second{};
    ChebyshevSetup(0, 0.0, 700.0, 4.0, 48000.0, first.data());
    ChebyshevSetup(-12345, 987.5, 700.0, 4.0, 48000.0, second.data());
    EXPECT_EQ(first, second);
}

TEST(Chebyshev, ScalesTheUnitPeakByTwiceTheCosine) {
    std::array<double, 6> c{};
    ChebyshevSetup(0, 0.0, 1000.0, 10.0, 44100.0, c.data());
    std::array<double, 2> xh{}, yh{};
    auto step = [&](double x) {
        const double y = Chebyshev(x, c.data(), xh.data(), yh.data());
        EXPECT_EQ(y, yh[0] * c[5]) << "the history keeps the unscaled value";
        return y;
    };
    // c[4] is the product of the conjugate pole pair, so its square root is the pole radius, here
    // about 0.986. The settling time is derived from that radius, because a pole nearer to the
    // unit circle rings longer.
    const int settle = SettleSamples(std::sqrt(c[4]));
    // Unscaled peak gain 1 sits at cos(w) = D/2 (D rounded to float): at the peak the gain is
    // flat, so the float rounding shows only to second order.
    const double gain = SteadySineGain(step, AngleOf(1000.0, 44100.0), settle);
    EXPECT_NEAR(gain, c[5], 1e-6);
    EXPECT_NEAR(gain, 2.0 * std::cos(AngleOf(1000.0, 44100.0)), 1e-6);
    EXPECT_NEAR(gain, 1.98, 0.001);
}

TEST(Chebyshev, HalfPowerWidthIsAboutThePrototypeTimesTheBandwidth) {
    std::array<double, 6> c{};
    ChebyshevSetup(0, 0.0, 1000.0, 10.0, 44100.0, c.data());
    const int settle = SettleSamples(std::sqrt(c[4]));
    // Dividing by c[5] takes the output scaling back out, so the result can be compared with a
    // peak of 1. The histories are local to each call, which keeps the ringing of one probe
    // frequency out of the next measurement.
    auto unscaledGainAt = [&](double hz) {
        std::array<double, 2> xh{}, yh{};
        return SteadySineGain(
                   [&](double x) { return Chebyshev(x, c.data(), xh.data(), yh.data()); },
                   AngleOf(hz, 44100.0), settle) /
               c[5];
    };
    // Half of 196.5 Hz is about 98.3 Hz, which puts the probes near 901.7 Hz and 1098.3 Hz.
    const double halfWidth = 1.965267 * 100.0 / 2.0;
    // "About": the band edges lie geometrically, not arithmetically, around f.
    EXPECT_NEAR(unscaledGainAt(1000.0 - halfWidth), std::sqrt(0.5), 0.02);
    EXPECT_NEAR(unscaledGainAt(1000.0 + halfWidth), std::sqrt(0.5), 0.02);
}

// One FOF section, recomputed here from its difference equation.
std::vector<double> SectionImpulse(double r, double c, int count) {
    std::vector<double> g(static_cast<size_t>(count)), h(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        const double g1 = n >= 1 ? g[n - 1] : 0.0;
        const double g2 = n >= 2 ? g[n - 2] : 0.0;
        // A two-pole resonator: with c = cos(w) the poles lie at radius r and angles +w and -w, so
        // the response rings at w and shrinks by r per sample. Terms before n = 0 count as zero.
        g[n] = x + 2.0 * r * c * g1 - r * r * g2;
        h[n] = g[n] - g2; // the zero pair (1 - z^-2)
    }
    return h;
}

struct FormantCase {
    double f;
    double decay;
    double sampleRate;
};

class FOFFormant : public testing::TestWithParam<FormantCase> {
protected:
    void SetUp() override {
        const auto [f, decay, sampleRate] = GetParam();
        FOFFilterSetup(f, decay, sampleRate, c.data());
    }
    // The states start at zero in each call, so repeated impulses are independent of each other.
    std::vector<double> Impulse(int count) {
        std::array<double, 2> a{}, b{};
        return ImpulseResponse([&](double x) { return FOFFilter(x, c.data(), a.data(), b.data()); },
                               count);
    }
    std::array<double, 3> c{};
};

// s lies between -4 and -2, so both exponents are negative and both radii are below 1 for a
// positive decay. Dividing k by 4 multiplies the exponent by 4, hence c[1] = c[0]^4. For 500 Hz,
// decay 100 and 44100 Hz, k is 0.05, c[0] about 0.99695 and c[1] about 0.98784.
TEST_P(FOFFormant, SetupGivesASecondSectionFourTimesAsFast) {
    const auto [f, decay, sampleRate] = GetParam();
    const double k = 5.0 / decay;
    const double w = (6.28318530717959 * f) / sampleRate;
    const double s = std::sin(w) - 3.0;
    EXPECT_EQ(c[0], std::pow(10.0, s / (k * sampleRate)));
    EXPECT_EQ(c[1], std::pow(10.0, s / ((k / 4.0) * sampleRate)));
    EXPECT_EQ(c[2], std::cos(w));
    EXPECT_LT(c[1], c[0]);
    EXPECT_NEAR(c[1], std::pow(c[0], 4.0), 1e-12);
}

// Both sections answer the impulse with 1 at n = 0, so their difference starts at exactly 0. At n
// = 1 each contributes 2 * radius * cosine, and that grouping is compared exactly before the
// factored form is compared with a tolerance.
TEST_P(FOFFormant, ImpulseIsTheDifferenceOfTheTwoSections) {
    const auto response = Impulse(4000);
    EXPECT_EQ(response[0], 0.0);
    EXPECT_EQ(response[1], (2.0 * c[0]) * c[2] - (2.0 * c[1]) * c[2]);
    EXPECT_NEAR(response[1], 2.0 * c[2] * (c[0] - c[1]), 1e-15);
    const auto first = SectionImpulse(c[0], c[2], 4000);
    const auto second = SectionImpulse(c[1], c[2], 4000);
    for (size_t n = 0; n < response.size(); ++n) {
        // Same arithmetic in another grouping: rounding differences stay near 1e-15.
        ASSERT_NEAR(response[n], first[n] - second[n], 1e-12) << "n = " << n;
    }
}

// With radii r and r^4 the envelope goes roughly as r^n - r^(4n), which peaks where r^(3n) = 1/4.
// For the 500 Hz case that is near sample 151, in window 3 of 45 samples each.
TEST_P(FOFFormant, EnvelopeRisesThenDecays) {
    const auto [f, decay, sampleRate] = GetParam();
    const auto response = Impulse(static_cast<int>(sampleRate));
    // Envelope: the peak magnitude over windows half a formant period long. Sampled crests
    // miss the true one by up to 1 - cos(w/2) (1.3% at 2.5 kHz and 48 kHz): hence the 3% slack.
    const size_t window = static_cast<size_t>(std::ceil(sampleRate / (2.0 * f)));
    std::vector<double> envelope;
    // A window that would run past the end is dropped, since a partial one could miss its crest
    // and read too low.
    for (size_t start = 0; start + window <= response.size(); start += window) {
        double peak = 0.0;
        for (size_t n = start; n < start + window; ++n)
            peak = std::max(peak, std::fabs(response[n]));
        envelope.push_back(peak);
    }
    const auto top = std::max_element(envelope.begin(), envelope.end());
    const size_t topWindow = static_cast<size_t>(top - envelope.begin());
    ASSERT_GE(topWindow, 2u) << "the envelope starts from zero and rises";
    EXPECT_LT(envelope[0], 0.8 * *top);
    for (size_t i = 1; i <= topWindow; ++i)
        EXPECT_GE(envelope[i], envelope[i - 1] * 0.97) << "rising, window " << i;
    for (size_t i = topWindow + 1; i < envelope.size(); ++i)
        EXPECT_LE(envelope[i], envelope[i - 1] * 1.03) << "decaying, window " << i;
    EXPECT_LT(envelope.back(), 1e-3 * *top);
}

INSTANTIATE_TEST_SUITE_P(Formants, FOFFormant,
                         testing::Values(FormantCase{500.0, 100.0, 44100.0},
                                         FormantCase{1000.0, 50.0, 44100.0},
                                         FormantCase{2500.0, 200.0, 48000.0}),
                         [](const testing::TestParamInfo<FormantCase>& inInfo) {
                             const FormantCase& c = inInfo.param;
                             return case_names::FromHertz(c.f) + "_decay" +
                                    case_names::FromNumber(c.decay) + "_at_" +
                                    case_names::FromHertz(c.sampleRate);
                         });

// Starting from unequal, non-zero states exposes a swapped slot or section. Slot 0 holds the
// latest resonator output and slot 1 the one before. The output subtracts the old slot 1, so the
// expected values are worked out before the call shifts the states.
TEST(FOFFilter, StatesHoldEachSectionsResonatorOutput) {
    std::array<double, 3> c{};
    FOFFilterSetup(800.0, 80.0, 44100.0, c.data());
    std::array<double, 2> a{0.3, -0.2}, b{0.1, 0.4};
    const double x = 0.75;
    const double y1 = (x + ((2.0 * c[0]) * c[2]) * a[0]) - (c[0] * c[0]) * a[1];
    const double y2 = (x + ((2.0 * c[1]) * c[2]) * b[0]) - (c[1] * c[1]) * b[1];
    const double out = (y1 - a[1]) - (y2 - b[1]);
    const std::array<double, 2> aBefore = a, bBefore = b;
    EXPECT_EQ(FOFFilter(x, c.data(), a.data(), b.data()), out);
    EXPECT_EQ(a[0], y1);
    EXPECT_EQ(a[1], aBefore[0]);
    EXPECT_EQ(b[0], y2);
    EXPECT_EQ(b[1], bBefore[0]);
}

// Identical radii and states make both sections compute the same numbers at each step, so the
// difference is exactly zero and needs no tolerance.
TEST(FOFFilter, EqualRadiiAndEqualStatesCancel) {
    const std::array<double, 3> c{0.99, 0.99, 0.5};
    std::array<double, 2> a{0.25, -0.5}, b{0.25, -0.5};
    for (int n = 0; n < 500; ++n)
        ASSERT_EQ(FOFFilter(std::sin(0.3 * n), c.data(), a.data(), b.data()), 0.0);
}

TEST(FOFFilterSetup, CosineSlotDoesNotDependOnDecay) {
    std::array<double, 3> slow{}, fast{};
    FOFFilterSetup(1200.0, 10.0, 44100.0, slow.data());
    FOFFilterSetup(1200.0, 400.0, 44100.0, fast.data());
    EXPECT_EQ(slow[2], fast[2]);
    // A larger decay argument gives a smaller k and so a smaller radius: about 0.99971 for 10 and
    // 0.98825 for 400.
    EXPECT_GT(slow[0], fast[0]);
}

} // namespace
