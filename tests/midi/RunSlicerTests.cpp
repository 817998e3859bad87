// How a run is cut into render calls of the unit: the calls' first frames and lengths, and the
// offsets of their changes.
#include "RunSlicer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::midi {
namespace {

// Feeds lists of note frames to a RunSlicer and compares the render calls it cuts with an expected
// list. The test turns each Cutting into three-byte note-on messages and hands them over one at a
// time through a callback. It then takes calls until NextCall returns false and keeps start,
// length and change offsets of each as a Call. Offsets count from the start of their own call, so
// a change lies at run frame start + offset.
struct Call {
    std::uint32_t start;
    std::uint32_t frames;
    std::vector<std::uint32_t> offsets;
    bool operator==(const Call&) const = default;
};

// The last frame is inclusive, hence the minus 1: a call of 1156 frames from 0 prints as "frames 0
// to 1155".
void PrintTo(const Call& inCall, std::ostream* outStream) {
    *outStream << "frames " << inCall.start << " to " << inCall.start + inCall.frames - 1
               << " with changes at";
    for (std::uint32_t offset : inCall.offsets)
        *outStream << " " << offset;
}

struct Cutting {
    std::string name;
    std::uint32_t runFrames;
    std::uint32_t maxCallFrames;
    std::vector<std::int64_t> noteFrames; // a note-on of a new note at each
    std::vector<Call> expected;
};

void PrintTo(const Cutting& inCutting, std::ostream* outStream) {
    *outStream << inCutting.name;
}

std::vector<std::int64_t> EveryFrame(std::int64_t inFirst, std::int64_t inCount) {
    std::vector<std::int64_t> frames;
    for (std::int64_t frame = inFirst; frame < inFirst + inCount; ++frame)
        frames.push_back(frame);
    return frames;
}

std::vector<std::uint32_t> Offsets(std::uint32_t inFirst, std::uint32_t inCount) {
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t offset = inFirst; offset < inFirst + inCount; ++offset)
        offsets.push_back(offset);
    return offsets;
}

class RunCutting : public testing::TestWithParam<Cutting> {};

TEST_P(RunCutting, GivesTheseCallsWithTheirChanges) {
    const Cutting& cutting = GetParam();
    std::vector<std::array<std::uint8_t, 3>> messages;
    // The remainder keeps the note number a valid data byte, below 128, however many notes a case
    // has. All messages are built before the slicer runs, because nextMessage hands out pointers
    // into this vector and a later push_back could move its elements.
    for (std::size_t i = 0; i < cutting.noteFrames.size(); ++i)
        messages.push_back({0x90, std::uint8_t(i % 128), 100});
    NoteFollower follower(10.0f, 20000.0f);
    RunSlicer slicer(follower, cutting.runFrames, cutting.maxCallFrames);
    std::size_t next = 0;
    // Returns false once the messages are used up. The frames of every case are in ascending
    // order, with repeats allowed.
    const auto nextMessage = [&](TimedMessage& outMessage) {
        if (next == messages.size()) return false;
        outMessage = {cutting.noteFrames[next], messages[next].data(), 3};
        ++next;
        return true;
    };
    std::vector<Call> calls;
    RenderCall call;
    // The same RenderCall is filled again on each pass, so what the comparison needs is copied out
    // before the next call.
    while (slicer.NextCall(nextMessage, call)) {
        Call seen{call.start, call.frames, {}};
        for (const CallChange& change : call.changes)
            seen.offsets.push_back(change.offset);
        calls.push_back(seen);
    }
    EXPECT_EQ(calls, cutting.expected);
}

constexpr std::uint32_t kCap = RunSlicer::kMaxChangesPerCall;

// With kCap + 36 notes from frame 10, the first kCap fill frames 10 to kCap + 9. The next one, at
// kCap + 10, does not fit, so the first call ends there and the other 36 get offsets 0 to 35 in
// the second. In the last case the call is full exactly at its maximum length, and the extra note
// already belongs to the next call.
const Cutting kCuttings[] = {
    {"NoMessagesOneCallPerMaximum",
     3000,
     1156,
     {},
     {{0, 1156, {}}, {1156, 1156, {}}, {2312, 688, {}}}},
    {"EmptyRunNoCall", 0, 1156, {}, {}},
    {"FirstAndLastFrameOfACall", 64, 64, {0, 63}, {{0, 64, {0, 63}}}},
    {"ChangesAcrossCallBoundaries",
     2400,
     1156,
     {1155, 1156, 2399},
     {{0, 1156, {1155}}, {1156, 1156, {0}}, {2312, 88, {87}}}},
    {"OneFrameCalls", 3, 1, {1, 1, 2}, {{0, 1, {}}, {1, 1, {0}}, {2, 1, {0}}}},
    {"ChangesOnOneFrameBecomeOne", 16, 16, {5, 5, 5}, {{0, 16, {5}}}},
    // A call holds as many changes as a unit takes for one render call.
    {"AFullCallEndsAtTheFrameOfTheFirstChangeThatDoesNotFit",
     2 * kCap + 10,
     2 * kCap + 10,
     EveryFrame(10, kCap + 36),
     {{0, kCap + 10, Offsets(10, kCap)}, {kCap + 10, kCap, Offsets(0, 36)}}},
    {"AFullCallOnItsLastFrameStaysWhole",
     2 * kCap,
     kCap,
     EveryFrame(0, kCap + 1),
     {{0, kCap, Offsets(0, kCap)}, {kCap, kCap, {0}}}},
};

INSTANTIATE_TEST_SUITE_P(Slicer, RunCutting, testing::ValuesIn(kCuttings),
                         [](const testing::TestParamInfo<Cutting>& inInfo) {
                             return inInfo.param.name;
                         });

} // namespace
} // namespace corvane::midi
