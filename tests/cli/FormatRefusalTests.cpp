// An output that cannot take the render is refused before anything is rendered or written, with
// exit status 2 and what would work; the formats that stream are written to a pipe, and FLAC
// and CAF are read from one.
#include "CliTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// One refused command line. Every entry of messageParts has to appear in the error text, in any
// order. The name in what also names the test, so it uses underscores instead of spaces or dashes.
struct FormatRefusal {
    const char* what;
    std::vector<std::string> arguments; // run in a folder holding in.wav (44.1 kHz)
    bool toPipe;                        // standard output is a pipe
    std::vector<std::string> messageParts;
};

// Found by GoogleTest through the argument's type; a failing case is then reported by its name and
// not as a dump of the structure.
void PrintTo(const FormatRefusal& c, std::ostream* out) {
    *out << c.what;
}

class RefusesFormat : public testing::TestWithParam<FormatRefusal> {};

TEST_P(RefusesFormat, BeforeRenderingWithStatus2AndWhatWouldWork) {
    const FormatRefusal& c = GetParam();
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 2000)});
    // The pipe variant gets an empty standard input, which is closed at once; these cases read
    // in.wav from the folder.
    const ProgramRun run = c.toPipe ? RunCorvaneOnPipes(c.arguments, folder.Path(), "")
                                    : RunCorvane(c.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(run.err.rfind("corvane: error: ", 0), 0u) << run.err;
    for (const std::string& part : c.messageParts)
        EXPECT_NE(run.err.find(part), std::string::npos)
            << "missing \"" << part << "\" in " << run.err;
    EXPECT_EQ(run.out, "") << "nothing reaches standard output";
    // The input alone is left, so no empty or partial output file was created.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.wav"});
}

// Shared by the cases whose format cannot go to a pipe: the refusal has to name the types that
// can.
const std::vector<std::string> kStreamingTypes{"--type ogg, opus or au"};

// A dash as the output means standard output. It has no extension to choose a format by, so --type
// names it.
std::vector<std::string> ToPipe(const char* type) {
    return {"render", "in.wav", "-", "--type", type};
}

// The expected parts name both the obstacle and a way round it. Opus at 44100 Hz, for example, is
// answered with the rates it takes and with .ogg as another choice. Opus to a pipe is refused here
// for its rate alone; at 48000 Hz it streams, as StreamsToAPipe shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesFormat,
    testing::Values(
        FormatRefusal{"opus_at_44100_hz",
                      {"render", "in.wav", "out.opus"},
                      false,
                      {"Opus takes 8000, 12000, 16000, 24000 or 48000 Hz", "44100", ".ogg"}},
        FormatRefusal{"opus_to_a_pipe_at_44100_hz", ToPipe("opus"), true, {"Opus", "44100"}},
        FormatRefusal{"float_in_flac",
                      {"render", "in.wav", "out.flac", "--format", "float"},
                      false,
                      {"no floating-point samples", "pcm24 or pcm16", ".wav"}},
        FormatRefusal{"integers_in_ogg",
                      {"render", "in.wav", "out.ogg", "--format", "pcm16"},
                      false,
                      {"Vorbis only", "leave out --format", ".flac"}},
        FormatRefusal{"unknown_dither",
                      {"render", "in.wav", "out.wav", "--format", "pcm16", "--dither", "rpdf"},
                      false,
                      {"--dither", "'rpdf'", "none or tpdf"}},
        FormatRefusal{"wav_to_a_pipe", ToPipe("wav"), true, kStreamingTypes},
        FormatRefusal{"flac_to_a_pipe", ToPipe("flac"), true, kStreamingTypes},
        FormatRefusal{"aiff_to_a_pipe", ToPipe("aiff"), true, kStreamingTypes},
        FormatRefusal{"caf_to_a_pipe", ToPipe("caf"), true, kStreamingTypes},
        FormatRefusal{"w64_to_a_pipe", ToPipe("w64"), true, kStreamingTypes},
        FormatRefusal{"rf64_to_a_pipe", ToPipe("rf64"), true, kStreamingTypes}),
    [](const testing::TestParamInfo<FormatRefusal>& param) {
        // GoogleTest accepts only letters, digits and underscores here, and each name once per
        // suite.
        return std::string(param.param.what);
    });

struct Streamed {
    const char* type;
    int format; // of what arrives through the pipe
    bool exact; // lossless: the samples are the render's (Vorbis and Opus are lossy)
};

void PrintTo(const Streamed& c, std::ostream* out) {
    *out << c.type;
}

class StreamsToAPipe : public testing::TestWithParam<Streamed> {};

TEST_P(StreamsToAPipe, AFormatThatStreamsIsWrittenWhole) {
    const Streamed& c = GetParam();
    ScratchFolder folder;
    // All the types share this input, so its rate has to be one that Opus takes; 44100 Hz would be
    // refused.
    const Audio input{1, 48000, 0, TestSignal(1, 4000)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run = RunCorvaneOnPipes({"render", "in.wav", "-", "--type", c.type, "--quiet"},
                                             folder.Path(), "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard output holds the audio file itself, byte for byte, and is read back through a
    // scratch file.
    const Audio output = ReadAudioBytes(run.out);
    EXPECT_EQ(output.format, c.format);
    // The length has to be exact for the lossy types too, so no padding from the encoder may
    // remain at either end.
    ASSERT_EQ(output.Frames(), 4000);
    // Float AU stores the samples without rounding, so they can be compared for equality. For
    // Vorbis and Opus the format and the length are all that is checked.
    if (c.exact) {
        EXPECT_EQ(output.samples, ReferenceRender(input, 512, {}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsToAPipe,
                         testing::Values(Streamed{"au", SF_FORMAT_AU | SF_FORMAT_FLOAT, true},
                                         Streamed{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
                                         Streamed{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false}),
                         [](const testing::TestParamInfo<Streamed>& param) {
                             return std::string(param.param.type);
                         });

// The name is the input's file name, and the part after its dot names the test.
struct PipedInput {
    const char* name;
    int format; // written with libsndfile into the file piped in
};

void PrintTo(const PipedInput& c, std::ostream* out) {
    *out << c.name;
}

class ReadsFromAPipe : public testing::TestWithParam<PipedInput> {};

TEST_P(ReadsFromAPipe, AsFromTheFile) {
    const PipedInput& c = GetParam();
    ScratchFolder folder;
    const Audio input{2, 44100, 0, TestSignal(2, 6000)};
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = c.format;
    SNDFILE* file = sf_open((folder / c.name).c_str(), SFM_WRITE, &info);
    // Stops before the null handle is used; sf_strerror(nullptr) gives the reason why the last
    // open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, input.samples.data(), input.Frames());
    sf_close(file);

    // The render from the file is the yardstick, not ReferenceRender on the input: 24-bit FLAC has
    // already rounded the samples, and both runs start from the same rounded file.
    const ProgramRun fromFile = RunCorvane({"render", c.name, "file.wav"}, folder.Path());
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    // Standard input has no name, so the format has to be recognised from the bytes, and a pipe
    // cannot be rewound to read them again.
    const ProgramRun fromPipe =
        RunCorvaneOnPipes({"render", "-", "pipe.wav"}, folder.Path(), ReadText(folder / c.name));
    ASSERT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    const Audio expected = ReadAudio(folder / "file.wav");
    // Without this check, two renders cut short in the same way would still match.
    EXPECT_EQ(expected.Frames(), 6000);
    EXPECT_EQ(ReadAudio(folder / "pipe.wav").samples, expected.samples);
}

// The test's name is cut from the file name, since a dot is not allowed in it: in "in.flac" the
// dot is at index 2, so the name starts at index 3 and is "flac".
INSTANTIATE_TEST_SUITE_P(Cases, ReadsFromAPipe,
                         testing::Values(PipedInput{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                                         PipedInput{"in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
                                         PipedInput{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}),
                         [](const testing::TestParamInfo<PipedInput>& param) {
                             std::string name = param.param.name;
                             return name.substr(name.find('.') + 1);
                         });

} // namespace
