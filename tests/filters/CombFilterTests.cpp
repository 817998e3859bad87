/*
 * Checks three recursive comb filters through impulse responses and direct looks at their state.
 * The first works on a caller-owned circular line: it reads the slot at the index, adds the scaled
 * value to the input, writes the result a delay further on and advances the index. The other two
 * keep one or two stored values instead of a line, and their output lags the input. Feedback
 * values with exact powers allow many equality checks without tolerances.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"
#include "FilterMeasures.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using namespace filter_test;

namespace {

// A cleared comb line of a given length, run with a fixed delay and feedback.
struct CombLine {
    explicit CombLine(int lineLength)
        : line(static_cast<size_t>(lineLength), 0.0), length(lineLength) {}
    // The index is passed by address and the line is modified in place, so consecutive calls
    // continue the same recursion.
    double Step(double x, int delay, double feedback) {
        return CombFilter(x, delay, feedback, line.data(), &index, length);
    }
    std::vector<double> line;
    int index = 0;
    int length;
};

struct LoopDelayCase {
    int length;
    int delay;
    int loopDelay; // D, the calls between writing a slot and reading it back
};

class CombLoopDelay : public testing::TestWithParam<LoopDelayCase> {};

// Powers of 0.5 are exact in binary, so the echoes can be compared for equality. The response
// covers four line lengths and 7 more samples: for length 16 and delay 16 the echoes fall at 0,
// 16, 32, 48 and 64 of 71 samples.
TEST_P(CombLoopDelay, ImpulseRecursEveryLoopDelay) {
    const auto [length, delay, loopDelay] = GetParam();
    constexpr double feedback = 0.5;
    CombLine comb(length);
    const auto response =
        ImpulseResponse([&](double x) { return comb.Step(x, delay, feedback); }, 4 * length + 7);
    double expectedEcho = 1.0;
    for (size_t n = 0; n < response.size(); ++n) {
        if (n % static_cast<size_t>(loopDelay) == 0) {
            ASSERT_EQ(response[n], expectedEcho) << "n = " << n;
            expectedEcho *= feedback;
        } else {
            ASSERT_EQ(response[n], 0.0) << "n = " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DelaysAndLengths, CombLoopDelay,
    testing::Values(LoopDelayCase{16, 5, 5}, LoopDelayCase{16, 1, 1}, LoopDelayCase{16, 15, 15},
                    LoopDelayCase{16, 16, 16}, // delay = length behaves as 0: D = length
                    LoopDelayCase{16, 0, 16},  // the slot just read is read again length calls on
                    LoopDelayCase{16, 19, 3},  // length + 3 behaves as 3
                    LoopDelayCase{16, 35, 3},  // 2 * length + 3 as well
                    LoopDelayCase{1, 0, 1}),   // one-slot line
    [](const testing::TestParamInfo<LoopDelayCase>& inInfo) {
        return "length" + std::to_string(inInfo.param.length) + "_delay" +
               std::to_string(inInfo.param.delay);
    });

TEST(CombFilter, DelayOfLengthPlusThreeMatchesDelayThreeSampleForSample) {
    CombLine plain(10);
    CombLine wrapped(10);
    for (int n = 0; n < 200; ++n) {
        // 7919 leaves 2 modulo 13, so the input steps -6, -4, ... 6, -5, -3 and so on: a
        // repeatable signal of small integers with both signs.
        const double x = (n * 7919 % 13) - 6.0;
        ASSERT_EQ(plain.Step(x, 3, 0.7), wrapped.Step(x, 13, 0.7)) << "n = " << n;
    }
    EXPECT_EQ(plain.line, wrapped.line);
}

TEST(CombFilter, DelayOfLengthMatchesDelayZeroSampleForSample) {
    CombLine zero(10);
    CombLine full(10);
    for (int n = 0; n < 200; ++n) {
        const double x = (n * 7919 % 13) - 6.0;
        ASSERT_EQ(zero.Step(x, 0, 0.7), full.Step(x, 10, 0.7)) << "n = " << n;
    }
}

// The index is checked after each call: the fourth call reads slot 3, the last one, and leaves the
// index at 0 rather than 4.
TEST(CombFilter, IndexWrapsToZeroAfterReadingTheLastSlot) {
    CombLine comb(4);
    const std::array<int, 9> expectedIndex{1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int expected : expectedIndex) {
        comb.Step(1.0, 2, 0.5);
        EXPECT_EQ(comb.index, expected);
    }
}

// Reading slot 6 with delay 3 writes slot 9 mod 8 = 1, so the write wraps although the index
// itself only moves to 7. The stored value is the full output, 1.5, not the bare input.
TEST(CombFilter, WritesTheOutputDelaySlotsAfterTheSlotRead) {
    CombLine comb(8);
    comb.index = 6;
    comb.line[6] = 2.0;
    const double y = comb.Step(1.0, 3, 0.25);
    EXPECT_EQ(y, 1.0 + 2.0 * 0.25);
    EXPECT_EQ(comb.line[(3 + 6) % 8], y);
    EXPECT_EQ(comb.index, 7);
}

// The line still fills with non-zero samples, but multiplying them by 0 leaves the sum equal to
// the input, so equality is exact.
TEST(CombFilter, ZeroFeedbackPassesTheInputUnchanged) {
    CombLine comb(32);
    for (int n = 0; n < 200; ++n) {
        const double x = 0.1 * n - 3.3;
        ASSERT_EQ(comb.Step(x, 7, 0.0), x);
    }
}

TEST(CombFilter2, ImpulseResponseIsTwoCascadedOnePoleLoops) {
    // Different coefficients of opposite sign keep the two stages distinguishable in the sum
    // below. At n = 3 it gives 0.6 - 0.3 = 0.3.
    const std::array<double, 2> c{0.6, -0.3}; // second stage, first stage
    std::array<double, 2> state{};
    const auto response =
        ImpulseResponse([&](double x) { return CombFilter2(x, c.data(), state.data()); }, 40);
    EXPECT_EQ(response[0], 0.0);
    EXPECT_EQ(response[1], 0.0);
    EXPECT_EQ(response[2], 1.0);
    // Output lags two samples: h[n] = sum over k of c1^k * c0^(n-2-k).
    for (size_t n = 2; n < response.size(); ++n) {
        double expected = 0.0;
        for (size_t k = 0; k <= n - 2; ++k)
            expected += std::pow(c[1], static_cast<double>(k)) *
                        std::pow(c[0], static_cast<double>(n - 2 - k));
        // The recursion and the closed form round differently; terms stay below 1.
        EXPECT_NEAR(response[n], expected, 1e-14) << "n = " << n;
    }
    EXPECT_EQ(response[3], c[0] + c[1]);
}

// The expected values use the states from before the call: the output is the old state[1], and
// state[1] is built from the old state[0]. Updating state[0] to 4.25 first would make state[1]
// 5.25 instead of 2, and would remove one sample of lag.
TEST(CombFilter2, StateHoldsEachStageAfterTheCall) {
    const std::array<double, 2> c{0.5, 0.25};
    std::array<double, 2> state{1.0, 2.0};
    const double out = CombFilter2(4.0, c.data(), state.data());
    EXPECT_EQ(out, 2.0);
    EXPECT_EQ(state[1], 1.0 + 2.0 * 0.5);
    EXPECT_EQ(state[0], 4.0 + 1.0 * 0.25);
}

// The output is the value stored by the previous call, hence the leading 0. Negative feedback
// makes the powers alternate in sign, and over 30 samples the powers of 0.75 still fit a double
// exactly.
TEST(CombFilterLite, ImpulseResponseIsDelayedPowersOfTheFeedback) {
    double state = 0.0;
    constexpr double feedback = -0.75;
    const auto response =
        ImpulseResponse([&](double x) { return CombFilterLite(x, feedback, &state); }, 30);
    EXPECT_EQ(response[0], 0.0);
    double power = 1.0;
    for (size_t n = 1; n < response.size(); ++n) {
        ASSERT_EQ(response[n], power) << "n = " << n;
        power *= feedback;
    }
}

} // namespace
