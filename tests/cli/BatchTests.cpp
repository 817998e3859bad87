// Many inputs at once: each rendered into the folder under its own name, as a render of that
// file alone would be; a bad file is reported and the others still render.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The broken file stands between the two good ones, so rendering has to go on past it. The good
// files differ in channel count and sample rate, so a setting carried over from one to the other
// would show in the samples.
TEST(Batch, RendersEveryGoodFileAndReportsTheBadOne) {
    ScratchFolder folder;
    const Audio first{1, 44100, 0, TestSignal(1, 3000)};
    const Audio second{2, 48000, 0, TestSignal(2, 2500)};
    WriteFloatWav(folder / "first.wav", first);
    WriteFloatWav(folder / "second.wav", second);
    WriteText(folder / "broken.wav", "no audio in here\n");
    const ProgramRun run = RunCorvane({"render", "first.wav", "broken.wav", "second.wav",
                                       "--out-dir", "rendered", "--jobs", "2", "--filters", "12"},
                                      folder.Path());
    EXPECT_EQ(run.exitCode, 3) << run.err; // the bad file's status: input unreadable
    EXPECT_NE(run.err.find("broken.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("2 of 3 files rendered"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("failed"), std::string::npos) << run.out;

    // The unit's counterpart of --filters 12 on the command line. The samples are compared for
    // exact equality, without a tolerance.
    const std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values{
        {kFiltersID, 12.0f}};
    EXPECT_EQ(ReadAudio(folder / "rendered/first.wav").samples,
              ReferenceRender(first, 512, values));
    EXPECT_EQ(ReadAudio(folder / "rendered/second.wav").samples,
              ReferenceRender(second, 512, values));
    EXPECT_FALSE(std::filesystem::exists(folder / "rendered/broken.wav"));
    // Listing the folder also catches a partial or temporary file left under some other name. The
    // names are sorted because directory_iterator gives them in no fixed order.
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "rendered"))
        made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"first.wav", "second.wav"}));
}

// Only the file name of an input is kept: sub/b.wav arrives as out/b.wav. The folder out does not
// exist beforehand, so the program has to make it.
TEST(Batch, AllGoodFilesExitWithSuccess) {
    ScratchFolder folder;
    WriteFloatWav(folder / "a.wav", {1, 44100, 0, TestSignal(1, 1000)});
    std::filesystem::create_directory(folder / "sub");
    WriteFloatWav(folder / "sub/b.wav", {1, 44100, 0, TestSignal(1, 1000)});
    const ProgramRun run =
        RunCorvane({"render", "a.wav", "sub/b.wav", "--out-dir", "out"}, folder.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "out/a.wav"));
    EXPECT_TRUE(std::filesystem::exists(folder / "out/b.wav"));
}

// With "." as the output folder, a.wav would be written over the input being read.
TEST(Batch, RenderingIntoTheInputsOwnFolderIsRefusedForThatFile) {
    ScratchFolder folder;
    WriteFloatWav(folder / "a.wav", {1, 44100, 0, TestSignal(1, 1000)});
    // The whole file is kept as bytes, so that even a rewritten header with equal samples would be
    // noticed.
    const std::string before = ReadText(folder / "a.wav");
    const ProgramRun run = RunCorvane({"render", "a.wav", "--out-dir", "."}, folder.Path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("same file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(folder / "a.wav"), before);
}

TEST(ScheduledChanges, AThousandInsideOneBlockRenderAsTheUnitRendersThemFrameByFrame) {
    ScratchFolder folder;
    // As long as the --block value below, so the whole render is one block and all 1000 changes
    // fall inside it.
    const Audio input{2, 44100, 0, TestSignal(2, 512)};
    WriteFloatWav(folder / "in.wav", input);
    // Two changes at each of the first 500 frames: more than the unit takes in one call (256).
    std::vector<std::string> arguments{"render", "in.wav", "out.wav", "--block", "512"};
    std::vector<ParameterChange> changes;
    for (std::int64_t frame = 0; frame < 500; ++frame) {
        // Both values are whole numbers, so the text on the command line gives the same float as
        // the reference gets. Frame 20, for example, has gain 20 % 13 - 6 = 1 and mix 20.
        const float gain = float(frame % 13) - 6.0f;
        const float mix = float(frame % 101);
        arguments.push_back("--at");
        arguments.push_back(std::to_string(frame) + ":gain=" + std::to_string(int(gain)));
        arguments.push_back("--at");
        arguments.push_back(std::to_string(frame) + ":mix=" + std::to_string(int(mix)));
        changes.push_back({frame, kGainID, gain});
        changes.push_back({frame, kMixID, mix});
    }
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Rendered one frame per call, every call carries that frame's two changes.
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReferenceRender(input, 1, {}, changes));
}

// All 300 changes fall on one frame, so shorter render calls cannot spread them below the 256 that
// one call takes; the earlier ones have to be dropped.
TEST(ScheduledChanges, OnlyTheLastChangeOfAParameterAtOneFrameIsHeard) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 600)};
    WriteFloatWav(folder / "in.wav", input);
    std::vector<std::string> arguments{"render", "in.wav", "out.wav"};
    for (int i = 0; i < 300; ++i) {
        arguments.push_back("--at");
        // The gains run through 0 to 6 again and again. The last one, at i = 299, is 299 % 7 = 5,
        // which is neither the first nor the largest, so picking either of those would fail the
        // comparison.
        arguments.push_back("100:gain=" + std::to_string(i % 7));
    }
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples,
              ReferenceRender(input, 512, {}, {{100, kGainID, float(299 % 7)}}));
}

} // namespace
