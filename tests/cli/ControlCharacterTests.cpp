// Control characters (C0, DEL and C1) in preset names and keys: shown escaped, never written raw
// to the terminal, and never written into a preset.
#include "CliTestSupport.h"
#include "ControlCharacters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One case: HoldsControlCharacter(text) should give control, and ShownText(text) should give
// shown. The name in what becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
struct Shown {
    const char* what;
    std::string text;
    std::string shown;
    bool control;
};

// GoogleTest calls this to print a parameter. Printing the name alone keeps the raw control
// characters of a case out of the test's own output.
void PrintTo(const Shown& inCase, std::ostream* outStream) {
    *outStream << inCase.what;
}

class ControlCharacterText : public testing::TestWithParam<Shown> {};

TEST_P(ControlCharacterText, IsFoundAndShownEscaped) {
    EXPECT_EQ(HoldsControlCharacter(GetParam().text), GetParam().control);
    EXPECT_EQ(ShownText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharacterText,
    testing::Values(Shown{"Plain", "Whole tones", "Whole tones", false},
                    Shown{"EscapeSequence", "\x1B[2Jbell", "\\x1B[2Jbell", true},
                    Shown{"TabAndDelete", "a\tb\x7F", "a\\x09b\\x7F", true},
                    // U+009B, the one-character escape sequence introducer, as UTF-8.
                    Shown{"C1Introducer",
                          "bell\xC2\x9B"
                          "2J",
                          "bell\\u009B2J", true},
                    Shown{"FirstAndLastC1", "\xC2\x80-\xC2\x9F", "\\u0080-\\u009F", true},
                    // U+00A0 and U+00E9 share the lead byte of C1 and are text.
                    Shown{"NoBreakSpaceAndAccent", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9", false}),
    [](const testing::TestParamInfo<Shown>& inInfo) { return std::string(inInfo.param.what); });

// Whether a program's messages hold a control character besides their line ends.
bool HoldsRawControl(std::string inText) {
    // A line feed is itself a C0 character and would make every message fail. The text is passed
    // by value, so the caller's string stays whole.
    std::erase(inText, '\n');
    return HoldsControlCharacter(inText);
}

// Each test edits a preset that the program itself has just saved, so apart from the edited place
// the file is as the program writes it.
class ControlCharacterPreset : public testing::Test {
protected:
    void SetUp() override {
        WriteFloatWav(mFolder / "in.wav", {1, 44100, 0, TestSignal(1, 2000)});
        const ProgramRun saved =
            RunCorvane({"render", "in.wav", "first.wav", "--quiet", "--preset-name", "PLAIN",
                        "--save-preset", "plain.preset"},
                       mFolder.Path());
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        mPlain = ReadText(mFolder / "plain.preset");
        // WritePresetNamed relies on this: without PLAIN in the text, its replace would throw.
        ASSERT_NE(mPlain.find("<string>PLAIN</string>"), std::string::npos) << mPlain;
        // Removed so that a later folder listing shows only the input and what the test itself
        // made.
        std::filesystem::remove(mFolder / "first.wav");
        std::filesystem::remove(mFolder / "plain.preset");
    }

    // The saved preset with its name replaced by this XML text.
    void WritePresetNamed(const std::string& inName) {
        std::string text = mPlain;
        // The name goes in as XML source, so it can hold character references, which the program's
        // parser has to resolve.
        text.replace(text.find("PLAIN"), 5, inName);
        WriteText(mFolder / "named.preset", text);
    }

    ScratchFolder mFolder;
    std::string mPlain;
};

TEST_F(ControlCharacterPreset, ANameWithAnEscapeSequenceLoadsButIsNotSavedAgain) {
    WritePresetNamed("&#27;]0;owned&#7;&#155;2J");
    const ProgramRun loaded =
        RunCorvane({"render", "in.wav", "out.wav", "--preset", "named.preset"}, mFolder.Path());
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    // Without this, the listing after the refused run could not show that the run wrote no output.
    std::filesystem::remove(mFolder / "out.wav");

    const ProgramRun again = RunCorvane({"render", "in.wav", "out.wav", "--preset", "named.preset",
                                         "--save-preset", "again.preset"},
                                        mFolder.Path());
    // The name that could be loaded cannot be saved, and the whole run is refused: neither the
    // audio nor the new preset appears in the folder.
    EXPECT_EQ(again.exitCode, 4) << again.err;
    EXPECT_NE(again.err.find("\"\\x1B]0;owned\\x07\\u009B2J\" holds control characters"),
              std::string::npos)
        << again.err;
    EXPECT_FALSE(HoldsRawControl(again.err + again.out)) << again.err;
    EXPECT_EQ(mFolder.Files(), (std::vector<std::string>{"in.wav", "named.preset"}));

    // A name given on the command line takes the place of the loaded one, so the same preset can
    // now be saved.
    const ProgramRun renamed =
        RunCorvane({"render", "in.wav", "out.wav", "--preset", "named.preset", "--preset-name",
                    "Renamed", "--save-preset", "again.preset"},
                   mFolder.Path());
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_NE(renamed.out.find("Saved the preset \"Renamed\""), std::string::npos) << renamed.out;
    const std::string saved = ReadText(mFolder / "again.preset");
    EXPECT_NE(saved.find("<string>Renamed</string>"), std::string::npos) << saved;
    // No character reference is left anywhere in the file, so the old name has not been kept in
    // another entry either.
    EXPECT_EQ(saved.find("&#"), std::string::npos) << saved;
}

TEST_F(ControlCharacterPreset, AKeyWithAnEscapeSequenceIsShownEscapedInTheRefusal) {
    std::string text = mPlain;
    // Placed before the first key, the new key and its value form a complete pair inside the
    // dictionary.
    text.insert(text.find("<key>"), "<key>&#27;[2J</key><date>2024-01-01T00:00:00Z</date>");
    WriteText(mFolder / "key.preset", text);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--preset", "key.preset"}, mFolder.Path());
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("\"\\x1B[2J\""), std::string::npos) << run.err;
    EXPECT_FALSE(HoldsRawControl(run.err)) << run.err;
}

// The name comes from the command line here, so the status is 2, where a name loaded from a preset
// gives 4. Not even the audio output is written.
TEST(PresetNameOption, AC1ControlIsRefusedAndNothingWritten) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--preset-name",
                                       "bell\xC2\x9B"
                                       "2Jchoir",
                                       "--save-preset", "bell.preset"},
                                      folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--preset-name: \"bell\\u009B2Jchoir\""), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.wav"});
}

} // namespace
