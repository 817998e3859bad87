/*
 * Checks a modulated delay line from allocation through processing to release. Initialisation
 * hands back a buffer, its length and its last index, and processing then reads a delayed value,
 * mixes it with the input, stores a new sample and advances the write index. The fixture carries
 * these values between calls, and most reads are checked by filling the slots with recognisable
 * numbers. Lengths that cannot be used are covered too: they yield a null buffer that processing
 * must leave alone.
 */
#include "CaseNames.h"
#include "DigitalFilters.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// A chorus line allocated for one test and freed after it.
class ChorusLine : public testing::Test {
protected:
    void Make(double duration, double rate) { InitChorus(duration, rate, &length, &buffer, &last); }
    // TearDown also runs after a fatal assertion has ended the test body early, so the line is
    // still released.
    void TearDown() override { DisposeChorus(buffer); }
    // Slot k holds 100 + k, so every read shows which slots it came from.
    void FillWithSlotNumbers() {
        for (uint32_t k = 0; k < length; ++k)
            buffer[k] = 100.0 + k;
    }
    // Wet-only read of the line at the current write index, no feedback.
    double Tap(double modulation, uint32_t depth) {
        // The call is not a pure read: it stores 0 in the slot at the write index and moves the
        // index on. Tests that tap repeatedly must reset the index, and refill the line if a
        // cleared slot could be read.
        return ProcessChorus(0.0, length, buffer, &writeIndex, 0.0, modulation, depth, 0.0, 1.0);
    }
    uint32_t length = 0;
    double* buffer = nullptr;
    int32_t last = 0;
    uint32_t writeIndex = 0;
};

// 0.1 * 44100 is 4410, and the extra slot makes 4411, so the last valid index equals the truncated
// product.
TEST_F(ChorusLine, LengthIsTheTruncatedProductPlusOne) {
    testing::internal::CaptureStdout();
    Make(0.1, 44100.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 4411u);
    EXPECT_EQ(last, 4410);
    for (uint32_t k = 0; k < length; ++k)
        ASSERT_EQ(buffer[k], 0.0) << "slot " << k;
}

TEST_F(ChorusLine, ZeroDurationGivesOneSlotAndNoMessage) {
    testing::internal::CaptureStdout();
    Make(0.0, 44100.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(last, 0);
}

struct NoLineCase {
    const char* what;
    double duration;
    double rate;
};

class ChorusWithoutLine : public testing::TestWithParam<NoLineCase> {};

TEST_P(ChorusWithoutLine, PrintsTheMessageOnceAndHandsBackNoLine) {
    // The outputs start with values that no failed initialisation should leave behind, so the
    // checks prove that all three are overwritten.
    uint32_t length = 77;
    double sentinel = 0.0;
    double* buffer = &sentinel;
    int32_t last = 77;
    testing::internal::CaptureStdout();
    InitChorus(GetParam().duration, GetParam().rate, &length, &buffer, &last);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Delay buffer length is non-positive");
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(last, -1);
    // Such a line is never processed: the output is the dry part and the index stays.
    uint32_t writeIndex = 3;
    EXPECT_EQ(ProcessChorus(0.5, length, buffer, &writeIndex, 0.9, 1.0, 4, 0.8, 1.0), 0.8 * 0.5);
    EXPECT_EQ(writeIndex, 3u);
    DisposeChorus(buffer);
}

// The third product is 4.41e10, far above the 32-bit limit of about 2.1e9. It has to end in the
// same result as a non-positive count.
INSTANTIATE_TEST_SUITE_P(NonPositiveLengths, ChorusWithoutLine,
                         testing::Values(NoLineCase{"product -1 (count 0)", -1.0, 1.0},
                                         NoLineCase{"product -5 (count -4)", -0.5, 10.0},
                                         NoLineCase{"product beyond 32 bits", 1e6, 44100.0},
                                         NoLineCase{"product not a number",
                                                    std::numeric_limits<double>::quiet_NaN(),
                                                    44100.0}),
                         [](const testing::TestParamInfo<NoLineCase>& inInfo) {
                             return case_names::FromText(inInfo.param.what);
                         });

// The length is a plausible 16 here, so the null pointer alone has to stop the access. What
// remains is the dry part, 0.25 * 2.0.
TEST(ProcessChorus, NullBufferIsNotTouched) {
    uint32_t writeIndex = 0;
    EXPECT_EQ(ProcessChorus(2.0, 16, nullptr, &writeIndex, 0.5, 0.0, 1, 0.25, 1.0), 0.5);
    EXPECT_EQ(writeIndex, 0u);
}

// With zero modulation the depth of 7 adds nothing, leaving the base delay of 2: slot 10 - 2 = 8,
// which holds 108.
TEST_F(ChorusLine, UnmodulatedReadIsTwoSlotsBehindTheWriteIndex) {
    Make(1.0, 15.5); // 15.5 truncates to 15: 16 slots
    ASSERT_EQ(length, 16u);
    FillWithSlotNumbers();
    writeIndex = 10;
    EXPECT_EQ(ProcessChorus(0.0, length, buffer, &writeIndex, 0.0, 0.0, 7, 0.0, 1.0), 108.0);
}

// The delay is 2 + 0.25 * 2 = 2.5, so the read falls midway between slots 8 and 7 and gives 107.5.
TEST_F(ChorusLine, QuarterModulationOfDepthTwoMixesTwoAndThreeBackEqually) {
    Make(1.0, 16.0);
    FillWithSlotNumbers();
    writeIndex = 10;
    EXPECT_EQ(Tap(0.25, 2), 0.5 * 108.0 + 0.5 * 107.0);
}

TEST_F(ChorusLine, ReadBetweenTheLastAndFirstSlotsWrapsAround) {
    Make(1.0, 16.0); // 17 slots
    FillWithSlotNumbers();
    // Delay 2.5 from write index 2: the read position is length - 0.5.
    writeIndex = 2;
    // Position 16.5 lies between slot 16 (116) and slot 0 (100), which makes 108. The first tap
    // clears slot 2 only, so both values still stand for the second tap.
    const double newest = buffer[0], oldest = buffer[length - 1];
    EXPECT_EQ(Tap(0.25, 2), newest + (newest - oldest) * -0.5);
    // Delay 1.5 from write index 1 (a negative modulation) lands there too.
    writeIndex = 1;
    EXPECT_EQ(Tap(-0.25, 2), newest + (newest - oldest) * -0.5);
}

TEST_F(ChorusLine, DelayIsLimitedToTheLine) {
    Make(1.0, 16.0); // 17 slots: at most 15 samples back
    FillWithSlotNumbers();
    writeIndex = 5;
    // Fifteen samples back from slot 5 wraps round to slot 7, which holds 107.
    EXPECT_EQ(Tap(1e9, 100), 100.0 + (5 + 17 - 15));
    FillWithSlotNumbers();
    writeIndex = 5;
    // This result needs the read to come before the write, because the same call then overwrites
    // slot 5 with 0.
    EXPECT_EQ(Tap(-1e9, 100), 100.0 + 5.0) << "delay 0 reads the slot about to be written";
    FillWithSlotNumbers();
    writeIndex = 5;
    EXPECT_EQ(Tap(std::numeric_limits<double>::quiet_NaN(), 3), 105.0) << "treated as delay 0";
}

TEST_F(ChorusLine, OutputFollowsTheInputByTheModulatedDelay) {
    Make(1.0, 32.0);
    std::vector<double> input;
    // A constant modulation of 0.0625 * 4 gives a delay of 2.25 samples.
    for (int n = 0; n < 200; ++n) {
        const double x = std::sin(0.05 * n) + 0.001 * n;
        input.push_back(x);
        const double y = ProcessChorus(x, length, buffer, &writeIndex, 0.0, 0.0625, 4, 0.0, 1.0);
        const double twoBack = n >= 2 ? input[n - 2] : 0.0;
        const double threeBack = n >= 3 ? input[n - 3] : 0.0;
        ASSERT_NEAR(y, 0.75 * twoBack + 0.25 * threeBack, 1e-14) << "n = " << n;
    }
}

TEST_F(ChorusLine, DryOnlyReturnsTheInputAndStillFillsTheLine) {
    Make(1.0, 8.0); // 9 slots
    for (uint32_t n = 0; n < length; ++n) {
        const double x = 1.5 + n;
        EXPECT_EQ(ProcessChorus(x, length, buffer, &writeIndex, 0.0, 0.3, 2, 1.0, 0.0), x);
        EXPECT_EQ(buffer[n], x);
    }
    EXPECT_EQ(writeIndex, 0u) << "back where it started after length calls";
}

// The tap is slot 2, holding 102. The stored sample is 1 + 0.5 * 102 = 52, so the feedback takes
// the tap before the wet gain of 2 is applied, and the dry gain does not scale the stored input.
TEST_F(ChorusLine, FeedbackReturnsTheTapIntoTheLine) {
    Make(1.0, 8.0);
    FillWithSlotNumbers();
    writeIndex = 4;
    const double out = ProcessChorus(1.0, length, buffer, &writeIndex, 0.5, 0.0, 1, 0.25, 2.0);
    EXPECT_EQ(out, 0.25 * 1.0 + 2.0 * 102.0);
    EXPECT_EQ(buffer[4], 1.0 + 0.5 * 102.0);
    EXPECT_EQ(writeIndex, 5u);
}

TEST_F(ChorusLine, WriteIndexPastTheEndIsWrappedIntoTheLine) {
    Make(1.0, 8.0); // 9 slots
    FillWithSlotNumbers();
    // 13 wraps to 4 in a line of 9 slots, so the tap reads slot 2 and the index moves on to 5.
    writeIndex = 9 + 4;
    EXPECT_EQ(Tap(0.0, 1), 102.0);
    EXPECT_EQ(writeIndex, 5u);
}

} // namespace
