// A container whose size fields are 32 bits cannot hold a render of unknown length that goes on
// past 4 GiB: the writer stops and fails before the fields would wrap, and leaves no file. The
// limit is a field of the chosen format, so the test lowers it instead of writing 4 GiB.
#include "AudioFiles.h"
#include "CliTestSupport.h"
#include "OutputFormat.h"
#include "ToolkitError.h"

#include <gtest/gtest.h>

namespace {

struct LimitCase {
    const char* what;
    const char* path; // "-": standard output
    const char* type; // --type, or empty
    bool seekable;
    bool limited; // to the 32-bit size fields
    bool refused; // a type that seeks, to a pipe: refused before anything is written
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.what;
}

class UnknownLength : public testing::TestWithParam<LimitCase> {};

TEST_P(UnknownLength, LimitsExactlyTheContainersWhoseSizesWouldWrap) {
    OutputRequest request;
    request.path = GetParam().path;
    request.type = GetParam().type;
    request.channels = 2;
    request.sampleRate = 44100;
    request.predictedFrames = -1;
    request.seekable = GetParam().seekable;
    if (GetParam().refused) {
        try {
            ChooseOutputFormat(request);
            ADD_FAILURE() << "a type that goes back to its header was taken for a pipe";
        } catch (const ToolkitError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::kBadOption) << error.what();
        }
        return;
    }
    const OutputFormat format = ChooseOutputFormat(request);
    if (GetParam().limited) {
        EXPECT_GT(format.largestSampleBytes, 0xFFFFFFFFull - 0x20000);
        EXPECT_LE(format.largestSampleBytes, 0xFFFFFFFFull);
    } else {
        EXPECT_EQ(format.largestSampleBytes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, UnknownLength,
    testing::Values(LimitCase{"aiff_file", "out.aiff", "", true, true, false},
                    LimitCase{"aiff_to_a_pipe", "-", "aiff", false, false, true},
                    LimitCase{"au_file", "out.au", "", true, true, false},
                    LimitCase{"au_to_a_pipe", "-", "", false, false, false},
                    LimitCase{"wav_to_a_pipe", "-", "wav", false, false, true},
                    LimitCase{"wav_file_becomes_rf64", "out.wav", "", true, false, false},
                    LimitCase{"wav_to_seekable_output", "-", "", true, false, false},
                    LimitCase{"w64_to_a_pipe", "-", "w64", false, false, true},
                    LimitCase{"caf_file", "out.caf", "", true, false, false},
                    LimitCase{"rf64_to_a_pipe", "-", "rf64", false, false, true},
                    LimitCase{"flac_file", "out.flac", "", true, false, false}),
    [](const testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.what); });

TEST(UnknownLength, AWriterPastItsContainersLimitFailsAndLeavesNothing) {
    ScratchFolder folder;
    OutputRequest request;
    request.path = folder / "out.aiff";
    request.channels = 1;
    request.sampleRate = 44100;
    request.seekable = true;
    OutputFormat format = ChooseOutputFormat(request);
    // 1000 float frames of 4 bytes fit; one more does not.
    format.largestSampleBytes = 4000;
    const std::vector<float> frames(1001, 0.25f);
    try {
        AudioWriter writer(request.path, 1, 44100, format);
        writer.Write(frames.data(), 600);
        writer.Write(frames.data(), 400);
        writer.Write(frames.data(), 1);
        ADD_FAILURE() << "the writer went past its limit";
    } catch (const ToolkitError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::kOutput);
        EXPECT_NE(std::string(error.what()).find("nothing was kept"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

} // namespace
