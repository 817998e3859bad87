// How a user may call corvane: options before or after the file names, -q and --quiet before or
// after the command, -V, corvane alone, and shipped presets by name.
#include "CaseNames.h"
#include "CliTestSupport.h"

#include <gtest/gtest.h>

namespace {

// An empty part is found in any text, so a check that nothing was printed has to compare with ""
// instead.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Two command lines that must render the same file: one with options after the file names, one
// with them before (where an option taking an optional value could swallow a file name).
struct Placement {
    // Used in the test's name: unique, and only letters, digits and underscores.
    const char* what;
    // The command has to come first here, because the test inserts the file names right behind the
    // first element.
    std::vector<std::string> after;
    // The file names are appended to this list, so its last option is the one that stands directly
    // before them. Global flags may precede the command.
    std::vector<std::string> before;
};

void PrintTo(const Placement& c, std::ostream* out) {
    *out << c.what;
}

class OptionPlacement : public testing::TestWithParam<Placement> {};

// Renders one input twice in the same folder under two output names; both runs must succeed before
// the files are compared.
TEST_P(OptionPlacement, GivesTheSameFileBeforeOrAfterTheFileNames) {
    const Placement& c = GetParam();
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 3000)});
    std::vector<std::string> after = c.after;
    // {"render", "--normalize"} becomes render in.wav after.wav --normalize.
    after.insert(after.begin() + 1, {"in.wav", "after.wav"});
    std::vector<std::string> before = c.before;
    // The same list becomes render --normalize in.wav before.wav. If the option took in.wav as its
    // level, the command would be left with one file name.
    before.insert(before.end(), {"in.wav", "before.wav"});
    const ProgramRun first = RunCorvane(after, folder.Path());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const ProgramRun second = RunCorvane(before, folder.Path());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Compares the files byte for byte, headers included, so the output may depend neither on its
    // own name nor on the order of the options.
    EXPECT_EQ(ReadText(folder / "before.wav"), ReadText(folder / "after.wav"));
}

// bare_normalize has equal lists on purpose: only the place of the file names differs between its
// two runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionPlacement,
    testing::Values(
        Placement{"bare_normalize", {"render", "--normalize"}, {"render", "--normalize"}},
        Placement{"normalize_with_level",
                  {"render", "--normalize=-6", "--mix", "50"},
                  {"render", "--mix", "50", "--normalize=-6"}},
        Placement{"parameters_and_quiet",
                  {"render", "--fundamental", "A2", "-q", "--scale", "fifths"},
                  {"-q", "render", "--scale", "fifths", "--fundamental", "A2"}},
        Placement{"format_and_tail",
                  {"render", "--format", "pcm24", "--tail", "0.1"},
                  {"render", "--tail", "0.1", "--format", "pcm24"}}),
    [](const testing::TestParamInfo<Placement>& param) { return std::string(param.param.what); });

// A command with -q or --quiet, before or after the command's name: nothing on standard output
// (no summary, no notes); warnings, when there are any, on standard error.
struct QuietCase {
    // One command line and what it may still print when quiet.
    const char* what;
    // The complete command line, run in a folder that holds in.wav; the demo and response cases do
    // not name that file.
    std::vector<std::string> arguments;
    const char* warning; // expected on standard error; empty: nothing there
};

void PrintTo(const QuietCase& c, std::ostream* out) {
    *out << c.what;
}

class Quiet : public testing::TestWithParam<QuietCase> {};

// Quiet must not change the exit status, and a warning must not turn success into failure: the
// status is 0 in the case that warns as well.
TEST_P(Quiet, LeavesOnlyWarningsOnStandardError) {
    const QuietCase& c = GetParam();
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 3000)});
    const ProgramRun run = RunCorvane(c.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Looks at the first character, so warning may be empty but not null. With no warning
    // expected, standard error has to be completely empty.
    if (*c.warning)
        EXPECT_TRUE(Contains(run.err, c.warning)) << run.err;
    else
        EXPECT_EQ(run.err, "");
}

// The Goertzel bank at its defaults passes full scale by about 45 dB (docs/command-line.md).
INSTANTIATE_TEST_SUITE_P(
    Cases, Quiet,
    testing::Values(
        QuietCase{"demo_with_short_flag_before", {"-q", "demo", "demo.wav"}, ""},
        QuietCase{"demo_with_long_flag_after", {"demo", "demo.wav", "--quiet"}, ""},
        QuietCase{"demo_past_full_scale_still_warns",
                  {"demo", "demo.wav", "-q", "--filter-type", "goertzel"},
                  "samples pass 0 dBFS"},
        QuietCase{"render", {"render", "-q", "in.wav", "out.wav"}, ""},
        QuietCase{"batch", {"--quiet", "render", "in.wav", "--out-dir", "rendered"}, ""},
        QuietCase{"response", {"response", "--svg", "plot.svg", "--length", "0.1", "-q"}, ""}),
    [](const testing::TestParamInfo<QuietCase>& param) { return std::string(param.param.what); });

// The help goes to standard output although the status reports a usage error, and standard error
// stays empty.
TEST(Invocation, CorvaneAloneShowsTheHelpWithTheUsageStatus) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane({}, folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.out, "Usage: corvane")) << run.out;
    EXPECT_TRUE(Contains(run.out, "render")) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Invocation, ShortVersionFlagPrintsTheVersion) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane({"-V"}, folder.Path());
    EXPECT_EQ(run.exitCode, 0);
    // CORVANE_TEST_VERSION is a string literal joined to its neighbours at compile time. The
    // comparison is exact, so one line and nothing else may be printed.
    EXPECT_EQ(run.out, "corvane " CORVANE_TEST_VERSION "\n");
}

// Renders with the same preset by path and by bare name; identical bytes show that the name led to
// that file. The tuning command then looks up a second name, so the lookup is not tied to render.
TEST(ShippedPresets, AreFoundByNameAsTheirFiles) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 3000)});
    const std::string file = std::string(CORVANE_SOURCE_PRESETS) + "/bell-choir.preset";
    const ProgramRun byFile =
        RunCorvane({"render", "in.wav", "by-file.wav", "--preset", file}, folder.Path());
    ASSERT_EQ(byFile.exitCode, 0) << byFile.err;
    const ProgramRun byName =
        RunCorvane({"render", "in.wav", "by-name.wav", "--preset", "bell-choir"}, folder.Path());
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(ReadText(folder / "by-name.wav"), ReadText(folder / "by-file.wav"));

    const ProgramRun tuning = RunCorvane({"tuning", "--preset", "dorian-drone"}, folder.Path());
    ASSERT_EQ(tuning.exitCode, 0) << tuning.err;
    EXPECT_TRUE(Contains(tuning.out, "Dorian scale")) << tuning.out;
}

TEST(ShippedPresets, AFileOfThatNameInTheWorkingFolderComesFirst) {
    ScratchFolder folder;
    // The local file has the bare name without an extension and content that cannot load. Had the
    // shipped preset been taken instead, the command would not fail with this message.
    WriteText(folder / "bell-choir", "not a property list\n");
    const ProgramRun run = RunCorvane({"tuning", "--preset", "bell-choir"}, folder.Path());
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(Contains(run.err, "not a property list")) << run.err;
}

TEST(ShippedPresets, AreListedInTheHelpWithTheirFolder) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane({"render", "--help"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0);
    // The list, its order and its line break are matched literally, so a preset added to or
    // renamed in the folder needs a change here as well.
    EXPECT_TRUE(Contains(run.out,
                         "Shipped presets, for --preset NAME: bell-choir, dorian-drone, "
                         "fifths-shimmer, whole-tone-metal\n  (in " CORVANE_SOURCE_PRESETS ")"))
        << run.out;
}

} // namespace
