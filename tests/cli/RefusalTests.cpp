// Every bad input ends corvane with a message that says what was wrong, the documented exit
// status, and no output file (not even a partial or temporary one).
#include "CliTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the program once for each row of a table of bad command lines and checks its exit status,
// its error message and the files left in the folder. A row holds the arguments, the status and
// the message parts, while the test body creates the same starting files each time, so rows can
// refer to them by name. The folder must hold exactly those files afterwards, which catches
// partial output as well as finished output. A separate test covers a preset that is cut short,
// because it needs a file of its own.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments; // run in a folder holding in.wav and the presets below
    int exitCode;
    std::vector<std::string> messageParts; // each must appear in the error message
};

// Names the case in test output (instead of its bytes).
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.what;
}

// The files that every refusal's folder starts with.
const std::vector<std::string> kStartingFiles{"foreign.preset", "in.wav", "no-version.preset",
                                              "not-audio.wav"};

// Has no members of its own; it only ties the table of rows to the test body, which sets up a new
// folder for each row.
class RefusesBadInput : public testing::TestWithParam<Refusal> {};

TEST_P(RefusesBadInput, WithItsExitStatusAMessageAndNoOutput) {
    const Refusal& refusal = GetParam();
    ScratchFolder folder;
    // The length matters to the table: 2000 frames are numbered 0 to 1999, so a change at frame
    // 2000 is the first one beyond the end.
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 2000)});
    // The extension is right and only the content is wrong, so the refusal comes from reading the
    // file. Rows use it in three roles with different statuses: 3 as input audio, 4 as a preset
    // and 6 as a module.
    WriteText(folder / "not-audio.wav", "these are words, not samples\n");
    // A complete preset with a version and a name, so the codes that identify the effect are the
    // only reason to refuse it.
    WriteText(folder / "foreign.preset",
              PresetWith("<key>version</key><integer>0</integer><key>type</key>"
                         "<integer>1635083896</integer><key>subtype</key><integer>1</integer>"
                         "<key>manufacturer</key><integer>2</integer><key>name</key>"
                         "<string>Other</string>"));
    // The opposite case: the codes are right and the version is absent, so the message has to name
    // the key that is needed.
    WriteText(folder / "no-version.preset", PresetWith(kOwnCodes));

    const ProgramRun run = RunCorvane(refusal.arguments, folder.Path());
    // A mismatch does not end the test, so the message and the folder are still checked and one
    // run reports everything that is wrong.
    EXPECT_EQ(run.exitCode, refusal.exitCode) << run.err;
    // Searching backwards from position 0 can match only at the very start, so this fails if
    // anything is printed ahead of the prefix.
    EXPECT_EQ(run.err.rfind("corvane: error: ", 0), 0u) << run.err;
    // The parts are looked for separately and in no set order, so a message can be reworded as
    // long as it keeps the option, the name and the range or entries that a row lists.
    for (const std::string& part : refusal.messageParts)
        EXPECT_NE(run.err.find(part), std::string::npos)
            << "missing \"" << part << "\" in " << run.err;
    // Compares the whole listing in order, so a leftover temporary file fails the test just as a
    // finished output would. A file added to the setup above must also be added to the starting
    // list, in its alphabetical place.
    EXPECT_EQ(folder.Files(), kStartingFiles);
}

// Exit statuses: 2 bad option or value, 3 input audio, 4 preset, 5 output, 6 effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesBadInput,
    testing::Values(
        Refusal{"missing_input", {"render", "nothing.wav", "out.wav"}, 3, {"nothing.wav"}},
        Refusal{"input_libsndfile_cannot_read",
                {"render", "not-audio.wav", "out.wav"},
                3,
                {"not-audio.wav", "libsndfile"}},
        Refusal{"value_below_range",
                {"render", "in.wav", "out.wav", "--fundamental", "5"},
                2,
                {"--fundamental", "Fundamental frequency", "10 to 20000 Hz"}},
        Refusal{"value_above_range",
                {"render", "in.wav", "out.wav", "--gain", "31"},
                2,
                {"--gain", "Gain", "-30 to 30 dB"}},
        Refusal{"fraction_for_indexed",
                {"render", "in.wav", "out.wav", "--filters", "2.5"},
                2,
                {"--filters", "Number of filters", "whole number", "1 to 120"}},
        Refusal{"index_outside_menu",
                {"render", "in.wav", "out.wav", "--filter-type", "6"},
                2,
                {"--filter-type", "Filter type", "\"Goertzel\" (5)"}},
        Refusal{"unknown_menu_text",
                {"render", "in.wav", "out.wav", "--scale", "blues"},
                2,
                {"--scale", "\"blues\"", "Scale", "\"Octaves\" (0)", "\"Acoustic scale\" (12)"}},
        Refusal{"not_a_number",
                {"render", "in.wav", "out.wav", "--mix", "half"},
                2,
                {"--mix", "not a number", "0 to 100 %"}},
        Refusal{
            "unknown_option", {"render", "in.wav", "out.wav", "--reverb", "1"}, 2, {"--reverb"}},
        Refusal{"unknown_command", {"mangle", "in.wav"}, 2, {"mangle", "render, info"}},
        Refusal{"block_of_zero",
                {"render", "in.wav", "out.wav", "--block", "0"},
                2,
                {"--block", "1 to 1156"}},
        Refusal{"block_above_maximum",
                {"render", "in.wav", "out.wav", "--block", "1157"},
                2,
                {"--block", "1 to 1156"}},
        Refusal{"change_beyond_the_end",
                {"render", "in.wav", "out.wav", "--at", "2000:gain=3"},
                2,
                {"--at 2000", "beyond the end", "2000 frames"}},
        Refusal{"change_without_frame",
                {"render", "in.wav", "out.wav", "--at", "gain=3"},
                2,
                {"FRAME:NAME=VALUE"}},
        Refusal{"change_of_unknown_parameter",
                {"render", "in.wav", "out.wav", "--at", "10:reverb=3"},
                2,
                {"reverb", "fundamental"}},
        Refusal{"change_out_of_range",
                {"render", "in.wav", "out.wav", "--at", "10:filters=0"},
                2,
                {"Number of filters", "1 to 120"}},
        Refusal{
            "bad_sample_format", {"render", "in.wav", "out.wav", "--format", "pcm8"}, 2, {"pcm8"}},
        Refusal{"unknown_output_extension", {"render", "in.wav", "out.xyz"}, 2, {"out.xyz"}},
        Refusal{"missing_preset",
                {"render", "in.wav", "out.wav", "--preset", "none.preset"},
                4,
                {"none.preset"}},
        Refusal{"preset_neither_a_file_nor_shipped",
                {"render", "in.wav", "out.wav", "--preset", "bell-choirs"},
                4,
                {"bell-choirs", "bell-choir, dorian-drone"}},
        Refusal{"normalize_level_above_full_scale",
                {"render", "--normalize=3", "in.wav", "out.wav"},
                2,
                {"--normalize: 3 dBFS"}},
        Refusal{"preset_that_is_not_a_property_list",
                {"render", "in.wav", "out.wav", "--preset", "not-audio.wav"},
                4,
                {"not-audio.wav", "not a property list"}},
        Refusal{"foreign_preset",
                {"render", "in.wav", "out.wav", "--preset", "foreign.preset"},
                4,
                {"foreign.preset", "another effect"}},
        Refusal{"preset_without_version",
                {"render", "in.wav", "out.wav", "--preset", "no-version.preset"},
                4,
                {"no-version.preset", "\"version\""}},
        Refusal{"output_in_missing_folder",
                {"render", "in.wav", "missing/out.wav"},
                5,
                {"missing/out.wav"}},
        Refusal{"svg_in_missing_folder",
                {"response", "--svg", "missing/plot.svg"},
                5,
                {"missing/plot.svg"}},
        Refusal{"module_that_is_not_one",
                {"render", "in.wav", "out.wav", "--module", "not-audio.wav"},
                6,
                {"not-audio.wav"}}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.what); });

// Follows a damaged preset through the whole program, from the file on disk to the exit status,
// where the preset tests give similar text straight to the parser.
TEST(Refusal, TruncatedPresetFileIsRefused) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 1000)});
    // Uncut, this text has the version, the effect's own codes and a name, so the cut is what
    // makes it unacceptable.
    const std::string whole = PresetWith("<key>version</key><integer>0</integer>" + kOwnCodes +
                                         "<key>name</key><string>Cut short</string>");
    // The closing tags stand at the end of the text, so keeping the first half always leaves
    // elements open, whatever the exact length.
    WriteText(folder / "cut.preset", whole.substr(0, whole.size() / 2));
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--preset", "cut.preset"}, folder.Path());
    // Status 4 blames the preset; the input audio is valid and would otherwise render.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("malformed or truncated"), std::string::npos) << run.err;
    // Only the two files written by the test remain, so the refusal left no out.wav behind.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"cut.preset", "in.wav"}));
}

} // namespace
