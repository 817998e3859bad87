// A file rendered through the bundle by lv2apply (lilv-utils, which hands the plug-in one frame
// per run and no host feature) is bit for bit what `corvane render --block 1` makes of it with
// the same parameter values: the plug-in and the command-line host share one path to the sound.
#include "LilvRig.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane_lv2_test {
namespace {

namespace fs = std::filesystem;

// One parameter under the names the two programs use for it. The value stays text, so both are
// handed the same characters and each does its own parsing.
struct ControlSetting {
    const char* symbol; // the LV2 port
    const char* option; // the command-line host's option for the same parameter
    const char* value;
};

// The label serves as both the test's name and part of its folder's name, so it must suit both.
// Empty settings leave each program on its own defaults.
struct ApplyCase {
    const char* label;
    const char* uri;
    int channels;
    std::vector<ControlSetting> settings;
};

void PrintTo(const ApplyCase& inCase, std::ostream* outStream) {
    *outStream << inCase.label;
}

constexpr sf_count_t kFrames = 4000;

void WriteSignal(const fs::path& inPath, int inChannels) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = inChannels;
    // Stored as 32-bit floats, so writing and reading back does not quantise the samples; a
    // bit-for-bit comparison depends on that.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(inPath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved(std::size_t(kFrames * inChannels));
    for (int channel = 0; channel < inChannels; ++channel) {
        const auto signal = TestSignal(std::size_t(kFrames), std::uint32_t(channel));
        for (sf_count_t frame = 0; frame < kFrames; ++frame) {
            // Samples are interleaved by frame: in a stereo file, frame 3 of channel 1 goes to
            // index 3 * 2 + 1 = 7.
            interleaved[std::size_t(frame * inChannels + channel)] = signal[std::size_t(frame)];
        }
    }
    // This call counts frames, not single samples, so the expected result is the same for mono and
    // stereo.
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), kFrames), kFrames);
    // Closing completes the file, which has to happen before the two programs open it.
    sf_close(file);
}

struct Samples {
    int channels = 0;
    std::vector<float> interleaved;
};

Samples ReadSamples(const fs::path& inPath) {
    // Zeroed because libsndfile expects the format field to be 0 when it opens a file for reading
    // and fills in the rest itself.
    SF_INFO info{};
    SNDFILE* file = sf_open(inPath.c_str(), SFM_READ, &info);
    Samples samples;
    EXPECT_NE(file, nullptr) << inPath << ": " << sf_strerror(nullptr);
    // A fatal assertion is only allowed in a function returning void, so a failed open is recorded
    // above and yields zero channels, which the caller's checks then reject.
    if (!file) return samples;
    // An integer format would round both renders and could hide small differences, so the output
    // must be float as well.
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << inPath;
    samples.channels = info.channels;
    samples.interleaved.resize(std::size_t(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.interleaved.data(), info.frames), info.frames);
    sf_close(file);
    return samples;
}

std::string Quoted(const std::string& inText) {
    // Lets the shell take a path with spaces as one argument. The text itself must not contain a
    // single quote, which would end the quoting early.
    return "'" + inText + "'";
}

class LV2ApplyTest : public ::testing::TestWithParam<ApplyCase> {
protected:
    void SetUp() override {
        // The process id and the label keep test processes that run side by side, and the cases
        // within one process, out of each other's files.
        mFolder = fs::temp_directory_path() /
                  ("corvane-lv2apply-" + std::to_string(::getpid()) + "-" + GetParam().label);
        fs::create_directories(mFolder);
    }
    // Runs after a fatal failure in the test body too, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(mFolder); }

    fs::path mFolder;
};

TEST_P(LV2ApplyTest, RendersBitForBitWhatTheCommandLineHostRendersOneFrameAtATime) {
    const ApplyCase& apply = GetParam();
    const fs::path input = mFolder / "input.wav";
    const fs::path throughPlugin = mFolder / "lv2apply.wav";
    const fs::path throughHost = mFolder / "corvane.wav";
    WriteSignal(input, apply.channels);

    std::string lv2apply =
        std::string(CORVANE_LV2APPLY) + " -i " + Quoted(input) + " -o " + Quoted(throughPlugin);
    std::string corvane = std::string(CORVANE_PROGRAM) + " render " + Quoted(input) + " " +
                          Quoted(throughHost) + " --block 1 --quiet";
    // Each setting goes onto both command lines in the same pass, so the two programs cannot be
    // given different values.
    for (const ControlSetting& setting : apply.settings) {
        lv2apply += std::string(" -c ") + setting.symbol + " " + setting.value;
        corvane += std::string(" ") + setting.option + " " + setting.value;
    }
    // The plug-in's URI comes last, after all the options, as lv2apply expects.
    lv2apply += std::string(" ") + apply.uri;
    // Zero means that the shell started the program and that it reported success. The full command
    // is printed otherwise, so it can be repeated by hand.
    ASSERT_EQ(std::system(lv2apply.c_str()), 0) << lv2apply;
    ASSERT_EQ(std::system(corvane.c_str()), 0) << corvane;

    const Samples plugin = ReadSamples(throughPlugin);
    const Samples host = ReadSamples(throughHost);
    // Channel counts and sizes are settled before the loop, which indexes both files with one
    // counter.
    ASSERT_EQ(plugin.channels, apply.channels);
    ASSERT_EQ(host.channels, apply.channels);
    ASSERT_EQ(plugin.interleaved.size(), std::size_t(kFrames * apply.channels));
    ASSERT_EQ(host.interleaved.size(), plugin.interleaved.size());
    for (std::size_t i = 0; i < plugin.interleaved.size(); ++i) {
        // Stops at the first difference and turns the index back into a position: in stereo, index
        // 7 is frame 3, channel 1.
        ASSERT_EQ(plugin.interleaved[i], host.interleaved[i])
            << "frame " << i / std::size_t(apply.channels) << ", channel "
            << i % std::size_t(apply.channels);
    }
    // The bank rang: neither file is the input passed through.
    EXPECT_NE(plugin.interleaved, ReadSamples(input).interleaved);
}

// The cases without settings for a parameter also require the two programs to agree on its
// default. Between them they cover both variants, filter types 0, 2 and 5, a bank of 120 filters,
// and fractional and negative values.
INSTANTIATE_TEST_SUITE_P(
    Files, LV2ApplyTest,
    ::testing::Values(ApplyCase{"stereo_defaults", kStereoURI, 2, {}},
                      ApplyCase{"stereo_butterworth_major_triad",
                                kStereoURI,
                                2,
                                {{"fundamental_frequency", "--fundamental", "110"},
                                 {"interpolation_time", "--interpolation-time", "0.25"},
                                 {"scale", "--scale", "2"},
                                 {"number_of_filters", "--filters", "24"},
                                 {"bandwidth", "--bandwidth", "25"},
                                 {"filter_type", "--filter-type", "2"},
                                 {"wet_dry_mix", "--mix", "60"},
                                 {"gain", "--gain", "-6"}}},
                      ApplyCase{"stereo_comb_all_filters",
                                kStereoURI,
                                2,
                                {{"filter_type", "--filter-type", "0"},
                                 {"number_of_filters", "--filters", "120"},
                                 {"fundamental_frequency", "--fundamental", "55"}}},
                      ApplyCase{"mono_goertzel_fifths",
                                kMonoURI,
                                1,
                                {{"filter_type", "--filter-type", "5"},
                                 {"scale", "--scale", "1"},
                                 {"fundamental_frequency", "--fundamental", "65.5"},
                                 {"wet_dry_mix", "--mix", "80"}}}),
    [](const auto& inInfo) { return std::string(inInfo.param.label); });

} // namespace
} // namespace corvane_lv2_test
