// corvane render --midi: a MIDI file's notes set the fundamental at their frames, exactly as the
// same changes written with --at; bad MIDI files are refused and nothing is written.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTicksPerBeat = 96;

Bytes VariableLength(std::uint32_t inValue) {
    Bytes bytes{std::uint8_t(inValue & 0x7F)};
    for (inValue >>= 7; inValue; inValue >>= 7)
        bytes.insert(bytes.begin(), std::uint8_t(0x80 | (inValue & 0x7F)));
    return bytes;
}

Bytes BigEndian(std::uint32_t inValue, int inBytes) {
    Bytes bytes;
    for (int shift = 8 * (inBytes - 1); shift >= 0; shift -= 8)
        bytes.push_back(std::uint8_t(inValue >> shift));
    return bytes;
}

// A track chunk of (tick, message) pairs in time order, with its end.
Bytes Track(const std::vector<std::pair<std::uint32_t, Bytes>>& inEvents) {
    Bytes data;
    std::uint32_t now = 0;
    for (const auto& [tick, message] : inEvents) {
        const Bytes delta = VariableLength(tick - now);
        data.insert(data.end(), delta.begin(), delta.end());
        data.insert(data.end(), message.begin(), message.end());
        now = tick;
    }
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes chunk{'M', 'T', 'r', 'k'};
    const Bytes length = BigEndian(std::uint32_t(data.size()), 4);
    chunk.insert(chunk.end(), length.begin(), length.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

// A format 1 file of these tracks.
Bytes MidiFile(const std::vector<Bytes>& inTracks, int inTicksPerBeat = kTicksPerBeat) {
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    const Bytes count = BigEndian(std::uint32_t(inTracks.size()), 2);
    const Bytes division = BigEndian(std::uint32_t(inTicksPerBeat), 2);
    file.insert(file.end(), count.begin(), count.end());
    file.insert(file.end(), division.begin(), division.end());
    for (const Bytes& track : inTracks)
        file.insert(file.end(), track.begin(), track.end());
    return file;
}

Bytes Tempo(std::uint32_t inMicrosecondsPerBeat) {
    Bytes message{0xFF, 0x51, 0x03};
    const Bytes value = BigEndian(inMicrosecondsPerBeat, 3);
    message.insert(message.end(), value.begin(), value.end());
    return message;
}
Bytes On(std::uint8_t inNote, std::uint8_t inChannel = 0) {
    return {std::uint8_t(0x90 | inChannel), inNote, 100};
}
Bytes Off(std::uint8_t inNote) {
    return {0x80, inNote, 64};
}
Bytes Bend(std::uint32_t inValue) {
    return {0xE0, std::uint8_t(inValue & 0x7F), std::uint8_t(inValue >> 7)};
}

void WriteBytes(const std::string& inPath, const Bytes& inBytes) {
    WriteText(inPath, std::string(inBytes.begin(), inBytes.end()));
}

// 240 beats per minute for four beats (one beat is 11025 frames at 44.1 kHz), then 480.
const Bytes kTempoTrack = Track({{0, Tempo(250000)}, {4 * kTicksPerBeat, Tempo(125000)}});

// The notes, on channel 1 unless said: a legato step up and back, a bend to the top of its
// range and back across the tempo change, a note that takes over from a held one, and one on
// channel 2.
const Bytes kNoteTrack = Track({{0, On(57)},
                                {96, On(60)},
                                {192, Off(60)},
                                {288, Bend(16383)},
                                {384, Bend(8192)},
                                {420, On(62, 1)},
                                {480, On(69)},
                                {480, Off(57)}});

// The same changes as frames at 44.1 kHz, for channel 1: beat b is 11025 b frames up to the
// fourth; after it a beat is 5512.5 frames, so tick 480 is 44100 + 5512.5, rounded away from
// zero. Values are the equal-tempered frequencies (A4 = 440 Hz) as floats, with their nine
// significant digits.
const std::vector<std::string> kSameChangesAsAt{
    "0:fundamental=220",           "11025:fundamental=261.62558", "22050:fundamental=220",
    "33075:fundamental=246.94165", "44100:fundamental=220",       "49613:fundamental=440"};

constexpr std::int64_t kFrames = 55125; // 1.25 seconds

class MidiRender : public testing::Test {
protected:
    void SetUp() override {
        WriteFloatWav(mFolder / "in.wav", {2, 44100, 0, TestSignal(2, kFrames)});
    }
    // Renders in.wav into output with the options, glides of 10 ms, and checks it succeeded.
    Audio Render(const std::string& inOutput, std::vector<std::string> inOptions) {
        std::vector<std::string> arguments{
            "render", "in.wav", inOutput, "--quiet", "--interpolation-time", "0.01"};
        arguments.insert(arguments.end(), inOptions.begin(), inOptions.end());
        const ProgramRun run = RunCorvane(arguments, mFolder.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadAudio(mFolder / inOutput);
    }

    ScratchFolder mFolder;
};

TEST_F(MidiRender, IsBitForBitTheRenderOfTheSameChangesWrittenWithAt) {
    WriteBytes(mFolder / "notes.mid", MidiFile({kTempoTrack, kNoteTrack}));
    std::vector<std::string> at;
    for (const std::string& change : kSameChangesAsAt)
        at.insert(at.end(), {"--at", change});
    for (const char* block : {"1", "64", "1156"}) {
        SCOPED_TRACE(std::string("--block ") + block);
        const Audio fromMidi =
            Render("midi.wav", {"--midi", "notes.mid", "--midi-channel", "1", "--block", block});
        std::vector<std::string> atOptions = at;
        atOptions.insert(atOptions.end(), {"--block", block});
        const Audio fromAt = Render("at.wav", atOptions);
        ASSERT_EQ(fromMidi.samples.size(), std::size_t(2 * kFrames));
        ASSERT_EQ(fromMidi.samples, fromAt.samples);
        // The notes moved the bank: without them it rings elsewhere.
        EXPECT_NE(fromMidi.samples, Render("plain.wav", {"--block", block}).samples);
    }
}

TEST_F(MidiRender, EveryChannelCountsUnlessOneIsChosen) {
    WriteBytes(mFolder / "notes.mid", MidiFile({kTempoTrack, kNoteTrack}));
    // Channel 2's D4 at tick 420 (44100 + 36 * 5512.5 / 96 frames, rounded) takes over from A3.
    std::vector<std::string> at{"--at", "46167:fundamental=293.664764"};
    for (const std::string& change : kSameChangesAsAt)
        at.insert(at.end(), {"--at", change});
    EXPECT_EQ(Render("all.wav", {"--midi", "notes.mid"}).samples, Render("at.wav", at).samples);
}

TEST_F(MidiRender, AFileWithoutNotesRendersAsWithoutIt) {
    WriteBytes(mFolder / "no-notes.mid",
               MidiFile({kTempoTrack, Track({{0, {0xC0, 5}}, {200, {0xB0, 7, 100}}})}));
    EXPECT_EQ(Render("midi.wav", {"--midi", "no-notes.mid"}).samples,
              Render("plain.wav", {}).samples);
}

TEST_F(MidiRender, NotesAfterTheEndOfTheInputAreLeftOut) {
    WriteBytes(mFolder / "late.mid",
               MidiFile({kTempoTrack, Track({{0, On(57)}, {100 * kTicksPerBeat, On(69)}})}));
    EXPECT_EQ(Render("midi.wav", {"--midi", "late.mid"}).samples,
              Render("at.wav", {"--at", "0:fundamental=220"}).samples);
}

TEST_F(MidiRender, NotesAfterTheEndOfAPipedInputAreLeftOutAndLateAtChangesStillRefused) {
    WriteBytes(mFolder / "late.mid",
               MidiFile({kTempoTrack, Track({{0, On(57)}, {100 * kTicksPerBeat, On(69)}})}));
    const std::string input = ReadText(mFolder / "in.wav");
    const ProgramRun piped =
        RunCorvaneOnPipes({"render", "-", "midi.wav", "--quiet", "--interpolation-time", "0.01",
                           "--midi", "late.mid"},
                          mFolder.Path(), input);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(ReadAudio(mFolder / "midi.wav").samples,
              Render("at.wav", {"--at", "0:fundamental=220"}).samples);
    const ProgramRun late =
        RunCorvaneOnPipes({"render", "-", "late.wav", "--quiet", "--at", "100000:fundamental=440"},
                          mFolder.Path(), input);
    EXPECT_EQ(late.exitCode, 2);
    EXPECT_NE(late.err.find("--at 100000: the frame lies beyond the end"), std::string::npos)
        << late.err;
}

// Files laid out as other programs write them: what is read must be exactly the same changes
// written with --at (96 ticks a beat at 120 beats a minute: a beat is 22050 frames at 44.1 kHz).
struct LaidOutFile {
    const char* name;
    Bytes bytes;
    std::vector<std::string> sameChangesAsAt;
};

void PrintTo(const LaidOutFile& inCase, std::ostream* outStream) {
    *outStream << inCase.name;
}

Bytes Header(int inFormat, int inTracks, std::uint32_t inDivision) {
    Bytes header{
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, std::uint8_t(inFormat), 0, std::uint8_t(inTracks)};
    const Bytes division = BigEndian(inDivision, 2);
    header.insert(header.end(), division.begin(), division.end());
    return header;
}

Bytes Chunk(const char* inKind, const Bytes& inData) {
    Bytes chunk(inKind, inKind + 4);
    const Bytes length = BigEndian(std::uint32_t(inData.size()), 4);
    chunk.insert(chunk.end(), length.begin(), length.end());
    chunk.insert(chunk.end(), inData.begin(), inData.end());
    return chunk;
}

Bytes Joined(std::initializer_list<Bytes> inParts) {
    Bytes joined;
    for (const Bytes& part : inParts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A text event of 130 bytes: its length takes two bytes.
Bytes LongText() {
    return Joined({{0xFF, 0x01}, VariableLength(130), Bytes(130, 'x')});
}

class LaidOutMidiFile : public testing::TestWithParam<LaidOutFile> {};

TEST_P(LaidOutMidiFile, PlaysAsTheSameChangesWrittenWithAt) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 44100)});
    WriteBytes(folder / "notes.mid", GetParam().bytes);
    std::vector<std::string> fromMidi{"render", "in.wav", "midi.wav", "--midi", "notes.mid"};
    std::vector<std::string> fromAt{"render", "in.wav", "at.wav"};
    for (const std::string& change : GetParam().sameChangesAsAt)
        fromAt.insert(fromAt.end(), {"--at", change});
    const ProgramRun midi = RunCorvane(fromMidi, folder.Path());
    ASSERT_EQ(midi.exitCode, 0) << midi.err;
    ASSERT_EQ(RunCorvane(fromAt, folder.Path()).exitCode, 0);
    EXPECT_EQ(ReadAudio(folder / "midi.wav").samples, ReadAudio(folder / "at.wav").samples);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LaidOutMidiFile,
    testing::Values(
        // Running status goes on across meta and system exclusive events, as many files have it.
        LaidOutFile{"RunningStatusAcrossMetaAndSysEx",
                    Joined({Header(0, 1, 96),
                            Chunk("MTrk", Joined({{0, 0x90, 57, 100, 48},
                                                  LongText(),
                                                  {0, 0xF0, 3, 0x7E, 0x09, 0xF7},
                                                  {0, 69, 100, 48, 60, 100, 0, 0xFF, 0x2F, 0}}))}),
                    {"0:fundamental=220", "11025:fundamental=440", "22050:fundamental=261.62558"}},
        // 25 frames a second of 40 ticks: a tick is a millisecond, whatever the tempo says.
        LaidOutFile{
            "SmpteTiming",
            Joined({Header(1, 1, 0xE728), Track({{0, Tempo(250000)}, {0, On(57)}, {500, On(69)}})}),
            {"0:fundamental=220", "22050:fundamental=440"}},
        // Chunks of unknown kinds are passed over; a track may end without its end event.
        LaidOutFile{"UnknownChunkAndATrackWithoutItsEnd",
                    Joined({Header(0, 1, 96), Chunk("XFIH", {1, 2, 3}),
                            Chunk("MTrk", Joined({{0}, On(57), VariableLength(96), On(69)}))}),
                    {"0:fundamental=220", "22050:fundamental=440"}}),
    [](const testing::TestParamInfo<LaidOutFile>& inInfo) {
        return std::string(inInfo.param.name);
    });

TEST_F(MidiRender, TheShippedMelodyPlaysTheFundamental) {
    const Audio melody = Render("melody.wav", {"--midi", CORVANE_MELODY});
    EXPECT_EQ(melody.Frames(), kFrames);
    EXPECT_NE(melody.samples, Render("plain.wav", {}).samples);
}

struct BadMidi {
    const char* name;
    Bytes bytes;
    const char* reason; // part of the message
};

void PrintTo(const BadMidi& inCase, std::ostream* outStream) {
    *outStream << inCase.name;
}

Bytes Truncated(Bytes inBytes) {
    inBytes.resize(inBytes.size() - 5);
    return inBytes;
}

class BadMidiFile : public testing::TestWithParam<BadMidi> {};

TEST_P(BadMidiFile, IsRefusedWithItsReasonAndNothingIsWritten) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 4410)});
    WriteBytes(folder / "bad.mid", GetParam().bytes);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--midi", "bad.mid"}, folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--midi bad.mid: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"bad.mid", "in.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMidiFile,
    testing::Values(
        BadMidi{"NotMidi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a Standard"},
        BadMidi{"Empty", {}, "not a Standard"},
        BadMidi{"Truncated", Truncated(MidiFile({kTempoTrack, kNoteTrack})), "truncated"},
        BadMidi{"HeaderOnly", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96},
                "declares 2 tracks and the file ends after 0"},
        BadMidi{"FormatTwo", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96}, "format 2"},
        BadMidi{"DataWithoutAStatus", Bytes{'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,   0,
                                            96,  'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 0x39, 0x64},
                "data where an event with its status should begin"},
        BadMidi{"TempoOfZero", MidiFile({Track({{0, Tempo(0)}, {96, On(57)}})}), "tempo of zero"},
        // The slowest tempo (16.8 s a beat) at one tick a beat, and a note 2^27 ticks in.
        BadMidi{"EventsBeyondADay",
                MidiFile({Track({{0, Tempo(0xFFFFFF)}, {1u << 27, On(57)}})}, 1),
                "less than a day"}),
    [](const testing::TestParamInfo<BadMidi>& inInfo) { return std::string(inInfo.param.name); });

TEST(MidiOptions, AMissingFileIsRefused) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--midi", "nowhere.mid"}, folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("no such file"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.wav"});
}

TEST(MidiOptions, AChannelOutsideOneToSixteenOrWithoutAFileIsRefused) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    WriteBytes(folder / "notes.mid", MidiFile({kTempoTrack, kNoteTrack}));
    for (const char* channel : {"0", "17", "1.5", "one"}) {
        const ProgramRun run = RunCorvane(
            {"render", "in.wav", "out.wav", "--midi", "notes.mid", "--midi-channel", channel},
            folder.Path());
        EXPECT_EQ(run.exitCode, 2) << channel;
        EXPECT_NE(run.err.find("--midi-channel"), std::string::npos) << run.err;
    }
    const ProgramRun alone =
        RunCorvane({"render", "in.wav", "out.wav", "--midi-channel", "3"}, folder.Path());
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav", "notes.mid"}));
}

} // namespace
