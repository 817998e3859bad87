// Integer output: every sample is the render's rounded to the nearest step of the format and
// clipped to its range, or with --dither tpdf carries an error that averages to nothing and
// stays within the triangular noise's bounds; the summary states the level the file holds.
#include "CliTestSupport.h"
#include "SampleConversion.h"
#include "ToolkitError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>

namespace {

struct Conversion {
    const char* what;
    int bits;
    float sample;
    std::int32_t value; // as the format holds it (not shifted)
    bool clipped;
};

void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.what;
}

class ConvertsToIntegers : public testing::TestWithParam<Conversion> {};

TEST_P(ConvertsToIntegers, RoundingToTheNearestStepAndClipping) {
    const Conversion& c = GetParam();
    IntegerConverter converter(c.bits, Dither::kNone);
    std::int32_t converted = 0;
    converter.Convert(&c.sample, 1, &converted);
    EXPECT_EQ(converted >> (32 - c.bits), c.value);
    EXPECT_EQ(converted & ((std::int32_t(1) << (32 - c.bits)) - 1), 0) << "left-justified";
    EXPECT_EQ(converter.ClippedSamples(), c.clipped ? 1 : 0);
}

constexpr float kStep16 = 1.0f / 32768.0f;
constexpr float kStep24 = 1.0f / 8388608.0f;

// Halfway cases go to the even step, as the processor rounds: no bias either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertsToIntegers,
    testing::Values(
        Conversion{"just_under_half_a_step_rounds_down", 16, 0.49f * kStep16, 0, false},
        Conversion{"just_over_half_a_step_rounds_up", 16, 0.51f * kStep16, 1, false},
        Conversion{"negative_rounds_towards_the_nearer_step", 16, -0.49f * kStep16, 0, false},
        Conversion{"negative_rounds_away_when_nearer", 16, -0.51f * kStep16, -1, false},
        Conversion{"a_tie_goes_to_the_even_step_below", 16, 2.5f * kStep16, 2, false},
        Conversion{"a_tie_goes_to_the_even_step_above", 16, 3.5f * kStep16, 4, false},
        Conversion{"positive_full_scale_is_the_largest_value", 16, 1.0f, 32767, false},
        Conversion{"negative_full_scale_is_held_exactly", 16, -1.0f, -32768, false},
        Conversion{"beyond_full_scale_is_clipped", 16, 1.5f, 32767, true},
        Conversion{"below_negative_full_scale_is_clipped", 16, -3.0f, -32768, true},
        Conversion{"infinity_is_clipped", 16, std::numeric_limits<float>::infinity(), 32767, true},
        Conversion{"not_a_number_is_silence", 16, std::numeric_limits<float>::quiet_NaN(), 0, true},
        Conversion{"pcm24_rounds_up_at_its_own_step", 24, 0.75f * kStep24, 1, false},
        Conversion{"pcm24_negative_full_scale", 24, -1.0f, -8388608, false},
        Conversion{"pcm24_beyond_full_scale_is_clipped", 24, 1.01f, 8388607, true}),
    [](const testing::TestParamInfo<Conversion>& param) { return std::string(param.param.what); });

TEST(Dither, UnknownKindIsRefused) {
    EXPECT_EQ(ParseDither("tpdf"), Dither::kTpdf);
    EXPECT_EQ(ParseDither("none"), Dither::kNone);
    EXPECT_THROW(ParseDither("rectangular"), ToolkitError);
}

// The render of input, in the format's steps (unrounded).
std::vector<double> InSteps(const std::vector<float>& samples, int bits) {
    std::vector<double> steps(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        steps[i] = double(samples[i]) * std::ldexp(1.0, bits - 1);
    return steps;
}

struct IntegerFile {
    const char* what;
    const char* output;
    std::vector<std::string> options;
    int bits;
    int format;
};

void PrintTo(const IntegerFile& c, std::ostream* out) {
    *out << c.what;
}

class WritesIntegers : public testing::TestWithParam<IntegerFile> {};

TEST_P(WritesIntegers, EverySampleIsTheRenderRoundedToTheNearestStep) {
    const IntegerFile& c = GetParam();
    ScratchFolder folder;
    const Audio input{2, 44100, 0, TestSignal(2, 20000)};
    WriteFloatWav(folder / "in.wav", input);
    std::vector<std::string> arguments{"render", "in.wav", c.output};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunCorvane(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio output = ReadAudio(folder / c.output);
    EXPECT_EQ(output.format, c.format);
    const std::vector<double> exact = InSteps(ReferenceRender(input, 512, {}), c.bits);
    const std::vector<double> written = InSteps(output.samples, c.bits);
    ASSERT_EQ(written.size(), exact.size());
    const double fullScale = std::ldexp(1.0, c.bits - 1);
    std::size_t awayFromTruncation = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        ASSERT_EQ(written[i], std::clamp(std::nearbyint(exact[i]), -fullScale, fullScale - 1.0))
            << "sample " << i;
        if (written[i] != std::floor(exact[i])) ++awayFromTruncation;
    }
    // The signal is noise: about half of its samples lie nearer the step above.
    EXPECT_GT(awayFromTruncation, exact.size() / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritesIntegers,
    testing::Values(
        IntegerFile{
            "pcm16_wav", "out.wav", {"--format", "pcm16"}, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        IntegerFile{
            "pcm24_aiff", "out.aiff", {"--format", "pcm24"}, 24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        IntegerFile{"flac_by_default", "out.flac", {}, 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}),
    [](const testing::TestParamInfo<IntegerFile>& param) { return std::string(param.param.what); });

TEST(Dither, TriangularDitherLeavesAnUnbiasedErrorWithinItsBounds) {
    ScratchFolder folder;
    constexpr std::int64_t kFrames = 50000;
    const Audio input{2, 44100, 0, TestSignal(2, kFrames)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run = RunCorvane(
        {"render", "in.wav", "out.wav", "--format", "pcm16", "--dither", "tpdf"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<double> exact = InSteps(ReferenceRender(input, 512, {}), 16);
    const std::vector<double> written = InSteps(ReadAudio(folder / "out.wav").samples, 16);
    ASSERT_EQ(written.size(), exact.size());
    for (const double step : exact)
        ASSERT_LT(std::fabs(step), 32000.0) << "no sample may clip";

    double sum = 0.0, squares = 0.0, largest = 0.0;
    std::size_t notPlainRounding = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const double error = written[i] - exact[i];
        sum += error;
        squares += error * error;
        largest = std::max(largest, std::fabs(error));
        if (written[i] != std::nearbyint(exact[i])) ++notPlainRounding;
    }
    const double n = double(exact.size());
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    // Triangular noise on (-1, 1) steps plus rounding's half step: never 1.5 steps or more.
    EXPECT_LT(largest, 1.5);
    // The total error has a variance of 1/6 (the noise) + 1/12 (rounding) = 1/4 step^2 whatever
    // the signal, so the mean of 100,000 errors has a standard deviation of 0.5 / sqrt(1e5) =
    // 0.0016 steps; 0.01 is six of them. Without dither (or with truncation) the variance would
    // be 1/12 and the mean -0.5.
    EXPECT_NEAR(mean, 0.0, 0.01);
    // The variance of the estimated variance is about (E[e^4] - 1/16) / n; E[e^4] is about
    // 1/15 + 6/72 + 1/80 = 0.16 (the noise's, the cross term, rounding's), which makes its
    // standard deviation 0.001; 0.01 is ten of them.
    EXPECT_NEAR(variance, 0.25, 0.01);
    // About a third of the samples land on a step other than the nearest.
    EXPECT_GT(notPlainRounding, exact.size() / 5);
}

TEST(Dither, WithFloatOutputIsANoteNotAChange) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 2000)};
    WriteFloatWav(folder / "in.wav", input);
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--dither", "tpdf"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("nothing is dithered"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReferenceRender(input, 512, {}));
}

} // namespace
