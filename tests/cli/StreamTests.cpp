// corvane fits a shell pipeline: "-" reads standard input and writes standard output, with the
// same samples as a render between files; messages stay off standard output.
#include "CliTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

TEST(Stream, PipesInAndOutGiveTheSameSamplesAsFiles) {
    ScratchFolder folder;
    const Audio input{2, 48000, 0, TestSignal(2, 5000)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun fileRun = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    ASSERT_EQ(fileRun.exitCode, 0) << fileRun.err;
    const Audio fromFiles = ReadAudio(folder / "out.wav");

    const ProgramRun piped =
        RunCorvaneOnPipes({"render", "-", "-"}, folder.Path(), ReadText(folder / "in.wav"));
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    const Audio fromPipes = ReadAudioBytes(piped.out);
    EXPECT_EQ(fromPipes.format, SF_FORMAT_AU | SF_FORMAT_FLOAT); // a pipe cannot take a WAV
    EXPECT_EQ(fromPipes.sampleRate, 48000);
    EXPECT_EQ(fromPipes.channels, 2);
    EXPECT_EQ(fromPipes.samples, fromFiles.samples);
    // The summary went to standard error.
    EXPECT_NE(piped.err.find("Rendered 5000 frames"), std::string::npos) << piped.err;
}

TEST(Stream, PipeInToAFileAndAFileOutToAPipe) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 3000)};
    WriteFloatWav(folder / "in.wav", input);
    const std::vector<float> expected = ReferenceRender(input, 512, {});

    const ProgramRun in = RunCorvaneOnPipes({"render", "-", "out.wav", "--quiet"}, folder.Path(),
                                            ReadText(folder / "in.wav"));
    ASSERT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(in.out, "");
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, expected);

    const ProgramRun out =
        RunCorvaneOnPipes({"render", "in.wav", "-", "--type", "au", "--quiet"}, folder.Path(), "");
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(ReadAudioBytes(out.out).samples, expected);
}

TEST(Stream, StandardOutputRedirectedToAFileIsAWav) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 2000)};
    WriteFloatWav(folder / "in.wav", input);
    // RunCorvane captures standard output in a file, which can seek.
    const ProgramRun run = RunCorvane({"render", "in.wav", "-", "--quiet"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudioBytes(run.out);
    EXPECT_EQ(output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(output.samples, ReferenceRender(input, 512, {}));
}

} // namespace
