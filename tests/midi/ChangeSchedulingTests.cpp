// One render call with its fundamental changes: scheduled when the unit takes them, and else
// rendered in pieces cut at the changes, each change set at its piece's start, none lost.
#include "ChangeScheduling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::midi {
namespace {

// What the unit was asked to do, in order: "schedule N", "set V", "render START+FRAMES".
std::vector<std::string> Steps(const RenderCall& inCall, bool inUnitTakesChanges,
                               bool& outScheduled) {
    std::vector<std::string> steps;
    outScheduled = RenderCallWithChanges(
        inCall,
        [&](std::span<const CallChange> inChanges) {
            steps.push_back("schedule " + std::to_string(inChanges.size()));
            return inUnitTakesChanges;
        },
        [&](float inValue) { steps.push_back("set " + std::to_string(int(inValue))); },
        [&](std::uint32_t inStart, std::uint32_t inFrames) {
            steps.push_back("render " + std::to_string(inStart) + "+" + std::to_string(inFrames));
        });
    return steps;
}

struct Case {
    std::string name;
    std::vector<CallChange> changes;
    bool unitTakesChanges;
    std::vector<std::string> expected;
};

void PrintTo(const Case& inCase, std::ostream* outStream) {
    *outStream << inCase.name;
}

class CallWithChanges : public testing::TestWithParam<Case> {};

TEST_P(CallWithChanges, AsksTheUnitForTheseSteps) {
    const Case& c = GetParam();
    const RenderCall call{1000, 100, c.changes};
    bool scheduled = false;
    EXPECT_EQ(Steps(call, c.unitTakesChanges, scheduled), c.expected);
    EXPECT_EQ(scheduled, c.unitTakesChanges && !c.changes.empty());
}

const Case kCases[] = {
    {"NoChangesRendersTheCallWhole", {}, true, {"render 0+100"}},
    {"TakenChangesAreScheduledAndTheCallRendersWhole",
     {{0, 220.0f}, {40, 440.0f}},
     true,
     {"schedule 2", "render 0+100"}},
    {"RefusedChangesCutTheCallAtEachChange",
     {{10, 220.0f}, {40, 440.0f}, {99, 110.0f}},
     false,
     {"schedule 3", "render 0+10", "set 220", "render 10+30", "set 440", "render 40+59", "set 110",
      "render 99+1"}},
    {"ARefusedChangeAtTheFirstFrameIsSetBeforeAnyFrame",
     {{0, 220.0f}},
     false,
     {"schedule 1", "set 220", "render 0+100"}},
};

INSTANTIATE_TEST_SUITE_P(Scheduling, CallWithChanges, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& inInfo) {
                             return inInfo.param.name;
                         });

} // namespace
} // namespace corvane::midi
