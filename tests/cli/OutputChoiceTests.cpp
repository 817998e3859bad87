// The output's format is chosen from the request and the predicted size before anything is
// written: RF64 past 4 GiB, integer samples where the container holds no float, and refusals
// with the reason.
#include "CliTestSupport.h"
#include "OutputFormat.h"
#include "ToolkitError.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Checks how an output request turns into a libsndfile format, a downgrade flag and notes, or into
// a thrown ToolkitError. Each table row pairs a request built by Request() with the expected
// decision, and the parameterized test passes it to ChooseOutputFormat. No audio is written for
// these rows, so sizes around 4 GiB cost nothing to test. The plain tests after the table cover
// what it leaves out: the wording of refusals, the free space check and a real FLAC render through
// the program.
struct Choice {
    const char* what;
    OutputRequest request;
    int format;       // the libsndfile format chosen, or 0 when refused
    bool downgrade;   // RF64 that stays plain WAV while it fits
    const char* note; // a part of the one note, or "" for none
};

// GoogleTest finds this overload through the argument's type and prints the case's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const Choice& c, std::ostream* out) {
    *out << c.what;
}

// Fills in what most rows share: stereo, 48 kHz, a seekable output and no sample format asked for.
// A frame count of -1 stands for a length not known in advance, as when the input's end cannot be
// foreseen.
OutputRequest Request(const std::string& path, std::int64_t frames,
                      std::optional<SampleFormat> format = std::nullopt, int channels = 2,
                      bool seekable = true) {
    OutputRequest request;
    request.path = path;
    request.format = format;
    request.channels = channels;
    request.sampleRate = 48000;
    request.predictedFrames = frames;
    request.seekable = seekable;
    return request;
}

// 4 GiB of stereo float samples is 2^29 frames; the header allowance tips a render that size
// over the limit.
constexpr std::int64_t kFourGiBOfStereoFloat = std::int64_t(1) << 29;

class OutputChoice : public testing::TestWithParam<Choice> {};

TEST_P(OutputChoice, FollowsThePredictionAndTheContainer) {
    const Choice& c = GetParam();
    // Zero can mark a refusal because a real libsndfile format always has a nonzero container
    // type. Such rows return here, so their downgrade and note fields are never compared.
    if (c.format == 0) {
        EXPECT_THROW(ChooseOutputFormat(c.request), ToolkitError);
        return;
    }
    const OutputFormat chosen = ChooseOutputFormat(c.request);
    EXPECT_EQ(chosen.libsndfileFormat, c.format);
    EXPECT_EQ(chosen.autoDowngrade, c.downgrade);
    // An empty note demands that there be no notes at all, so a row whose choice brings a note has
    // to name part of it.
    if (*c.note == '\0') {
        EXPECT_TRUE(chosen.notes.empty());
    } else {
        // Has to be fatal: with an empty list the next line would read past its end.
        ASSERT_EQ(chosen.notes.size(), 1u);
        EXPECT_NE(chosen.notes[0].find(c.note), std::string::npos) << chosen.notes[0];
    }
}

// The rows straddle the limit: 2^29 frames * 2 channels * 4 bytes is exactly 4 GiB, 65536 frames
// fewer leaves 512 KiB for the header, and 16-bit samples halve the same frames to 2 GiB. The last
// argument turns each row's name into its test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputChoice,
    testing::Values(Choice{"small_wav_stays_wav", Request("a.wav", 48000),
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, ""},
                    Choice{"wav_just_below_four_gib_stays_wav",
                           Request("a.wav", kFourGiBOfStereoFloat - 65536),
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, ""},
                    Choice{"wav_past_four_gib_becomes_rf64",
                           Request("a.wav", kFourGiBOfStereoFloat),
                           SF_FORMAT_RF64 | SF_FORMAT_FLOAT, true, "RF64"},
                    Choice{"pcm16_wav_of_the_same_frames_stays_wav",
                           Request("a.wav", kFourGiBOfStereoFloat, SampleFormat::kPcm16),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, ""},
                    Choice{"wav_of_unknown_length_may_grow_into_rf64", Request("a.wav", -1),
                           SF_FORMAT_RF64 | SF_FORMAT_FLOAT, true, ""},
                    Choice{"aiff_past_four_gib_is_refused",
                           Request("a.aiff", kFourGiBOfStereoFloat), 0, false, ""},
                    Choice{"w64_past_four_gib_stays_w64", Request("a.w64", kFourGiBOfStereoFloat),
                           SF_FORMAT_W64 | SF_FORMAT_FLOAT, false, ""},
                    Choice{"flac_defaults_to_24_bit", Request("a.flac", 48000),
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, "24-bit"},
                    Choice{"flac_with_float_asked_is_refused",
                           Request("a.flac", 48000, SampleFormat::kFloat), 0, false, ""},
                    Choice{"ogg_defaults_to_vorbis", Request("a.ogg", 48000),
                           SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, "Vorbis"},
                    Choice{"pipe_gets_au", Request("-", -1, std::nullopt, 2, false),
                           SF_FORMAT_AU | SF_FORMAT_FLOAT, false, ""},
                    Choice{"redirected_standard_output_gets_wav", Request("-", 48000),
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, ""},
                    Choice{"unknown_extension_is_refused", Request("a.xyz", 48000), 0, false, ""}),
    [](const testing::TestParamInfo<Choice>& param) { return std::string(param.param.what); });

TEST(OutputChoice, RefusalsSayWhy) {
    // Caught by hand rather than with EXPECT_THROW, so that the error's kind and message can be
    // examined. FAIL() returns from the test if nothing is thrown.
    try {
        ChooseOutputFormat(Request("a.aiff", kFourGiBOfStereoFloat));
        FAIL() << "no refusal";
    } catch (const ToolkitError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::kBadOption);
        EXPECT_NE(std::string(error.what()).find("4 GiB"), std::string::npos) << error.what();
    }
    try {
        ChooseOutputFormat(Request("a.flac", 100, SampleFormat::kFloat));
        FAIL() << "no refusal";
    } catch (const ToolkitError& error) {
        EXPECT_NE(std::string(error.what()).find("no floating-point samples"), std::string::npos)
            << error.what();
    }
}

TEST(OutputChoice, FreeSpaceIsCheckedAgainstTheFileSystem) {
    ScratchFolder folder;
    EXPECT_NO_THROW(RefuseWithoutRoom(folder.Path().string(), 1, "a file"));
    // More bytes than any file system holds.
    EXPECT_THROW(RefuseWithoutRoom(folder.Path().string(), ~std::uint64_t(0), "a file"),
                 ToolkitError);
}

TEST(OutputChoice, FlacRenderIsWrittenAs24BitWithANote) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 1000)};
    WriteFloatWav(folder / "in.wav", input);
    // Runs without --quiet, since the note is looked for in the error output.
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.flac"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("24-bit"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAudio(folder / "out.flac").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

} // namespace
