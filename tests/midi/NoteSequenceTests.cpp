// Note sequences through the follower and the run slicer: the changes of the fundamental they
// produce, as frames of the run and values in Hz. Expected frequencies are the equal-tempered
// values (A4 = 440 Hz) rounded to float by hand, so they are compared exactly.
#include "RunSlicer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvane::midi {
namespace {

// The message owns its bytes, and ChangesOf() passes on pointers to them. A vector of free length
// lets the table hold messages that are empty, cut short or too long.
struct Message {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
};

// The default comparison is exact for the float too, so an expected value has to be the nearest
// float and not merely close.
struct Change {
    std::uint32_t frame;
    float value;
    bool operator==(const Change&) const = default;
};

void PrintTo(const Change& inChange, std::ostream* outStream) {
    *outStream << inChange.value << " Hz at " << inChange.frame;
}

// The channel goes into the low four bits of the status byte, so it must be 0 to 15. The velocity
// is fixed at 100 because a note-on with velocity 0 counts as a release.
Message On(std::int64_t inFrame, std::uint8_t inNote, std::uint8_t inChannel = 0) {
    return {inFrame, {std::uint8_t(0x90 | inChannel), inNote, 100}};
}
// A release on channel 0, so it matches notes struck with the default channel of On().
Message Off(std::int64_t inFrame, std::uint8_t inNote) {
    return {inFrame, {0x80, inNote, 64}};
}
// Takes a 14-bit value and sends the low seven bits first: the centre, 8192, gives the bytes 0x00
// and 0x40. A value above 16383 would set the top bit of the last byte and make the message
// malformed.
Message Bend(std::int64_t inFrame, std::uint32_t inValue) {
    return {inFrame, {0xE0, std::uint8_t(inValue & 0x7F), std::uint8_t(inValue >> 7)}};
}

// The fundamental's published range.
constexpr float kLowest = 10.0f;
// Even note 127, at about 12544 Hz, lies below this, so the table reaches the upper limit by
// bending a note.
constexpr float kHighest = 20000.0f;

// Every change of a run of inRunFrames frames, as frames of the run, with calls of at most
// inMaxCallFrames.
std::vector<Change> ChangesOf(NoteFollower& ioFollower, const std::vector<Message>& inMessages,
                              std::uint32_t inRunFrames, std::uint32_t inMaxCallFrames = 1156) {
    // Each call of this function starts a new run at frame 0, but the follower belongs to the
    // caller and keeps its held notes, bend and range. The tests further down use this to continue
    // from one run to the next.
    RunSlicer slicer(ioFollower, inRunFrames, inMaxCallFrames);
    std::size_t next = 0;
    // The slicer pulls messages one at a time, in the order of the vector and not of their frames;
    // false ends the supply. The pointers stay good because inMessages outlives the slicer.
    const auto nextMessage = [&](TimedMessage& outMessage) {
        if (next == inMessages.size()) return false;
        const Message& message = inMessages[next++];
        outMessage = {message.frame, message.bytes.data(), message.bytes.size()};
        return true;
    };
    std::vector<Change> changes;
    RenderCall call;
    // Offsets count from the start of their call, so adding that start gives frames of the run,
    // whatever the cuts between calls.
    while (slicer.NextCall(nextMessage, call))
        for (const CallChange& change : call.changes)
            changes.push_back({call.start + change.offset, change.value});
    return changes;
}

// One row of the table. The constructor is there for its default arguments: a row can stop after
// the expected changes or go on with run length, bend range and channel, in that order.
struct Sequence {
    Sequence(std::string inName, std::vector<Message> inMessages, std::vector<Change> inExpected,
             std::uint32_t inRunFrames = 1024, float inBendRange = kDefaultBendRange,
             std::optional<std::uint8_t> inChannel = std::nullopt)
        : name(std::move(inName)), messages(std::move(inMessages)), expected(std::move(inExpected)),
          runFrames(inRunFrames), bendRange(inBendRange), channel(inChannel) {}

    std::string name;
    std::vector<Message> messages;
    std::vector<Change> expected;
    std::uint32_t runFrames;
    float bendRange;
    std::optional<std::uint8_t> channel;
};

void PrintTo(const Sequence& inSequence, std::ostream* outStream) {
    *outStream << inSequence.name;
}

class NoteSequences : public testing::TestWithParam<Sequence> {};

// Each row gets a follower of its own, so no held note leaks into the next one. Bend range and
// channel are set before the first message, because they decide how messages are taken.
TEST_P(NoteSequences, GiveTheChangesOfTheFundamentalAtTheirFrames) {
    const Sequence& sequence = GetParam();
    NoteFollower follower(kLowest, kHighest);
    follower.SetBendRange(sequence.bendRange);
    follower.SetChannel(sequence.channel);
    EXPECT_EQ(ChangesOf(follower, sequence.messages, sequence.runFrames), sequence.expected);
}

// The bend reaches the full range at both ends: with 2 semitones, 16383 turns 440 Hz into 440 *
// 2^(2/12) = 493.88 and 0 turns it into 440 * 2^(-2/12) = 392.00, while 8192 is the centre. A
// message that leaves the sounding note as it was adds no change, so a row can expect fewer
// changes than it has messages. When several notes fall on one frame, only the last is reported:
// notes 60, 64 and 67 at frame 0 give the single change to 392.00 Hz.
const Sequence kSequences[] = {
    {"SingleNote", {On(10, 69)}, {{10, 440.0f}}},
    {"LegatoOverlapKeepsTheNewestNoteWhenTheOlderIsReleased",
     {On(0, 69), On(100, 72), Off(150, 69)},
     {{0, 440.0f}, {100, 523.251159668f}}},
    {"ReleaseReturnsToThePreviousHeldNote",
     {On(0, 57), On(50, 69), Off(80, 69)},
     {{0, 220.0f}, {50, 440.0f}, {80, 220.0f}}},
    {"ReleaseReturnsPastReleasedNotesToTheNewestStillHeld",
     {On(0, 45), On(10, 57), On(20, 69), Off(30, 57), Off(40, 69)},
     {{0, 110.0f}, {10, 220.0f}, {20, 440.0f}, {40, 110.0f}}},
    {"LastReleaseKeepsTheFundamental", {On(0, 69), Off(30, 69)}, {{0, 440.0f}}},
    {"NoteOnWithVelocityZeroIsARelease",
     {On(0, 57), On(5, 69), {9, {0x90, 69, 0}}},
     {{0, 220.0f}, {5, 440.0f}, {9, 220.0f}}},
    {"StrikingAHeldNoteAgainMakesItTheNewest",
     {On(0, 57), On(10, 69), On(20, 57), Off(30, 57)},
     {{0, 220.0f}, {10, 440.0f}, {20, 220.0f}, {30, 440.0f}}},
    {"PitchBendMovesBySemitonesOfTheRangeBothWays",
     {On(0, 69), Bend(10, 16383), Bend(20, 0), Bend(30, 8192)},
     {{0, 440.0f}, {10, 493.883300781f}, {20, 391.995422363f}, {30, 440.0f}}},
    {"PitchBendRangeFromThePort",
     {On(0, 69), Bend(10, 16383)},
     {{0, 440.0f}, {10, 466.163757324f}},
     1024,
     1.0f},
    {"PitchBendBeforeTheFirstNoteWaitsForIt", {Bend(0, 16383), On(5, 69)}, {{5, 493.883300781f}}},
    {"PitchBendAfterTheLastReleaseMovesTheLastNote",
     {On(0, 69), Off(5, 69), Bend(8, 0)},
     {{0, 440.0f}, {8, 391.995422363f}}},
    {"NotesBelowTheRangeAreHeldToItsLowest", {On(0, 0)}, {{0, kLowest}}},
    {"NotesBentAboveTheRangeAreHeldToItsHighest",
     {On(0, 127), Bend(1, 16383)},
     {{0, 12543.853515625f}, {1, kHighest}},
     1024,
     24.0f},
    {"ChordOnOneFrameSoundsItsLastNoteAndFallsBackThroughTheOthers",
     {On(0, 60), On(0, 64), On(0, 67), Off(10, 67), Off(20, 64)},
     {{0, 391.995422363f}, {10, 329.627563477f}, {20, 261.625579834f}}},
    {"EventsAtTheFirstAndLastFrameOfTheRun",
     {On(0, 69), On(63, 81)},
     {{0, 440.0f}, {63, 880.0f}},
     64},
    {"MalformedAndSystemMessagesAreSkipped",
     {{0, {0x45, 100}},              // running status
      {1, {0x90, 69}},               // note-on cut short
      {2, {0x90, 69, 100, 0}},       // note-on with a byte too many
      {3, {0x90, 0x85, 100}},        // data byte with the top bit set
      {4, {0xF0, 0x7E, 0x7F, 0xF7}}, // system exclusive
      {5, {0xF8}},                   // clock
      {6, {}},                       // empty
      {7, {0xC0, 5}},                // program change: well formed, no note
      On(8, 69)},
     {{8, 440.0f}}},
    {"OnlyTheChosenChannelCounts", {On(0, 57, 0), On(4, 69, 1)}, {{4, 440.0f}}, 1024, 2.0f, 1},
    {"AllNotesOffForgetsHeldNotesAndKeepsTheFundamental",
     {On(0, 57), On(5, 69), {6, {0xB0, 123, 0}}, Off(7, 69), Off(8, 57)},
     {{0, 220.0f}, {5, 440.0f}}},
    {"MessagesOutOfTimeOrderCountAtTheLatestFrameSoFar", {On(10, 57), On(3, 69)}, {{10, 440.0f}}},
    {"MessagesOutsideTheRunAreSkipped", {On(-1, 57), On(64, 69)}, {}, 64},
};

INSTANTIATE_TEST_SUITE_P(Follower, NoteSequences, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<Sequence>& inInfo) {
                             // The row's name becomes part of the test name, so it must be unique
                             // and hold no spaces or punctuation.
                             return inInfo.param.name;
                         });

TEST(NoteFollower, ResetForgetsNotesAndBendAndTheFundamental) {
    NoteFollower follower(kLowest, kHighest);
    // The three changes are the two strikes and the bend, so there are held notes, a bend and a
    // fundamental for Reset() to forget.
    EXPECT_EQ(ChangesOf(follower, {On(0, 57), On(1, 69), Bend(2, 0)}, 16).size(), 3u);
    EXPECT_TRUE(follower.HasSounded());
    follower.Reset();
    EXPECT_FALSE(follower.HasSounded());
    // Neither the held 57 nor the bend survive: releasing 69 returns nowhere, 81 sounds unbent.
    EXPECT_EQ(ChangesOf(follower, {Off(0, 69), On(1, 81)}, 16), (std::vector<Change>{{1, 880.0f}}));
}

TEST(NoteFollower, HoldsAllHundredTwentyEightNotesAndFallsBackThroughThem) {
    NoteFollower follower(kLowest, kHighest);
    std::vector<Message> messages;
    // Note n is struck at frame n, which gives every strike a frame of its own. Notes 0 to 3 lie
    // below 10 Hz and are all held to that limit, yet the count below expects a change for each: a
    // strike is reported even when the value stays the same.
    for (std::uint8_t note = 0; note < 128; ++note)
        messages.push_back(On(note, note));
    // The releases run from note 127 at frame 200 down to note 46 at frame 200 + 127 - 46 = 281.
    // That leaves notes 0 to 45 held.
    for (std::uint8_t note = 127; note > 45; --note)
        messages.push_back(Off(200 + 127 - note, note));
    const auto changes = ChangesOf(follower, messages, 1024);
    // 128 strikes, then 82 releases of the newest note, each falling back to the one below.
    ASSERT_EQ(changes.size(), 128u + 82u);
    // Releasing 46 falls back to note 45, two octaves below A4: 440 / 4 = 110 Hz.
    EXPECT_EQ(changes.back(), (Change{281, 110.0f}));
}

TEST(NoteFollower, BendRangeIsHeldToZeroToTwentyFourSemitones) {
    NoteFollower follower(kLowest, kHighest);
    // A negative range is held to 0, so the full downward bend leaves 440 Hz where it is. The bend
    // is still reported as a change, at frame 1.
    follower.SetBendRange(-3.0f);
    EXPECT_EQ(ChangesOf(follower, {On(0, 69), Bend(1, 0)}, 4),
              (std::vector<Change>{{0, 440.0f}, {1, 440.0f}}));
    // NaN gives the same result as the default range of 2 semitones. Had the previous range of 0
    // stayed, the bend would give 440 Hz. Note 69 is still held from the run before, so the bend
    // alone is enough.
    follower.SetBendRange(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ChangesOf(follower, {Bend(0, 16383)}, 4), (std::vector<Change>{{0, 493.883300781f}}));
    follower.SetBendRange(100.0f);
    EXPECT_EQ(ChangesOf(follower, {Bend(0, 0)}, 4),
              (std::vector<Change>{{0, 110.0f}})); // 24 semitones down from A4
}

} // namespace
} // namespace corvane::midi
