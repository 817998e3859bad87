// MIDI notes through the plug-in's MIDI input, hosted by lilv in runs of 1, 64 and 1156 frames,
// give bit for bit what `corvane render --at` makes of the same changes of the fundamental in
// blocks of the same length: every note is a scheduled change at its own frame. With "Ring
// through retunes" on, the shipped melody in runs of any length gives what `corvane render
// --midi --retune ring` makes of it in its own blocks.
#include "CorvanePorts.h"
#include "LilvRig.h"
#include "MidiReader.h"
#include "Renderings.h"
#include "UnitReference.h"

#include <fstream>
#include <iterator>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane_lv2_test {
namespace {

namespace fs = std::filesystem;

struct MidiEvent {
    std::int64_t frame; // of the whole rendering
    std::vector<std::uint8_t> bytes;
};

MidiEvent On(std::int64_t inFrame, std::uint8_t inNote, std::uint8_t inChannel = 0) {
    return {inFrame, {std::uint8_t(0x90 | inChannel), inNote, 100}};
}
MidiEvent Off(std::int64_t inFrame, std::uint8_t inNote) {
    return {inFrame, {0x80, inNote, 0}};
}
MidiEvent Bend(std::int64_t inFrame, std::uint32_t inValue) {
    return {inFrame, {0xE0, std::uint8_t(inValue & 0x7F), std::uint8_t(inValue >> 7)}};
}

struct Change {
    std::int64_t frame;
    const char* hertz; // as the command line takes it: the float's nine significant digits
};

// The notes, and by hand the changes they make (equal temperament, A4 = 440 Hz, bends of up to
// 2 semitones). The fundamental port (110 Hz) rules until the first note. Frame 1151 ends a run
// of 64 frames, 1155 and 1156 end and start runs of 1156, 5999 is the last frame; a hundred
// alternate strikes from frame 3000 make more changes than one render call holds.
struct Score {
    std::vector<MidiEvent> events;
    std::vector<Change> changes;
};

Score MakeScore() {
    Score score;
    score.events = {On(300, 57),
                    Bend(1151, 16383),
                    On(1155, 60),
                    Bend(1156, 8192),
                    Off(2000, 60),
                    {2000, {0x45, 100}},        // running status: skipped
                    {2000, {0xF0, 0x7E, 0xF7}}, // system exclusive: skipped
                    {2000, {0x90, 69}}};        // cut short: skipped
    score.changes = {{300, "220"},
                     {1151, "246.94165"},
                     {1155, "293.664764"},
                     {1156, "261.62558"},
                     {2000, "220"}};
    for (std::int64_t k = 0; k < 100; ++k) {
        const bool high = k % 2 == 0;
        score.events.push_back(On(3000 + k, high ? 69 : 57, std::uint8_t(k % 16)));
        score.changes.push_back({3000 + k, high ? "440" : "220"});
    }
    // Releasing the newest (57) returns to the held 69; releasing that keeps it.
    score.events.insert(score.events.end(), {Off(4000, 57), Off(4500, 69), On(5999, 45)});
    score.changes.insert(score.changes.end(), {{4000, "440"}, {5999, "110"}});
    return score;
}

// The command-line options for kSettings.
const std::vector<std::string> kSettingOptions{
    "--fundamental", "110", "--interpolation-time", "0.25", "--scale", "2",  "--filters", "24",
    "--bandwidth",   "25",  "--filter-type",        "2",    "--mix",   "60", "--gain",    "-6"};

struct MidiURIDs {
    LV2_URID sequence;
    LV2_URID midiEvent;
};

// Runs the activated rig over inFrames frames in runs of inRun, with the events of each run in its
// MIDI input; beforeRun, if given, is called with each run's first frame before the run.
void RunWithEvents(PluginRig& rig, const MidiURIDs& urids, std::size_t inFrames,
                   std::uint32_t inRun, const std::vector<MidiEvent>& inEvents,
                   const std::function<void(std::size_t)>& beforeRun = {}) {
    std::size_t next = 0;
    for (std::size_t offset = 0; offset < inFrames; offset += inRun) {
        const auto frames = std::uint32_t(std::min<std::size_t>(inRun, inFrames - offset));
        rig.Midi().Clear(urids.sequence);
        for (; next < inEvents.size() && inEvents[next].frame < std::int64_t(offset + frames);
             ++next) {
            const MidiEvent& event = inEvents[next];
            EXPECT_TRUE(rig.Midi().Add(event.frame - std::int64_t(offset), urids.midiEvent,
                                       event.bytes.data(), std::uint32_t(event.bytes.size())));
        }
        if (beforeRun) beforeRun(offset);
        rig.ConnectAll(offset);
        lilv_instance_run(rig.Instance(), frames);
    }
}

// Renders the test signal through a fresh stereo instance in runs of inRun frames, with the
// score's events of each run in the MIDI input and "Follow MIDI" set to inFollow; from the run
// that starts at inFollowOffFrom on, if given, "Follow MIDI" is off.
std::vector<std::vector<float>> RenderWithMidi(std::uint32_t inRun, float inFollow,
                                               const std::vector<MidiEvent>& inEvents,
                                               bool inOfferURIDMap = true,
                                               std::size_t inFollowOffFrom = kFrames) {
    UridMap map;
    const MidiURIDs urids{map.Map(LV2_ATOM__Sequence), map.Map(LV2_MIDI__MidiEvent)};
    PluginRig rig(kStereoURI, 44100.0, inOfferURIDMap ? map.Features() : nullptr, kFrames);
    EXPECT_NE(rig.Instance(), nullptr);
    if (!rig.Instance()) return {};
    ApplySettings(rig, kSettings);
    float* follow = rig.ControlBySymbol("follow_midi");
    EXPECT_NE(follow, nullptr);
    if (!follow) return {};
    *follow = inFollow;
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        rig.Input(channel) = TestSignal(kFrames, channel);
    rig.ConnectAll();
    rig.Activate();
    RunWithEvents(rig, urids, kFrames, inRun, inEvents, [&](std::size_t inOffset) {
        if (inOffset >= inFollowOffFrom) *follow = 0.0f;
    });
    return {rig.Output(0), rig.Output(1)};
}

class MidiFolder {
public:
    MidiFolder()
        : mPath(fs::temp_directory_path() /
                ("corvane-lv2-midi-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(mPath);
        fs::create_directories(mPath);
    }
    ~MidiFolder() { fs::remove_all(mPath); }
    fs::path operator/(const char* inName) const { return mPath / inName; }

private:
    fs::path mPath;
};

void WriteStereo(const fs::path& inPath, const std::vector<float>& inLeft,
                 const std::vector<float>& inRight) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(inPath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < inLeft.size(); ++i)
        interleaved.insert(interleaved.end(), {inLeft[i], inRight[i]});
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), sf_count_t(inLeft.size())),
              sf_count_t(inLeft.size()));
    sf_close(file);
}

std::vector<std::vector<float>> ReadStereo(const fs::path& inPath) {
    SF_INFO info{};
    SNDFILE* file = sf_open(inPath.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << inPath << ": " << sf_strerror(nullptr);
    if (!file) return {};
    EXPECT_EQ(info.channels, 2);
    std::vector<float> interleaved(std::size_t(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, interleaved.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<std::vector<float>> channels(2);
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        channels[0].push_back(interleaved[i]);
        channels[1].push_back(interleaved[i + 1]);
    }
    return channels;
}

// The test signal through `corvane render` in blocks of inBlock frames with kSettings and the
// fundamental changed at the given frames.
std::vector<std::vector<float>> RenderWithChanges(std::uint32_t inBlock,
                                                  const std::vector<Change>& inChanges) {
    MidiFolder folder;
    WriteStereo(folder / "in.wav", TestSignal(kFrames, 0), TestSignal(kFrames, 1));
    std::string command = std::string(CORVANE_PROGRAM) + " render '" +
                          (folder / "in.wav").string() + "' '" + (folder / "out.wav").string() +
                          "' --quiet --block " + std::to_string(inBlock);
    for (const std::string& option : kSettingOptions)
        command += " " + option;
    for (const Change& change : inChanges)
        command += " --at " + std::to_string(change.frame) + ":fundamental=" + change.hertz;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadStereo(folder / "out.wav");
}

class MidiRunTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MidiRunTest, NotesRenderBitForBitAsTheCommandLineHostsAtChangesInBlocksOfTheSameLength) {
    const std::uint32_t run = GetParam();
    const Score score = MakeScore();
    const auto plugin = RenderWithMidi(run, 1.0f, score.events);
    ASSERT_EQ(plugin.size(), 2u);

    ExpectSameSamples(plugin, RenderWithChanges(run, score.changes));
    // The notes moved the bank: the same runs without them sound otherwise.
    EXPECT_NE(plugin, RenderWithMidi(run, 0.0f, score.events));
}

INSTANTIATE_TEST_SUITE_P(Runs, MidiRunTest, ::testing::Values(1u, 64u, 1156u),
                         [](const auto& inInfo) {
                             return "runs_of_" + std::to_string(inInfo.param) + "_frames";
                         });

// Three seconds of the shipped melody: several notes, each gliding for kSettings' 0.25 s.
constexpr std::size_t kMelodyFrames = 3 * 44100;

// The shipped melody's MIDI messages at the frames of a render at 44100 Hz, each at its time by
// the file's tempo map rounded to the nearest frame, as `corvane render --midi` places them.
std::vector<MidiEvent> MelodyEvents() {
    std::ifstream in(CORVANE_MELODY, std::ios::binary);
    EXPECT_TRUE(in) << CORVANE_MELODY;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::vector<MidiEvent> events;
    for (const TimedMidiMessage& message : ReadMidiMessages(bytes)) {
        const auto frame = std::int64_t(std::llround(message.seconds * 44100.0));
        if (frame >= std::int64_t(kMelodyFrames)) continue;
        events.push_back({frame, std::vector<std::uint8_t>(message.bytes.begin(),
                                                           message.bytes.begin() + message.size)});
    }
    return events;
}

// The test signal through a fresh stereo instance with kSettings, "Follow MIDI" on and "Ring
// through retunes" set to inRingThrough, in runs of inRun frames with each run's events.
std::vector<std::vector<float>> RenderMelody(std::uint32_t inRun, float inRingThrough,
                                             const std::vector<MidiEvent>& inEvents) {
    UridMap map;
    const MidiURIDs urids{map.Map(LV2_ATOM__Sequence), map.Map(LV2_MIDI__MidiEvent)};
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kMelodyFrames);
    EXPECT_NE(rig.Instance(), nullptr);
    if (!rig.Instance()) return {};
    ApplySettings(rig, kSettings);
    float* follow = rig.ControlBySymbol("follow_midi");
    float* ringThrough = rig.ControlBySymbol("ring_through");
    EXPECT_NE(follow, nullptr);
    EXPECT_NE(ringThrough, nullptr);
    if (!follow || !ringThrough) return {};
    *follow = 1.0f;
    *ringThrough = inRingThrough;
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        rig.Input(channel) = TestSignal(kMelodyFrames, channel);
    rig.ConnectAll();
    rig.Activate();
    RunWithEvents(rig, urids, kMelodyFrames, inRun, inEvents);
    return {rig.Output(0), rig.Output(1)};
}

// The test signal through `corvane render --midi` with the shipped melody and kSettings.
std::vector<std::vector<float>>
RenderMelodyWithCommandLine(const std::vector<std::string>& inOptions) {
    MidiFolder folder;
    WriteStereo(folder / "in.wav", TestSignal(kMelodyFrames, 0), TestSignal(kMelodyFrames, 1));
    std::string command = std::string(CORVANE_PROGRAM) + " render '" +
                          (folder / "in.wav").string() + "' '" + (folder / "out.wav").string() +
                          "' --quiet --midi '" + CORVANE_MELODY + "'";
    for (const std::string& option : kSettingOptions)
        command += " " + option;
    for (const std::string& option : inOptions)
        command += " " + option;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadStereo(folder / "out.wav");
}

class RingThroughRunTest : public ::testing::TestWithParam<std::uint32_t> {};

// Ring through glides on a grid of frames, so the host's run length cannot matter: every run
// length matches the command line's render in its default blocks of 512.
TEST_P(RingThroughRunTest, TheMelodyRendersBitForBitAsTheCommandLineRendersItWithRetuneRing) {
    const std::vector<MidiEvent> events = MelodyEvents();
    ASSERT_GT(events.size(), 4u) << "the melody plays too few notes in the render to test";
    const auto plugin = RenderMelody(GetParam(), 1.0f, events);
    ASSERT_EQ(plugin.size(), 2u);
    ExpectSameSamples(plugin, RenderMelodyWithCommandLine({"--retune", "ring"}));
    // The port reached the unit: the bank cleared at every note sounds otherwise.
    EXPECT_NE(plugin, RenderMelody(GetParam(), 0.0f, events));
}

INSTANTIATE_TEST_SUITE_P(Runs, RingThroughRunTest, ::testing::Values(1u, 64u, 1156u),
                         [](const auto& inInfo) {
                             return "runs_of_" + std::to_string(inInfo.param) + "_frames";
                         });

// Off, the bank clears at every change and glides once per render call, as the command line's
// default does in blocks of the same length.
TEST(Midi, WithRingThroughOffTheMelodyRendersAsTheCommandLineClearsInBlocksOfTheRunLength) {
    const auto plugin = RenderMelody(64, 0.0f, MelodyEvents());
    ASSERT_EQ(plugin.size(), 2u);
    ExpectSameSamples(plugin, RenderMelodyWithCommandLine({"--block", "64"}));
}

TEST(Midi, WithFollowMidiOffNotesAreIgnoredAndTheFundamentalPortRules) {
    const std::vector<std::uint32_t> runs(kFrames / 600, 600);
    const auto plugin = RenderWithMidi(600, 0.0f, MakeScore().events);
    ASSERT_EQ(plugin.size(), 2u);
    ExpectSameSamples(plugin,
                      ReferenceRender(44100.0, {TestSignal(kFrames, 0), TestSignal(kFrames, 1)},
                                      kSettings, runs));
}

// The plug-in gives the unit a control's value only when it changed since it last gave it; a
// note's change of the fundamental is not one of those, so switching "Follow MIDI" off must give
// the port's value back even though the port never moved.
TEST(Midi, SwitchingFollowMidiOffMidStreamHandsTheFundamentalBackToItsPort) {
    const auto plugin = RenderWithMidi(600, 1.0f, {On(300, 57)}, true, 600);
    ASSERT_EQ(plugin.size(), 2u);
    ExpectSameSamples(plugin, RenderWithChanges(600, {{300, "220"}, {600, "110"}}));
}

TEST(Midi, WithoutAURIDMapTheInstanceRendersAndIgnoresMidi) {
    const std::vector<std::uint32_t> runs(kFrames / 600, 600);
    const auto plugin = RenderWithMidi(600, 1.0f, MakeScore().events, false);
    ASSERT_EQ(plugin.size(), 2u);
    ExpectSameSamples(plugin,
                      ReferenceRender(44100.0, {TestSignal(kFrames, 0), TestSignal(kFrames, 1)},
                                      kSettings, runs));
}

// The MIDI ports follow the enabled switch, which keeps its index right after the audio outputs,
// and the ring-through switch follows them.
TEST(Midi, DescriptionHasAMidiInputFollowBendRangeAndRingThroughPortsAfterTheEnabledPort) {
    using corvane_lv2::AddedPort;
    World& world = World::Get();
    for (const corvane_lv2::Variant& variant : corvane_lv2::kVariants) {
        SCOPED_TRACE(variant.uri);
        const LilvPlugin* plugin = world.Plugin(variant.uri);
        ASSERT_NE(plugin, nullptr);
        const std::uint32_t afterAudio = corvane_lv2::kControlPortCount + 2 * variant.channels;
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), afterAudio + 5);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(
                         plugin, lilv_plugin_get_port_by_index(plugin, afterAudio))),
                     "enabled");
        const LilvPort* midi = lilv_plugin_get_port_by_index(plugin, afterAudio + 1);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, midi)), "midi_in");
        EXPECT_TRUE(lilv_port_is_a(plugin, midi, world.Uri(LV2_ATOM__AtomPort)));
        EXPECT_TRUE(lilv_port_supports_event(plugin, midi, world.Uri(LV2_MIDI__MidiEvent)));
        EXPECT_TRUE(lilv_port_has_property(plugin, midi, world.Uri(LV2_CORE__connectionOptional)));
        const LilvPort* designated = lilv_plugin_get_port_by_designation(
            plugin, world.Uri(LILV_URI_INPUT_PORT), world.Uri(LV2_CORE__control));
        EXPECT_EQ(designated, midi);

        const auto range = [&](std::uint32_t inIndex, const char* inSymbol) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, inIndex);
            EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), inSymbol);
            LilvNode *value = nullptr, *minimum = nullptr, *maximum = nullptr;
            lilv_port_get_range(plugin, port, &value, &minimum, &maximum);
            const std::array<float, 3> values{lilv_node_as_float(value),
                                              lilv_node_as_float(minimum),
                                              lilv_node_as_float(maximum)};
            lilv_node_free(value);
            lilv_node_free(minimum);
            lilv_node_free(maximum);
            return values;
        };
        EXPECT_EQ(range(afterAudio + 2, "follow_midi"), (std::array<float, 3>{0, 0, 1}));
        EXPECT_TRUE(lilv_port_has_property(plugin,
                                           lilv_plugin_get_port_by_index(plugin, afterAudio + 2),
                                           world.Uri(LV2_CORE__toggled)));
        EXPECT_EQ(range(afterAudio + 3, "pitch_bend_range"), (std::array<float, 3>{2, 0, 24}));
        EXPECT_EQ(corvane_lv2::AddedPortIndex(variant, AddedPort::PitchBendRange), afterAudio + 3);

        // Ring through: a toggle after the MIDI ports, off by default.
        const LilvPort* ring = lilv_plugin_get_port_by_index(plugin, afterAudio + 4);
        EXPECT_EQ(range(afterAudio + 4, "ring_through"), (std::array<float, 3>{0, 0, 1}));
        LilvNode* name = lilv_port_get_name(plugin, ring);
        EXPECT_STREQ(lilv_node_as_string(name), "Ring through retunes");
        lilv_node_free(name);
        EXPECT_TRUE(lilv_port_is_a(plugin, ring, world.Uri(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, ring, world.Uri(LV2_CORE__InputPort)));
        EXPECT_TRUE(lilv_port_has_property(plugin, ring, world.Uri(LV2_CORE__toggled)));
        EXPECT_EQ(corvane_lv2::AddedPortIndex(variant, AddedPort::RingThrough), afterAudio + 4);
    }
}

} // namespace
} // namespace corvane_lv2_test
