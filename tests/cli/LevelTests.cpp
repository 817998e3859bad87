// The summary states the level of what was written, and --normalize sets it.
#include "CliTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// Samples are interleaved: in stereo, frame 3 of channel 1 is at index 3 * 2 + 1 = 7. The result
// is a magnitude, 0 for audio without frames. A NaN sample is passed over, since std::max keeps
// its first argument when the comparison is false.
float ChannelPeak(const Audio& audio, int channel) {
    float peak = 0.0f;
    for (std::int64_t i = 0; i < audio.Frames(); ++i)
        peak = std::max(peak, std::fabs(audio.samples[std::size_t(i * audio.channels + channel)]));
    return peak;
}

std::string Decibels(float peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(double(peak)));
    return text;
}

// The expected numbers come from reading the written file back, so the summary is held to what is
// on disk and not to a figure from inside the renderer.
TEST(Level, SummaryStatesThePeaksAndOversOfTheSamplesWritten) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 20000)});
    // A comb bank at +12 dB (x16 in level) passes full scale.
    const ProgramRun run = RunCorvane(
        {"render", "in.wav", "out.wav", "--filter-type", "comb", "--gain", "12"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudio(folder / "out.wav");
    // Strictly greater: a sample at exactly full scale is not counted as beyond it.
    const std::size_t beyond = std::size_t(std::count_if(
        output.samples.begin(), output.samples.end(), [](float s) { return std::fabs(s) > 1.0f; }));
    // Without this the test could pass on a render that never leaves the range, with a count of
    // zero and nothing to warn about.
    ASSERT_GT(beyond, 0u);
    // Both channels' peaks in channel order, then the count, as one string, so that the wording
    // and order of the summary are checked too.
    const std::string expected = "peak " + Decibels(ChannelPeak(output, 0)) + ", " +
                                 Decibels(ChannelPeak(output, 1)) + " dBFS (by channel); " +
                                 std::to_string(beyond) + " samples beyond full scale";
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    EXPECT_NE(run.err.find("players will clip them"), std::string::npos) << run.err;
}

TEST(Level, SummaryOfAnIntegerRenderStatesThePeakTheFileHolds) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 20000)});
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--filter-type", "comb",
                                       "--gain", "12", "--format", "pcm16"},
                                      folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudio(folder / "out.wav");
    const float peak = ChannelPeak(output, 0);
    // Clipped to full scale: the negative extreme, -32768 steps, reads as exactly 1.
    EXPECT_EQ(peak, 1.0f);
    // The two ends of the 16-bit range as floats: -32768 steps read as -1 and 32767 steps as
    // 32767/32768, about 0.99997. Both are exact in a float, so plain equality works.
    const std::size_t atFullScale =
        std::size_t(std::count_if(output.samples.begin(), output.samples.end(),
                                  [](float s) { return s == -1.0f || s == 32767.0f / 32768.0f; }));
    ASSERT_GT(atFullScale, 0u);
    // The peak is exactly 1 here, so this looks for "peak 0.0 dBFS". With a single channel there
    // is one figure and no note about channels.
    EXPECT_NE(run.out.find("Output level: peak " + Decibels(peak) + " dBFS; "), std::string::npos)
        << run.out;
    // Only the wording is checked. The count above may be higher than the number clipped, since a
    // sample can round to an end of the range without lying beyond it.
    EXPECT_NE(run.out.find("samples clipped to full scale"), std::string::npos) << run.out;
}

// One kind of output driven past full scale, and the warning that suits it.
struct PastFullScale {
    const char* what;
    std::vector<std::string> arguments; // in a folder with in.wav and second.wav
    const char* warning;                // a part of the warning on standard error
    // Checked in both directions: the offer must be there when true and absent when false.
    bool advisesFloat;                  // the warning offers --format float
};

void PrintTo(const PastFullScale& c, std::ostream* out) {
    *out << c.what;
}

class WarnsPastFullScale : public testing::TestWithParam<PastFullScale> {};

// Every case exits with 0: passing full scale is worth a warning but does not make the render
// fail.
TEST_P(WarnsPastFullScale, OnStandardErrorEvenWhenQuiet) {
    const PastFullScale& c = GetParam();
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 8000)});
    // Only the batch case names this file; the others leave it unread.
    WriteFloatWav(folder / "second.wav", {1, 44100, 0, TestSignal(1, 8000)});
    // A comb bank at +12 dB (x16 in level) passes full scale.
    std::vector<std::string> arguments = c.arguments;
    // Appended after the case's own arguments, so the cases list just the files and the output
    // format.
    arguments.insert(arguments.end(), {"--filter-type", "comb", "--gain", "12", "--quiet"});
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "--quiet leaves out the summary";
    EXPECT_NE(run.err.find("corvane: warning: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("--format float") != std::string::npos, c.advisesFloat) << run.err;
}

// The 16-bit WAV and the FLAC are both clipped, but only the WAV case expects the offer of float
// output. The Ogg and batch cases expect a warning about the level, not about clipping.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarnsPastFullScale,
    testing::Values(PastFullScale{"float_wav",
                                  {"render", "in.wav", "out.wav"},
                                  "players will clip them",
                                  false},
                    PastFullScale{"pcm16_wav",
                                  {"render", "in.wav", "out.wav", "--format", "pcm16"},
                                  "were clipped",
                                  true},
                    PastFullScale{"flac", {"render", "in.wav", "out.flac"}, "were clipped", false},
                    PastFullScale{"ogg", {"render", "in.wav", "out.ogg"}, "pass 0 dBFS", false},
                    PastFullScale{"batch",
                                  {"render", "in.wav", "second.wav", "--out-dir", "rendered"},
                                  "pass 0 dBFS",
                                  false}),
    [](const testing::TestParamInfo<PastFullScale>& param) {
        return std::string(param.param.what);
    });

// The counterpart of the cases above: with the gain at -30 dB the summary still has to state the
// count, as zero.
TEST(Level, NoWarningWhileTheOutputStaysBelowFullScale) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 5000)});
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--gain", "-30"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("0 samples beyond full scale"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("players will clip"), std::string::npos) << run.out;
}

// One sample of 3e38 rings a Goertzel bank past the float range. The kernel clears the bank after
// the render call (a --block of frames) in which that happened, so only that block's samples
// from the huge one on are not finite, and the summary counts exactly those.
TEST(Level, AHugeSampleLeavesSamplesNotFiniteOnlyUntilTheEndOfItsBlock) {
    constexpr std::int64_t kHugeFrame = 100;
    // Two block sizes show that the damage ends with the block and not after a fixed number of
    // frames.
    for (const std::int64_t block : {512, 64}) {
        ScratchFolder folder;
        std::vector<float> samples = TestSignal(1, 44100);
        // Just below the largest float, about 3.4e38, so the input itself is finite and any
        // overflow arises in the filter bank.
        samples[std::size_t(kHugeFrame)] = 3e38f;
        WriteFloatWav(folder / "in.wav", {1, 44100, 0, samples});
        const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--filter-type",
                                           "goertzel", "--block", std::to_string(block)},
                                          folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Audio output = ReadAudio(folder / "out.wav");
        ASSERT_EQ(output.Frames(), 44100);
        // The first frame after the block holding the huge sample. For 512: (100 / 512 + 1) * 512
        // = 512; for 64: (100 / 64 + 1) * 64 = 128. Samples that are not finite may thus lie in
        // frames 100 to 511, or 100 to 127.
        const std::int64_t blockEnd = (kHugeFrame / block + 1) * block;
        std::int64_t notFinite = 0;
        for (std::int64_t i = 0; i < output.Frames(); ++i) {
            if (std::isfinite(output.samples[std::size_t(i)])) continue;
            ++notFinite;
            EXPECT_TRUE(i >= kHugeFrame && i < blockEnd) << "--block " << block << ", frame " << i;
        }
        // The loop alone would also pass if nothing had overflowed, and the count searched for
        // below would then be zero.
        EXPECT_GT(notFinite, 0) << "--block " << block;
        const std::string counted = std::to_string(notFinite) + " samples not finite";
        EXPECT_NE(run.out.find(counted), std::string::npos) << counted << "\n" << run.out;
        EXPECT_NE(run.err.find("the filter bank overflowed"), std::string::npos) << run.err;
    }
}

// One use of --normalize, with the level its output must peak at.
struct NormalizeCase {
    const char* what;
    // Added at the end of the command line, after the output name.
    std::vector<std::string> options;
    const char* output;
    double level;     // dBFS
    double tolerance; // of the peak's magnitude: float rounding, or the integer step
};

void PrintTo(const NormalizeCase& c, std::ostream* out) {
    *out << c.what;
}

class Normalize : public testing::TestWithParam<NormalizeCase> {};

// Checks the peak first and then the samples against a separate reference render. The peak alone
// would not notice a limiter or clipping that happened to end at the right level.
TEST_P(Normalize, PutsThePeakAtTheLevelAndScalesEverySample) {
    const NormalizeCase& c = GetParam();
    ScratchFolder folder;
    const Audio input{2, 44100, 0, TestSignal(2, 30000)};
    WriteFloatWav(folder / "in.wav", input);
    std::vector<std::string> arguments{"render", "in.wav", c.output, "--filter-type", "comb"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The levels used are below 0 dBFS, so nothing may clip, even in the integer case.
    EXPECT_EQ(run.err.find("clipped"), std::string::npos) << run.err;

    const Audio output = ReadAudio(folder / c.output);
    // One peak over both channels: a single factor applies to the whole file and keeps the balance
    // between left and right.
    const float peak = std::max(ChannelPeak(output, 0), ChannelPeak(output, 1));
    // Decibels to magnitude: -1 gives 10^(-0.05), about 0.8913, and -6 gives about 0.5012.
    EXPECT_NEAR(peak, std::pow(10.0, c.level / 20.0), c.tolerance);
    // Every sample is the render's, scaled by one factor.
    const std::vector<float> rendered = ReferenceRender(input, 512, {{kFilterTypeID, 0.0f}});
    float renderedPeak = 0.0f;
    for (const float sample : rendered)
        renderedPeak = std::max(renderedPeak, std::fabs(sample));
    // The target magnitude divided by the peak before scaling: a render peaking at 4.0, brought to
    // -1 dBFS, is multiplied by 0.8913 / 4 = 0.2228.
    const double factor = std::pow(10.0, c.level / 20.0) / double(renderedPeak);
    ASSERT_EQ(output.samples.size(), rendered.size());
    // Every 97th sample is enough to show a common factor. As 97 is odd, the picks alternate
    // between the two interleaved channels: index 0 is left, 97 right, 194 left.
    for (std::size_t i = 0; i < rendered.size(); i += 97)
        ASSERT_NEAR(output.samples[i], double(rendered[i]) * factor, c.tolerance) << "sample " << i;
}

// Float: the scaled samples are rounded once to float (a relative 6e-8); 1e-6 covers that.
// pcm16: one step of 1/32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    testing::Values(NormalizeCase{"default_level", {"--normalize"}, "out.wav", -1.0, 1e-6},
                    NormalizeCase{"given_level", {"--normalize=-6"}, "out.wav", -6.0, 1e-6},
                    NormalizeCase{"before_conversion_to_integers",
                                  {"--normalize", "--format", "pcm16"},
                                  "out.wav",
                                  -1.0,
                                  1.0 / 32768.0}),
    [](const testing::TestParamInfo<NormalizeCase>& param) {
        // GoogleTest takes this as the last part of the test's name.
        return std::string(param.param.what);
    });

} // namespace
