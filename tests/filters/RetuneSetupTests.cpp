// The setups for many filters at once against the single setups they stand for, and against
// each other across instruction sets.
#include "DigitalFilters.h"
#include "RetuneSetupLoops.h"
#include "RetuneSetups.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using ManySetup =
    std::function<void(std::size_t, const double*, const double*, double, double* const*)>;
using SingleSetup = std::function<void(double, double, double, double*)>;

struct SetupCase {
    const char* name;
    ManySetup many;
    SingleSetup single;
    std::size_t slots;    // coefficients the design writes
    double relativeLimit; // of a coefficient's difference, see below
    bool bandPassShape;   // [1] is +0 and [2] is -[0], bit for bit
    // Bandwidths (or q) outside the design's polynomial ranges at 1 kHz and 44.1 kHz; the
    // designs that take none have none. 3 kHz lies just past the short series' ranges for the
    // band's own angles (2 pi B / rate 0.43, pi B / rate 0.21), far beyond a 100-cent band.
    std::vector<double> outsideWidths;
};

// Tolerances, of a coefficient's difference relative to the coefficient or to 1, whichever is
// larger. The polynomials are within about an ulp of the system's functions and the designs'
// arithmetic on top (the rate's share formed once, quotients, 1 - r, a square root) adds a few:
// the sweeps below measure at most 1.1e-15 (5 ulp of 1), held to 2e-15 (9 ulp). The biquad,
// constant-gain and Goertzel designs round their sine and cosine to float: the polynomial's value
// rounds to the same float as the system's except where the two straddle a rounding boundary, one
// float ulp apart, which for coefficients below 2 is at most 2^-23 (1.19e-7).
constexpr double kDoubleDesigns = 2e-15;
constexpr double kFloatDesigns = 1.2e-7;

std::vector<SetupCase> Cases() {
    return {
        // exp(-2 pi B / rate): negative, or past the short series' range.
        {"DEVidReson",
         DEVidResonSetups,
         DEVidResonSetup,
         3,
         kDoubleDesigns,
         false,
         {-20.0, 3000.0, 1e10}},
        // tan(pi B / rate): 0, negative, past the short series' range, or past a quarter turn.
        {"DEVidButterworth",
         DEVidButterworthSetups,
         DEVidButterworthSetup,
         5,
         kDoubleDesigns,
         true,
         {0.0, -20.0, 3000.0, 30000.0, 1e10}},
        {"BiQuadBandPass",
         BiQuadBandPassSetups,
         [](double inF, double inQ, double inRate, double* outBlock) {
             BiQuadSetup(kBiQuadBandPass, 0.0, inF, inQ, inRate, nullptr, outBlock);
         },
         5,
         kFloatDesigns,
         true,
         {0.0, -20.0}},
        {"ConstantGain",
         [](std::size_t inCount, const double* inF, const double*, double inRate,
            double* const* outRows) { ConstantGainSetups(inCount, inF, 0.9999, inRate, outRows); },
         [](double inF, double, double inRate, double* outBlock) {
             ConstantGainSetup(inF, 0.9999, inRate, outBlock);
         },
         3,
         kFloatDesigns,
         false,
         {}},
        {"Goertzel",
         [](std::size_t inCount, const double* inF, const double*, double inRate,
            double* const* outRows) { GoertzelSetups(inCount, inF, 0.75, inRate, outRows); },
         [](double inF, double, double inRate, double* outBlock) {
             GoertzelSetup(inF, 0.75, inRate, outBlock);
         },
         3,
         kFloatDesigns,
         false,
         {}},
    };
}

struct Rows {
    explicit Rows(std::size_t inCount) {
        for (auto& row : values)
            row.assign(inCount, -99.0);
        for (std::size_t c = 0; c < 5; ++c)
            pointers[c] = values[c].data();
    }
    std::array<std::vector<double>, 5> values;
    std::array<double*, 5> pointers{};
};

// Frequencies from 1 Hz to just under half the rate, spaced evenly in pitch, each with a
// bandwidth of a fixed fraction of it (as the bank's slots have).
struct Sweep {
    Sweep(double inRate, double inWidthFraction, std::size_t inCount) {
        const double top = inRate / 2.0 * 0.999;
        for (std::size_t k = 0; k < inCount; ++k) {
            const double f = std::pow(top, double(k) / double(inCount - 1));
            frequencies.push_back(f);
            widths.push_back(f * inWidthFraction);
        }
    }
    std::vector<double> frequencies;
    std::vector<double> widths;
};

class RetuneSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(RetuneSetup, StaysWithinAFewUlpOfTheSingleSetup) {
    const SetupCase& design = GetParam();
    for (double rate : {8000.0, 44100.0, 96000.0}) {
        for (double widthFraction : {0.0005, 0.03, 0.4}) {
            const Sweep sweep(rate, widthFraction, 3000);
            const std::size_t count = sweep.frequencies.size();
            Rows rows(count);
            design.many(count, sweep.frequencies.data(), sweep.widths.data(), rate,
                        rows.pointers.data());
            double worst = 0.0;
            for (std::size_t k = 0; k < count; ++k) {
                std::array<double, 5> block{};
                design.single(sweep.frequencies[k], sweep.widths[k], rate, block.data());
                for (std::size_t c = 0; c < design.slots; ++c) {
                    const double difference = std::abs(rows.values[c][k] - block[c]);
                    worst = std::max(worst, difference / std::max(std::abs(block[c]), 1.0));
                }
                if (design.bandPassShape) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(rows.values[1][k]), 0u);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(rows.values[2][k]),
                              std::bit_cast<std::uint64_t>(-rows.values[0][k]));
                }
            }
            EXPECT_LE(worst, design.relativeLimit)
                << "rate " << rate << ", bandwidth " << widthFraction << " of f";
        }
    }
}

TEST_P(RetuneSetup, GivesTheSingleSetupOutsideThePolynomialsRanges) {
    const SetupCase& design = GetParam();
    constexpr double kRate = 44100.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At and above half the rate, a negative frequency and NaN, then the design's own bandwidths
    // out of range and NaN.
    std::vector<std::array<double, 2>> arguments = {
        {kRate / 2.0, 100.0}, {30000.0, 100.0}, {-50.0, 100.0}, {nan, 100.0}};
    for (double width : design.outsideWidths)
        arguments.push_back({1000.0, width});
    if (!design.outsideWidths.empty()) arguments.push_back({1000.0, nan});
    std::vector<double> frequencies, widths;
    for (const auto& [f, width] : arguments) {
        frequencies.push_back(f);
        widths.push_back(width);
    }
    Rows rows(arguments.size());
    design.many(arguments.size(), frequencies.data(), widths.data(), kRate, rows.pointers.data());
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::array<double, 5> block{};
        design.single(frequencies[k], widths[k], kRate, block.data());
        for (std::size_t c = 0; c < design.slots; ++c) {
            const double got = rows.values[c][k];
            // Where the single setup itself gives NaN, any NaN will do.
            if (std::isnan(block[c]) && std::isnan(got)) continue;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(block[c]))
                << "f " << frequencies[k] << ", bandwidth " << widths[k] << ", slot " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDesign, RetuneSetup, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SetupCase>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

#if defined(__x86_64__)
// The build for each instruction set against the SSE2 one, bit for bit: a bank that glides must
// sound the same on every processor.
TEST(RetuneSetupBuilds, EveryInstructionSetGivesTheSameBits) {
    namespace retune = corvane::retune;
    using Loops =
        std::array<void (*)(std::size_t, const double*, const double*, double, double* const*), 3>;
    const auto withOneValue = [](auto inSetup) {
        return
            [inSetup](std::size_t inCount, const double* inF, const double*, double inRate,
                      double* const* outRows) { inSetup(inCount, inF, 0.9999, inRate, outRows); };
    };
    struct Build {
        const char* name;
        bool supported;
        Loops secondOrder; // reson, Butterworth, biquad
        ManySetup constant;
        ManySetup goertzel;
    };
    __builtin_cpu_init();
    const std::array<Build, 3> builds = {{
        {"SSE2",
         true,
         {retune::sse2::DEVidResonSetups, retune::sse2::DEVidButterworthSetups,
          retune::sse2::BiQuadBandPassSetups},
         withOneValue(retune::sse2::ConstantGainSetups),
         withOneValue(retune::sse2::GoertzelSetups)},
        {"AVX2",
         __builtin_cpu_supports("avx2") != 0,
         {retune::avx2::DEVidResonSetups, retune::avx2::DEVidButterworthSetups,
          retune::avx2::BiQuadBandPassSetups},
         withOneValue(retune::avx2::ConstantGainSetups),
         withOneValue(retune::avx2::GoertzelSetups)},
        {"AVX-512",
         __builtin_cpu_supports("avx512f") != 0,
         {retune::avx512::DEVidResonSetups, retune::avx512::DEVidButterworthSetups,
          retune::avx512::BiQuadBandPassSetups},
         withOneValue(retune::avx512::ConstantGainSetups),
         withOneValue(retune::avx512::GoertzelSetups)},
    }};
    const Sweep sweep(44100.0, 0.03, 1001); // an odd count leaves a tail after every vector
    const std::size_t count = sweep.frequencies.size();
    const auto render = [&](const Build& inBuild) {
        std::vector<std::array<std::vector<double>, 5>> all;
        std::vector<ManySetup> setups(inBuild.secondOrder.begin(), inBuild.secondOrder.end());
        setups.push_back(inBuild.constant);
        setups.push_back(inBuild.goertzel);
        for (const ManySetup& setup : setups) {
            Rows rows(count);
            setup(count, sweep.frequencies.data(), sweep.widths.data(), 44100.0,
                  rows.pointers.data());
            all.push_back(rows.values);
        }
        return all;
    };
    const auto reference = render(builds[0]);
    int compared = 0;
    for (const Build& build : builds) {
        if (!build.supported) continue;
        const auto rows = render(build);
        for (std::size_t design = 0; design < rows.size(); ++design) {
            for (std::size_t c = 0; c < 5; ++c) {
                for (std::size_t k = 0; k < count; ++k) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(rows[design][c][k]),
                              std::bit_cast<std::uint64_t>(reference[design][c][k]))
                        << build.name << ", design " << design << ", slot " << c << ", filter "
                        << k;
                }
            }
        }
        ++compared;
    }
    EXPECT_GE(compared, 1);
}
#endif

} // namespace
