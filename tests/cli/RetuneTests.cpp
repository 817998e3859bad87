// The retune mode from the command line: --retune's words, its refusals, and that the mode
// reaches the unit, in a single render and in a batch. The unit keeps it apart from its saved
// state, so a preset saved under either mode is the same.
//
// The tests named ...RingThrough... need a unit that answers kCorvaneProperty_RetuneMode.
#include "CliTestSupport.h"
#include "EffectUnit.h"
#include "RetuneWords.h"
#include "StatusNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Word {
    const char* text;
    CorvaneRetuneMode mode;
};

// Each mode is read in two spellings, then turned into its own word and read again, so
// RetuneModeWord and ParseRetuneMode must stay inverses of each other.
TEST(RetuneWords, BothModesReadInAnyLetterCaseAndNameThemselves) {
    for (const Word& c :
         {Word{"clear", kCorvaneRetune_Clear}, Word{"CLEAR", kCorvaneRetune_Clear},
          Word{"ring", kCorvaneRetune_RingThrough}, Word{"Ring", kCorvaneRetune_RingThrough}}) {
        EXPECT_EQ(ParseRetuneMode(c.text, "--retune"), c.mode) << c.text;
        EXPECT_EQ(ParseRetuneMode(RetuneModeWord(c.mode), "--retune"), c.mode) << c.text;
    }
}

TEST(RetuneWords, AnyOtherWordIsRefusedNamingBothWords) {
    // These are near misses: nothing at all, a number, a longer phrase, words that merely begin
    // with a valid one, and a valid word after a space. Matching by prefix or trimming blanks
    // would let some of them through.
    for (const char* text : {"", "1", "ring through", "ringing", "clears", " clear"}) {
        try {
            // The label is passed without dashes here, which shows that the message starts with
            // whatever name the caller gives.
            ParseRetuneMode(text, "retune");
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the remaining words.
            ADD_FAILURE() << "\"" << text << "\" was read";
        } catch (const ToolkitError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::kBadOption);
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("retune: \"" + std::string(text) + "\"", 0), 0u) << message;
            EXPECT_NE(message.find("\"clear\""), std::string::npos) << message;
            EXPECT_NE(message.find("\"ring\""), std::string::npos) << message;
        }
    }
}

// A value the unit does not define must come back as the unit's refusal, named.
TEST(RetuneMode, AModeTheUnitRefusesBecomesAnEffectErrorNamingItsStatus) {
    // Declared before the unit that is built from it, so it is destroyed after the unit.
    const EffectModule module(CORVANE_MODULE);
    EffectUnit unit(module);
    try {
        // The cast gets a number past the typed setter that is neither of the two modes, so the
        // refusal has to come from the unit.
        unit.SetRetuneMode(CorvaneRetuneMode(7));
        ADD_FAILURE() << "the unit took retune mode 7";
    } catch (const EffectStatusError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::kModule);
        EXPECT_NE(error.Status(), noErr);
        EXPECT_NE(std::string(error.what()).find(StatusName(error.Status())), std::string::npos)
            << error.what();
    }
}

TEST(RetuneMode, ANewUnitIsInClearAndTakesClear) {
    const EffectModule module(CORVANE_MODULE);
    EffectUnit unit(module);
    EXPECT_EQ(unit.RetuneMode(), kCorvaneRetune_Clear);
    unit.SetRetuneMode(kCorvaneRetune_Clear);
    EXPECT_EQ(unit.RetuneMode(), kCorvaneRetune_Clear);
}

TEST(RetuneMode, RingThroughIsKeptUntilClearIsSetAndANewUnitStartsInClear) {
    const EffectModule module(CORVANE_MODULE);
    EffectUnit unit(module);
    unit.SetRetuneMode(kCorvaneRetune_RingThrough);
    EXPECT_EQ(unit.RetuneMode(), kCorvaneRetune_RingThrough);
    // Preparing comes after the mode is set, so this shows that the mode survives initialization.
    unit.Prepare(48000.0, 2);
    EXPECT_EQ(unit.RetuneMode(), kCorvaneRetune_RingThrough) << "initializing kept the mode";
    // A second unit from the same module, made while the first is still in ring through: the mode
    // belongs to a unit and is not shared through the module.
    EXPECT_EQ(EffectUnit(module).RetuneMode(), kCorvaneRetune_Clear);
    unit.SetRetuneMode(kCorvaneRetune_Clear);
    EXPECT_EQ(unit.RetuneMode(), kCorvaneRetune_Clear);
}

// Three seconds of the shipped melody over the test signal, its notes gliding for 50 ms.
class RetuneRender : public testing::Test {
protected:
    static constexpr std::int64_t kFrames = 3 * 44100;

    // GoogleTest builds a new fixture for each test, so each one gets its own folder and input.
    // mFolder is declared further down but, as a member, is ready before this body runs.
    RetuneRender() { WriteFloatWav(mFolder / "in.wav", {2, 44100, 0, TestSignal(2, kFrames)}); }

    // The caller's options follow a fixed set that includes the melody and the 50 ms glide;
    // without changes of pitch the two modes could not be told apart.
    ProgramRun Run(const std::string& output, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{
            "render", "in.wav", output, "--quiet", "--midi", CORVANE_MELODY, "--interpolation-time",
            "0.05"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunCorvane(arguments, mFolder.Path());
    }
    // A failed run is recorded and yields an empty vector, so no attempt is made to read an output
    // that may not exist.
    std::vector<float> Render(const std::string& output, const std::vector<std::string>& options) {
        const ProgramRun run = Run(output, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? ReadAudio(mFolder / output).samples : std::vector<float>{};
    }

    ScratchFolder mFolder;
};

TEST_F(RetuneRender, ClearIsTheDefault) {
    // Both renders use the same block length because the sound in clear depends on it; the mode's
    // word is then the only difference.
    EXPECT_EQ(Render("clear.wav", {"--retune", "clear", "--block", "64"}),
              Render("default.wav", {"--block", "64"}));
}

TEST_F(RetuneRender, ABadWordIsRefusedBeforeAnythingIsWritten) {
    const ProgramRun run = Run("out.wav", {"--retune", "ringing"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
              "corvane: error: --retune: \"ringing\" is not a retune mode; give \"clear\" (every "
              "change clears the bank) or \"ring\" (the bank rings through changes)\n");
    // Only the input is left, so neither an output nor a temporary file was made.
    EXPECT_EQ(mFolder.Files(), std::vector<std::string>{"in.wav"});
}

// Ring through steps a glide on a grid of frames, not once per render call: the render calls'
// length no longer matters, where in clear it does.
TEST_F(RetuneRender, RingThroughSoundsTheSameAtEveryBlockAndUnlikeClear) {
    // The render at 64 frames is the yardstick for the others. 1156 is not a multiple of 64 (18 x
    // 64 = 1152), so the calls begin at different frames.
    const std::vector<float> ring64 = Render("ring64.wav", {"--retune", "ring", "--block", "64"});
    // 3 x 44100 = 132300 frames of two channels give 264600 samples. This check comes first
    // because two failed renders would both be empty and so compare equal.
    ASSERT_EQ(std::int64_t(ring64.size()), 2 * kFrames);
    EXPECT_EQ(Render("ring1156.wav", {"--retune", "ring", "--block", "1156"}), ring64);
    EXPECT_EQ(Render("ring1.wav", {"--retune", "RING", "--block", "1"}), ring64);
    // The last two comparisons guard against an empty success: ring must differ from clear, and
    // clear must change with the block length.
    EXPECT_NE(Render("clear64.wav", {"--retune", "clear", "--block", "64"}), ring64);
    EXPECT_NE(Render("clear64.wav", {"--block", "64"}),
              Render("clear1156.wav", {"--block", "1156"}));
}

TEST_F(RetuneRender, RingThroughReachesEveryFileOfABatch) {
    const std::vector<float> single = Render("single.wav", {"--retune", "ring"});
    // The arguments are written out because Run always names an output file, while a batch takes a
    // folder. They must otherwise match Run's for the comparison with the single render to hold.
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "--out-dir", "batch", "--quiet", "--jobs", "2", "--midi",
                    CORVANE_MELODY, "--interpolation-time", "0.05", "--retune", "ring"},
                   mFolder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAudio(mFolder / "batch/in.wav").samples, single);
    // Without this, a mode ignored in both the single render and the batch would still pass.
    EXPECT_NE(single, Render("clear.wav", {}));
}

TEST_F(RetuneRender, RingThroughIsNotSavedInAPreset) {
    Render("ring.wav", {"--retune", "ring", "--save-preset", "ring.preset"});
    Render("clear.wav", {"--save-preset", "clear.preset"});
    // Compared as whole files, so the mode may not show up anywhere in the preset, in any form.
    EXPECT_EQ(ReadText(mFolder / "ring.preset"), ReadText(mFolder / "clear.preset"));
}

} // namespace
