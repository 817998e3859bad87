// corvane render writes exactly what the effect produces for the same input and settings.
#include "CliTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <tuple>

namespace {

using Values = std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>>;

struct RenderCase {
    const char* what;
    int channels;
    int sampleRate;
    std::int64_t frames;
    UInt32 block; // 0: the unit's maximum
    std::vector<std::string> options;
    Values values; // the same settings, as the reference sets them
    std::vector<ParameterChange> changes = {};

    // Names the case in test output (instead of its bytes).
    friend void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.what; }
};

class RenderMatchesTheEffect : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderMatchesTheEffect, BitForBit) {
    const RenderCase& c = GetParam();
    const UInt32 block = c.block ? c.block : MaximumFramesPerSlice();
    ScratchFolder folder;
    Audio input{c.channels, c.sampleRate, 0, TestSignal(c.channels, c.frames)};
    WriteFloatWav(folder / "in.wav", input);

    std::vector<std::string> arguments{"render", "in.wav", "out.wav", "--block",
                                       std::to_string(block)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio output = ReadAudio(folder / "out.wav");
    EXPECT_EQ(output.channels, c.channels);
    EXPECT_EQ(output.sampleRate, c.sampleRate);
    EXPECT_EQ(output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<float> expected = ReferenceRender(input, block, c.values, c.changes);
    ASSERT_EQ(output.samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(output.samples[i], expected[i]) << "sample " << i;
    // A glide advances once per render call, so with one under way the block size shows in
    // the output: the case could not pass with corvane rendering other blocks.
    if (!c.changes.empty()) {
        EXPECT_NE(ReferenceRender(input, block == 512 ? 256 : 512, c.values, c.changes), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMatchesTheEffect,
    testing::Values(RenderCase{"mono_defaults", 1, 44100, 6000, 512, {}, {}},
                    RenderCase{"stereo_by_menu_text",
                               2,
                               48000,
                               6000,
                               512,
                               {"--fundamental", "150", "--scale", "MAJOR triad", "--filters", "20",
                                "--filter-type", "butterworth", "--mix", "70", "--gain", "-3"},
                               {{kFundamentalID, 150.0f},
                                {kScaleID, 2.0f},
                                {kFiltersID, 20.0f},
                                {kFilterTypeID, 2.0f},
                                {kMixID, 70.0f},
                                {kGainID, -3.0f}}},
                    RenderCase{"six_channels_by_index",
                               6,
                               44100,
                               4000,
                               512,
                               {"--scale", "9", "--filter-type", "5", "--bandwidth", "40"},
                               {{kScaleID, 9.0f}, {kFilterTypeID, 5.0f}, {kBandwidthID, 40.0f}}},
                    RenderCase{"block_of_one_frame",
                               2,
                               44100,
                               1500,
                               1,
                               {"--filters", "8", "--interpolation-time", "0.02", "--at",
                                "100:fundamental=260"},
                               {{kFiltersID, 8.0f}, {kInterpolationTimeID, 0.02f}},
                               {{100, kFundamentalID, 260.0f}}},
                    RenderCase{"options_and_changes_by_symbol",
                               1,
                               44100,
                               3000,
                               512,
                               {"--fundamental-frequency", "150", "--number-of-filters", "20",
                                "--wet-dry-mix", "70", "--at", "1000:fundamental_frequency=300",
                                "--at", "2000:number-of-filters=10"},
                               {{kFundamentalID, 150.0f}, {kFiltersID, 20.0f}, {kMixID, 70.0f}},
                               {{1000, kFundamentalID, 300.0f}, {2000, kFiltersID, 10.0f}}},
                    // corvane reads and writes whole blocks at a time (4000 frames here):
                    // the calls must still be 100 frames each, a glide running across the
                    // chunks' seams.
                    RenderCase{"blocks_across_read_chunks",
                               2,
                               44100,
                               9050,
                               100,
                               {"--interpolation-time", "0.1", "--at", "3950:fundamental=300"},
                               {{kInterpolationTimeID, 0.1f}},
                               {{3950, kFundamentalID, 300.0f}}},
                    RenderCase{"largest_block",
                               2,
                               44100,
                               5000,
                               0,
                               {"--interpolation-time", "0.05", "--at", "1200:fundamental=150"},
                               {{kInterpolationTimeID, 0.05f}},
                               {{1200, kFundamentalID, 150.0f}}}),
    [](const testing::TestParamInfo<RenderCase>& param) { return std::string(param.param.what); });

TEST(Render, ScheduledChangesReachTheEffectAtTheirFrames) {
    ScratchFolder folder;
    Audio input{2, 44100, 0, TestSignal(2, 3000)};
    WriteFloatWav(folder / "in.wav", input);
    // No glide, so that the new fundamental sounds from its frame on.
    const Values values{{kInterpolationTimeID, 0.0f}};
    const std::vector<ParameterChange> changes{
        {300, kFundamentalID, 400.0f}, {1000, kScaleID, 0.0f}, {1010, kGainID, 6.0f}};
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--interpolation-time", "0", "--at",
                    "1010:gain=6", "--at", "300:fundamental=400", "--at", "1000:scale=octaves"},
                   folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudio(folder / "out.wav");

    const std::vector<float> expected = ReferenceRender(input, 512, values, changes);
    ASSERT_EQ(output.samples, expected);
    // And the changes mattered: without them the output parts from frame 300 on.
    const std::vector<float> unchanged = ReferenceRender(input, 512, values);
    EXPECT_TRUE(std::equal(unchanged.begin(), unchanged.begin() + 300 * 2, expected.begin()));
    EXPECT_NE(unchanged[300 * 2], expected[300 * 2]);
}

TEST(Render, TailAppendsSilenceThatTheBankRingsInto) {
    ScratchFolder folder;
    Audio input{1, 44100, 0, TestSignal(1, 2000)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--tail", "0.1"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudio(folder / "out.wav");

    Audio padded = input;
    padded.samples.resize(2000 + 4410, 0.0f); // 0.1 s at 44100 Hz
    EXPECT_EQ(output.samples, ReferenceRender(padded, 512, {}));
    EXPECT_NE(output.samples.back(), 0.0f); // still ringing at the end
}

TEST(Render, TailKeepsTheBlocksOfTheInputAcrossReadChunks) {
    ScratchFolder folder;
    // The input ends inside the second chunk of 4000 frames and the tail runs into the third;
    // a glide under way throughout makes every call's length show in the output.
    Audio input{1, 44100, 0, TestSignal(1, 4050)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--block", "100", "--tail", "0.1",
                    "--interpolation-time", "0.3", "--at", "10:fundamental=300"},
                   folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = ReadAudio(folder / "out.wav");

    Audio padded = input;
    padded.samples.resize(4050 + 4410, 0.0f); // 0.1 s at 44100 Hz
    const std::vector<float> expected = ReferenceRender(padded, 100, {{kInterpolationTimeID, 0.3f}},
                                                        {{10, kFundamentalID, 300.0f}});
    EXPECT_EQ(output.samples, expected);
    EXPECT_NE(ReferenceRender(padded, 128, {{kInterpolationTimeID, 0.3f}},
                              {{10, kFundamentalID, 300.0f}}),
              expected);
}

TEST(Render, IntegerFormatsHoldTheFloatRenderToTheirResolution) {
    ScratchFolder folder;
    Audio input{2, 44100, 0, TestSignal(2, 3000)};
    WriteFloatWav(folder / "in.wav", input);
    const std::vector<float> expected = ReferenceRender(input, 512, {});
    for (const auto& [format, subtype, step] :
         {std::tuple{"pcm16", SF_FORMAT_PCM_16, 1.0 / 32768.0},
          std::tuple{"pcm24", SF_FORMAT_PCM_24, 1.0 / 8388608.0}}) {
        const ProgramRun run =
            RunCorvane({"render", "in.wav", "out.aiff", "--format", format}, folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Audio output = ReadAudio(folder / "out.aiff");
        EXPECT_EQ(output.format, SF_FORMAT_AIFF | subtype) << format;
        ASSERT_EQ(output.samples.size(), expected.size());
        // Rounding to the nearest integer step is at most half a step away; one step allows
        // for the scaling libsndfile applies.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(output.samples[i], std::clamp(expected[i], -1.0f, 1.0f), step)
                << format << " sample " << i;
    }
}

TEST(Render, SaysNothingOnStandardErrorWhenItIsNoTerminal) {
    ScratchFolder folder;
    // Two seconds, so that a progress bar would be due if standard error were a terminal.
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 88200)});
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("88200 frames"), std::string::npos) << run.out;
    const ProgramRun quiet = RunCorvane({"render", "in.wav", "out.wav", "--quiet"}, folder.Path());
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

} // namespace
