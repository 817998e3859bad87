/*
 * Checks a random value drawn from an interval whose top and width are both interpolated by a
 * position, then clamped. The parameterised test replays a seeded rand() sequence and compares
 * each result with Expected, a model of the rule. The remaining tests cover the interval, the two
 * end positions, zero spread and crossed bounds. All of them share the global rand() state, so
 * each seeds it first.
 */
#include "CaseNames.h"
#include "RandomTools.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct RangeCase {
    const char* what;
    // The maximum comes before the minimum, as in the RandomFloat call; the cases below are filled
    // by position, so swapping them would compile unnoticed.
    float from, to, position, spreadFrom, spreadTo, maximum, minimum;
};

// The value the rule gives for one draw of rand(), all in single precision.
float Expected(const RangeCase& r, int draw) {
    const float top = r.from + r.position * (r.to - r.from);
    const float spread = r.spreadFrom + r.position * (r.spreadTo - r.spreadFrom);
    // Where rand() reaches 2147483647, the largest draws round up to 2147483648 as floats, so the
    // fraction can be exactly 1 and the top itself can be returned.
    float v = (top - spread) + spread * (static_cast<float>(draw) / 2147483648.0f);
    // The minimum is applied first so that the maximum wins if they cross. In the "clipped both
    // ways" case top is 0.3 and spread 1, so v runs from -0.7 to 0.3 and is held to 0.1 to 0.2.
    if (v < r.minimum) v = r.minimum;
    if (v > r.maximum) v = r.maximum;
    return v;
}

class RandomFloatRange : public testing::TestWithParam<RangeCase> {};

TEST_P(RandomFloatRange, InterpolatesTheRangeAndTakesOneDrawPerCall) {
    const RangeCase& r = GetParam();
    std::srand(4242u);
    std::vector<int> draws;
    for (int n = 0; n < 200; ++n)
        draws.push_back(std::rand());
    // Reseeding replays the recorded draws. A call that took two draws, or none, would put later
    // comparisons out of step.
    std::srand(4242u);
    for (int draw : draws)
        ASSERT_EQ(
            RandomFloat(r.from, r.to, r.position, r.spreadFrom, r.spreadTo, r.maximum, r.minimum),
            Expected(r, draw))
            << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RandomFloatRange,
    testing::Values(RangeCase{"plain", 10.0f, 20.0f, 0.5f, 2.0f, 6.0f, 1000.0f, -1000.0f},
                    RangeCase{"position 0", 10.0f, 20.0f, 0.0f, 2.0f, 6.0f, 1000.0f, -1000.0f},
                    RangeCase{"position 1", 10.0f, 20.0f, 1.0f, 2.0f, 6.0f, 1000.0f, -1000.0f},
                    RangeCase{"clipped both ways", 0.0f, 1.0f, 0.3f, 1.0f, 1.0f, 0.2f, 0.1f},
                    RangeCase{"negative spread", 5.0f, 5.0f, 0.5f, -2.0f, -2.0f, 100.0f, 0.0f}),
    [](const testing::TestParamInfo<RangeCase>& inInfo) {
        return case_names::FromText(inInfo.param.what);
    });

TEST(RandomFloat, StaysBetweenTopMinusSpreadAndTop) {
    std::srand(99u);
    // position 0.25: top = 100 + 0.25 * 100 = 125, spread = 10 + 0.25 * 30 = 17.5.
    for (int n = 0; n < 10000; ++n) {
        const float v = RandomFloat(100.0f, 200.0f, 0.25f, 10.0f, 40.0f, 1e9f, -1e9f);
        ASSERT_GE(v, 125.0f - 17.5f);
        ASSERT_LE(v, 125.0f);
    }
}

TEST(RandomFloat, PositionZeroReadsOnlyTheStartSettings) {
    std::srand(7u);
    const float first = RandomFloat(3.0f, 90.0f, 0.0f, 1.0f, 50.0f, 1e9f, -1e9f);
    std::srand(7u);
    const float second = RandomFloat(3.0f, -400.0f, 0.0f, 1.0f, 0.5f, 1e9f, -1e9f);
    EXPECT_EQ(first, second);
}

TEST(RandomFloat, PositionOneReadsOnlyTheEndSettings) {
    std::srand(7u);
    // Both calls reach top 8 and spread 2 from different starts. These small whole numbers make
    // from + (to - from) exact in float, which the equality needs.
    const float first = RandomFloat(0.0f, 8.0f, 1.0f, 0.0f, 2.0f, 1e9f, -1e9f);
    std::srand(7u);
    const float second = RandomFloat(4.0f, 8.0f, 1.0f, 1.0f, 2.0f, 1e9f, -1e9f);
    EXPECT_EQ(first, second);
}

TEST(RandomFloat, ZeroSpreadReturnsTheTop) {
    std::srand(1u);
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(RandomFloat(2.0f, 4.0f, 0.5f, 0.0f, 0.0f, 10.0f, 0.0f), 3.0f);
    EXPECT_EQ(RandomFloat(2.0f, 4.0f, 0.5f, 0.0f, 0.0f, 2.5f, 0.0f), 2.5f) << "bounded";
}

TEST(RandomFloat, MaximumWinsWhenTheBoundsCross) {
    std::srand(1u);
    // The value lies between 0.4 and 0.5, is raised to 5 by the minimum and then lowered to 2 by
    // the maximum.
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(RandomFloat(0.0f, 1.0f, 0.5f, 0.1f, 0.1f, 2.0f, 5.0f), 2.0f);
}

} // namespace
