// The words a user may give besides numbers: note names, times in seconds, menu entries by a
// word or prefix, and the nearest option for a misspelt one.
#include "CaseNames.h"
#include "CliTestSupport.h"
#include "EffectUnit.h"
#include "OptionSuggestion.h"
#include "ParameterValues.h"
#include "ToolkitError.h"
#include "ValueWords.h"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// A word as a test-case name, its characters told apart: "C#4" gives "Csharp4", "C-1" "Cminus1",
// "whole-tone" "whole_hyphen_tone", "1.5s" "1p5s", " 1s" "space_1s".
std::string WordName(std::string_view inWord) {
    // The result becomes part of a GoogleTest parameter name, which may hold only letters, digits
    // and underscores and has to be unique within its suite. That is why each special character
    // gets its own spelling: "whole-tone" gives "whole_hyphen_tone" while "whole tone" gives
    // "whole_tone". Letter case is kept, so "A2" and "a2" stay apart too.
    std::string name;
    for (std::size_t i = 0; i < inWord.size(); ++i) {
        const char c = inWord[i];
        // The length test comes first so that a hyphen at the very end never reads past the word.
        // The cast is needed because isdigit is undefined for negative char values.
        const bool beforeDigit =
            i + 1 < inWord.size() && std::isdigit(static_cast<unsigned char>(inWord[i + 1]));
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (c == '#')
            name += "sharp";
        else if (c == '.')
            name += 'p';
        else if (c == '-')
            name += beforeDigit ? "minus" : "_hyphen_";
        else if (c == ' ')
            name += i == 0 ? "space_" : "_";
        else
            name += '_';
    }
    return name;
}

// Asks a live unit for its parameters once, on first use, and keeps the list for the rest of the
// run. The module and unit are gone when the lambda returns; only the vector it hands back by
// value remains.
const std::vector<ParameterOption>& EffectParameters() {
    static const std::vector<ParameterOption> parameters = [] {
        const EffectModule module(CORVANE_MODULE);
        return EffectUnit(module).Parameters();
    }();
    return parameters;
}

// The spelling must belong to an existing parameter, since the result of the lookup is
// dereferenced without a test.
const ParameterOption& Parameter(const std::string& spelling) {
    return *FindParameter(EffectParameters(), spelling);
}

struct Word {
    const char* text;
    const char* spelling; // the option it is given to
    double expected;      // the value read; NaN: refused
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const Word& c, std::ostream* out) {
    *out << c.spelling << " " << c.text;
}

class ValueWord : public testing::TestWithParam<Word> {};

TEST_P(ValueWord, ReadsAsTheValueItNames) {
    const Word& c = GetParam();
    const ParameterOption& parameter = Parameter(c.spelling);
    // NaN compares unequal even to itself, so only isnan can recognise the mark for a refusal.
    if (std::isnan(c.expected)) {
        EXPECT_THROW(ParseParameterValue(parameter, c.text, "--test"), ToolkitError);
        return;
    }
    // A note is rounded once, to the float the unit stores.
    EXPECT_EQ(ParseParameterValue(parameter, c.text, "--test"), float(c.expected));
}

constexpr double kRefused = NAN;

// Expected notes are 440 Hz times 2^(n/12), with n counted in semitones from A4: Eb3 lies 18
// below, giving 440 * 2^-1.5, about 155.56 Hz. Menu rows expect the entry's number, whether the
// word is the whole entry, a prefix or in another case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueWord,
    testing::Values(Word{"A4", "fundamental", 440.0}, Word{"A2", "fundamental", 110.0},
                    Word{"a2", "fundamental", 110.0},
                    Word{"C4", "fundamental", 440.0 * std::pow(2.0, -9.0 / 12.0)},
                    Word{"C#4", "fundamental", 440.0 * std::pow(2.0, -8.0 / 12.0)},
                    Word{"Eb3", "fundamental", 440.0 * std::pow(2.0, -18.0 / 12.0)},
                    Word{"Bb0", "fundamental", 440.0 * std::pow(2.0, -47.0 / 12.0)},
                    Word{"C-1", "fundamental", kRefused}, // 8.2 Hz, below the range
                    Word{"H2", "fundamental", kRefused}, Word{"A", "fundamental", kRefused},
                    Word{"A4", "bandwidth", kRefused}, // notes only for frequencies
                    Word{"dorian", "scale", 5.0}, Word{"DORIAN SCALE", "scale", 5.0},
                    Word{"whole-tone", "scale", 9.0}, Word{"major triad", "scale", 2.0},
                    Word{"minor", "scale", 3.0}, Word{"oct", "scale", kRefused}, // ambiguous
                    Word{"major", "scale", kRefused},                            // ambiguous
                    Word{"butter", "filter-type", 2.0}, Word{"band-pass", "filter-type", 1.0},
                    Word{"second order", "filter-type", 1.0}, Word{"whole tone", "scale", 9.0},
                    Word{"goertzel", "filter-type", 5.0}, Word{"blues", "scale", kRefused}),
    [](const testing::TestParamInfo<Word>& param) {
        // The option is part of the name because a word may occur under two options: "A4" is read
        // for fundamental and refused for bandwidth.
        return case_names::FromText(param.param.spelling) + "_" + WordName(param.param.text);
    });

// A plain TEST can share the fixture's name because the parameterised suite is registered under
// its prefix, as Cases/ValueWord.
TEST(ValueWord, AnAmbiguousEntryListsTheCandidates) {
    try {
        ParseParameterValue(Parameter("scale"), "major", "--scale");
        // Reached only if the word was accepted; FAIL then leaves the test at once.
        FAIL() << "no refusal";
    } catch (const ToolkitError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"Major triad\""), std::string::npos) << message;
        EXPECT_NE(message.find("\"Major scale\""), std::string::npos) << message;
        // Only entries that match the typed word belong in the list, not the whole menu. The
        // search is case-sensitive.
        EXPECT_EQ(message.find("Minor"), std::string::npos) << message;
    }
}

struct Time {
    const char* text;
    std::int64_t frame; // when given as frames
    double seconds;     // when given as seconds; NaN otherwise
    bool refused;
};

void PrintTo(const Time& c, std::ostream* out) {
    *out << c.text;
}

class ChangeTime : public testing::TestWithParam<Time> {};

TEST_P(ChangeTime, IsReadAsFramesOrSeconds) {
    const Time& c = GetParam();
    // The parser takes a complete change, so every time gets the same assignment, as in
    // "1.5s:gain=3"; rows then differ only in their time.
    const std::string text = std::string(c.text) + ":gain=3";
    // Must be tested before the seconds: refused rows hold NaN there as well and would otherwise
    // be checked as frame counts.
    if (c.refused) {
        EXPECT_THROW(ParseScheduledChange(EffectParameters(), text), ToolkitError);
        return;
    }
    const ScheduledChange change = ParseScheduledChange(EffectParameters(), text);
    // The parser is given no sample rate, so a time in seconds stays in seconds, and a bare whole
    // number is a frame.
    if (std::isnan(c.seconds)) {
        EXPECT_FALSE(change.seconds.has_value());
        EXPECT_EQ(change.frame, c.frame);
    } else {
        // An assertion rather than an expectation, because the next line dereferences the
        // optional.
        ASSERT_TRUE(change.seconds.has_value());
        EXPECT_EQ(*change.seconds, c.seconds);
    }
}

// "0s" checks that zero seconds still counts as a time in seconds. "1.5" is refused where "1.5s"
// is not: without the suffix it would be a fraction of a frame.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeTime,
                         testing::Values(Time{"44100", 44100, NAN, false},
                                         Time{"1.5s", 0, 1.5, false}, Time{"0s", 0, 0.0, false},
                                         Time{"2e-3s", 0, 0.002, false}, Time{"-1s", 0, NAN, true},
                                         Time{"s", 0, NAN, true}, Time{"1.5", 0, NAN, true},
                                         Time{"1e9s", 0, NAN, true}, Time{" 1s", 0, NAN, true}),
                         [](const testing::TestParamInfo<Time>& param) {
                             return "time_" + WordName(param.param.text);
                         });

TEST(ChangeTime, SecondsMeanTheSameMomentAtAnyRate) {
    // A quarter of a second is frame 11025 at 44100 Hz and frame 12000 at 48000 Hz. Both rates
    // divide by 4 without remainder, so rate / 4 is exact, and the change falls halfway through
    // the half-second input.
    for (const int rate : {44100, 48000}) {
        ScratchFolder folder;
        const Audio input{1, rate, 0, TestSignal(1, rate / 2)};
        WriteFloatWav(folder / "in.wav", input);
        const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--interpolation-time",
                                           "0", "--at", "0.25s:fundamental=A3"},
                                          folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<float> expected = ReferenceRender(
            input, 512, {{kInterpolationTimeID, 0.0f}}, {{rate / 4, kFundamentalID, 220.0f}});
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, expected) << rate << " Hz";
    }
}

struct Misspelling {
    const char* typed;
    const char* suggested; // "" for none
};

void PrintTo(const Misspelling& c, std::ostream* out) {
    *out << c.typed;
}

class UnknownOption : public testing::TestWithParam<Misspelling> {};

TEST_P(UnknownOption, NamesItselfAndTheNearestValidOne) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", GetParam().typed, "1"}, folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    // Cuts off an attached value, so "--gian=3" is looked for as "--gian". Without an equals sign
    // find returns npos, and substr keeps the whole text.
    const std::string name =
        std::string(GetParam().typed).substr(0, std::string(GetParam().typed).find('='));
    EXPECT_NE(run.err.find("unknown option " + name), std::string::npos) << run.err;
    // Tests the first character: an empty string means that no suggestion may appear. The pointer
    // itself must not be null.
    if (*GetParam().suggested)
        EXPECT_NE(run.err.find(std::string("did you mean ") + GetParam().suggested + "?"),
                  std::string::npos)
            << run.err;
    else
        EXPECT_EQ(run.err.find("did you mean"), std::string::npos) << run.err;
    // A refused command line leaves no out.wav behind.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownOption,
                         testing::Values(Misspelling{"--fundamnetal", "--fundamental"},
                                         Misspelling{"--fitler-type", "--filter-type"},
                                         Misspelling{"--gian=3", "--gain"},
                                         Misspelling{"--reverb", ""}),
                         [](const testing::TestParamInfo<Misspelling>& param) {
                             return case_names::FromText(param.param.typed);
                         });

TEST(GlobalOptions, VersionAndQuietBeforeTheCommand) {
    ScratchFolder folder;
    const ProgramRun version = RunCorvane({"--version"}, folder.Path());
    EXPECT_EQ(version.exitCode, 0);
    // The version macro has to be a string literal, as it is joined to its neighbours at compile
    // time. The whole output is compared, so an extra line would fail.
    EXPECT_EQ(version.out, "corvane " CORVANE_TEST_VERSION "\n");
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    const ProgramRun quiet = RunCorvane({"--quiet", "render", "in.wav", "out.wav"}, folder.Path());
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    // Joining both streams makes a message on either one fail the test.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(GlobalOptions, NoteNamesReachTheEffectAsTheirFrequency) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 2000)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--fundamental", "A2"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A2 is 24 semitones below A4, so 440 / 4 = 110 Hz, which a float holds exactly; the samples
    // can therefore be compared without a tolerance.
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples,
              ReferenceRender(input, 512, {{kFundamentalID, 110.0f}}));
}

} // namespace
