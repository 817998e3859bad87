// What corvane shows: the parameters as the effect describes them, the tuning, the demo, the
// response plot and the help of every command.
#include "CliTestSupport.h"
#include "DemoSignal.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A substring test, so callers check that a phrase appears somewhere in the output but neither
// where nor how often. An empty part would be found in any text.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each search restarts one character past the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". Callers pass markers that cannot overlap themselves, which makes the
// result a plain number of occurrences.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The loop proves that each expected phrase is present, in no particular order. Menu entries are
// sampled rather than listed in full; filter type 1 is covered only by the line that names the
// default.
TEST(Info, ShowsTheEightParametersWithRangesDefaultsAndMenus) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane({"info"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"--fundamental HZ",
                             "Fundamental frequency (ID 0, hertz)",
                             "range 10 to 20000 Hz, default 200 Hz",
                             "--interpolation-time S",
                             "Interpolation time (ID 1, seconds)",
                             "range 0 to 60 s, default 5 s",
                             "--scale NAME|INDEX",
                             "Scale (ID 2, indexed)",
                             "range 0 to 12, default 5 (Dorian scale)",
                             "0  Octaves",
                             "1  Fifths",
                             "5  Dorian scale",
                             "12  Acoustic scale",
                             "--filters N",
                             "Number of filters (ID 3, indexed)",
                             "range 1 to 120, default 36",
                             "--bandwidth CENTS",
                             "Bandwidth (ID 4, cents)",
                             "range 0.01 to 100 cents, default 10 cents",
                             "--filter-type NAME|INDEX",
                             "Filter type (ID 5, indexed)",
                             "range 0 to 5, default 1 (Second-order bandpass)",
                             "0  Comb",
                             "2  Butterworth",
                             "3  Biquad",
                             "4  Constant gain",
                             "5  Goertzel",
                             "--mix PERCENT",
                             "Wet/dry mix (ID 6, percent)",
                             "range 0 to 100 %, default 100 %",
                             "--gain DB",
                             "Gain (ID 7, decibels)",
                             "range -30 to 30 dB, default 0 dB"})
        EXPECT_TRUE(Contains(run.out, line)) << "missing \"" << line << "\" in\n" << run.out;
    // The phrases above would still all be found if a ninth parameter were printed or one were
    // printed twice. Counting the ID markers closes that gap.
    EXPECT_EQ(Count(run.out, "(ID "), 8u);
}

// The tuning rule of the bank, for checking the published frequencies: slot i lies
// pattern[k] semitones (1.0594630944 each) above the base of its octave, and the base doubles
// (in single precision) each time the pattern starts again.
std::vector<double> TuningRule(float fundamental, const std::vector<unsigned>& pattern,
                               std::size_t slots, double sampleRate) {
    std::vector<double> frequencies;
    // Kept in float while the product below is taken in double, so the expected values follow the
    // single-precision rule. Doubling a float only raises its exponent, so no rounding builds up
    // from octave to octave.
    float base = fundamental;
    std::size_t k = 0;
    for (std::size_t i = 0; i < slots; ++i) {
        // With a base of 200 Hz and the pattern 0, 2, 3, 5, 7, 9, 10, slot 8 is the second note of
        // the second octave: 400 x 1.0594630944^2, about 448.985 Hz.
        const double f = double(base) * std::pow(1.0594630944, double(pattern[k]));
        // A slot at or above half the sample rate is stored as 0.0 instead of being left out, so
        // an index in the result is still the slot number. The caller drops these entries and
        // keeps the numbers of the rest.
        frequencies.push_back(f >= sampleRate / 2.0 ? 0.0 : f);
        // The modulo needs a pattern with at least one entry. With a single entry k is 0 after
        // each slot, so the base doubles each time: 200, 400, 800 Hz and so on.
        k = (k + 1) % pattern.size();
        if (k == 0) base = 2.0f * base;
    }
    return frequencies;
}

// The slot number and frequency of every line of the table.
std::vector<std::pair<std::size_t, double>> TableOf(const std::string& text) {
    std::vector<std::pair<std::size_t, double>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t slot = 0;
        double frequency = 0.0;
        // Room for the seven characters that the scan below allows, plus the terminating null.
        // Widening one means widening the other.
        char note[8];
        double cents = 0.0;
        // Only a line that yields all four fields counts as a row. The summary "36 of 36 slots
        // active." gives a slot number and then fails at "of", so it returns 1 and is skipped, as
        // headings are.
        if (std::sscanf(line.c_str(), "%zu %lf %7s %lf", &slot, &frequency, note, &cents) == 4)
            rows.emplace_back(slot, frequency);
    }
    return rows;
}

// Pairs the words given on the command line with the numbers TuningRule needs to work out the same
// table on its own. The two halves are kept in step by hand: changing an option such as --rate
// means changing sampleRate as well.
struct TuningCase {
    const char* what;
    std::vector<std::string> options;
    float fundamental;
    // Semitones above the octave's base, one entry per note of the scale, starting at 0. It must
    // not be empty, because TuningRule takes a remainder by its size.
    std::vector<unsigned> pattern;
    std::size_t slots;
    double sampleRate;
    // One complete row compared as text, spacing included, so it also pins the column layout, the
    // note name and the cents. It need not be slot 0: the octaves case uses slot 6, its last
    // active one.
    const char* firstRow;
    // Matched as a part of the output. The octaves case ends in a semicolon because the sentence
    // goes on when some slots are inactive.
    const char* summary;
};

// Names the case in test output (instead of its bytes).
void PrintTo(const TuningCase& c, std::ostream* out) {
    *out << c.what;
}

class Tuning : public testing::TestWithParam<TuningCase> {};

// Checks the table twice: one row as exact text, then each row's number and frequency against
// TuningRule.
TEST_P(Tuning, ListsThePublishedCentreOfEveryActiveSlot) {
    const TuningCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments{"tuning"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, c.firstRow)) << run.out;
    EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;

    const std::vector<double> expected =
        TuningRule(c.fundamental, c.pattern, c.slots, c.sampleRate);
    // Slot numbers are stored beside the frequencies, so a table that renumbered its rows after
    // leaving some out would be caught.
    std::vector<std::pair<std::size_t, double>> active;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] > 0.0) active.emplace_back(i, expected[i]);
    const auto rows = TableOf(run.out);
    // This has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(rows.size(), active.size()) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, active[i].first);
        // Printed to 0.001 Hz: only the print's rounding (half a step) and one step of a
        // rounding tie separate the two.
        EXPECT_NEAR(rows[i].second, active[i].second, 0.0015) << "slot " << rows[i].first;
    }
}

// In the octaves case slot 6 is 200 x 2^6 = 12800 Hz and slot 7 would be 25600 Hz, above the 22050
// Hz limit, so 7 of 10 slots remain. The other two cases stay below their limits throughout: the
// highest default slot, 35, lies at 200 x 2^5 = 6400 Hz.
INSTANTIATE_TEST_SUITE_P(Cases, Tuning,
                         testing::Values(
                             // 200 Hz lies 35.0 cents above G3 (196.00 Hz); its octaves likewise.
                             TuningCase{"defaults",
                                        {},
                                        200.0f,
                                        {0, 2, 3, 5, 7, 9, 10},
                                        36,
                                        44100.0,
                                        "   0         200.000  G3    +35.0",
                                        "36 of 36 slots active."},
                             TuningCase{"octaves_above_nyquist",
                                        {"--scale", "Octaves", "--filters", "10"},
                                        200.0f,
                                        {0},
                                        10,
                                        44100.0,
                                        "   6       12800.000  G9    +35.0",
                                        "7 of 10 slots active;"},
                             TuningCase{"concert_pitch_at_48_khz",
                                        {"--fundamental", "440", "--scale", "major triad",
                                         "--filters", "9", "--rate", "48000"},
                                        440.0f,
                                        {0, 4, 7},
                                        9,
                                        48000.0,
                                        "   0         440.000  A4     +0.0",
                                        "9 of 9 slots active."}),
                         [](const testing::TestParamInfo<TuningCase>& param) {
                             // GoogleTest builds the test's name from this, so the text must be
                             // unique within the suite and hold only letters, digits and
                             // underscores.
                             return std::string(param.param.what);
                         });

TEST(Demo, RendersTheBuiltInExcitationAndShowsTheTuning) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane({"demo"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "corvane-demo.wav")) << run.out;
    EXPECT_TRUE(Contains(run.out, "36 of 36 slots active.")) << run.out;

    const Audio output = ReadAudio(folder / "corvane-demo.wav");
    // The excitation is built in memory by the function from DemoSignal.h, so the expected output
    // does not rest on anything the program wrote.
    Audio excitation{kDemoChannels, int(kDemoSampleRate), 0, MakeDemoExcitation()};
    EXPECT_EQ(output.channels, 2);
    // Five seconds at 44100 Hz, 220500 frames: the output's length is fixed here apart from its
    // content.
    EXPECT_EQ(output.Frames(), 5 * 44100);
    // Exact equality of floats, with no tolerance: the demo must match the reference rendered in
    // blocks of 512 with no further options.
    EXPECT_EQ(output.samples, ReferenceRender(excitation, 512, {}));

    // A second run with a name of its own and --quiet; neither may change what is written.
    const ProgramRun named = RunCorvane({"demo", "elsewhere.wav", "--quiet"}, folder.Path());
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // The same bytes: nothing in the file depends on when it was written.
    EXPECT_EQ(ReadText(folder / "elsewhere.wav"), ReadText(folder / "corvane-demo.wav"));
}

TEST(Response, DrawsLabelledAxesACurveAndOneMarkPerActiveSlot) {
    ScratchFolder folder;
    const ProgramRun run = RunCorvane(
        {"response", "--scale", "octaves", "--filters", "9", "--svg", "plot.svg"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string svg = ReadText(folder / "plot.svg");
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(Contains(svg, "</svg>"));
    EXPECT_TRUE(Contains(svg, "Frequency (Hz)"));
    EXPECT_TRUE(Contains(svg, "Magnitude (dB)"));
    // The brackets on both sides tie the label to a whole text element, so "10k" cannot stand in
    // for it.
    EXPECT_TRUE(Contains(svg, ">1k</text>"));
    // Exactly one, so grid lines or marks drawn as polylines would break this check.
    EXPECT_EQ(Count(svg, "<polyline"), 1u);
    // 200 Hz in octaves: seven slots lie below 22050 Hz.
    EXPECT_EQ(Count(svg, "<title>slot "), 7u);
    EXPECT_TRUE(Contains(svg, "<title>slot 0: 200.000 Hz, G3 +35.0 cents</title>")) << svg;
    EXPECT_TRUE(Contains(run.out, "plot.svg")) << run.out;
}

TEST(Help, EveryCommandHasHelpWithExamples) {
    ScratchFolder folder;
    const ProgramRun top = RunCorvane({"--help"}, folder.Path());
    ASSERT_EQ(top.exitCode, 0);
    // The exit status list is part of the checked text: the two leading spaces and the gap after 4
    // must match as printed.
    for (const char* part :
         {"render", "info", "tuning", "response", "demo", "Exit status:", "  4  preset file"})
        EXPECT_TRUE(Contains(top.out, part)) << part << " missing in\n" << top.out;
    for (const char* command : {"render", "info", "tuning", "response", "demo"}) {
        const ProgramRun run = RunCorvane({command, "--help"}, folder.Path());
        EXPECT_EQ(run.exitCode, 0) << command;
        // The first example must follow its heading directly, indented by two spaces, and must use
        // the command being described.
        EXPECT_TRUE(Contains(run.out, "Examples:\n  corvane " + std::string(command))) << run.out;
    }
    const ProgramRun render = RunCorvane({"render", "--help"}, folder.Path());
    for (const char* option :
         {"--fundamental,--fundamental-frequency HZ", "--interpolation-time S",
          "--scale NAME|INDEX", "--filters,--number-of-filters N", "--bandwidth CENTS",
          "--filter-type NAME|INDEX", "--mix,--wet-dry-mix PERCENT", "--gain DB", "--block", "--at",
          "--preset", "--save-preset", "--preset-name", "--tail", "--format", "--quiet"})
        EXPECT_TRUE(Contains(render.out, option)) << option << " missing in\n" << render.out;
}

} // namespace
