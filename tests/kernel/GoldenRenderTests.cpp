// Golden renders: for each filter type, a short fixed input through a kernel, compared bit for
// bit with samples committed under golden/. The files were written once from the per-sample
// loop and reviewed; every render path must still give them. The equivalence tests compare the
// vectorised bank with the per-sample loop, so a change that alters both the same way passes
// there and is caught here.
//
// To write the files anew after a deliberate change of the sound, run this program with
// CORVANE_WRITE_GOLDEN=1 in the environment (the per-sample loop writes them), then review the
// difference before committing it.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RenderPath = CorvaneKernel::RenderPath;

constexpr std::size_t kSliceFrames = 128;
constexpr std::size_t kSlices = 6;

// Noise made from the generator's raw words, so that the input never depends on how a standard
// library maps them to a distribution: 24-bit steps in [-0.25, 0.25).
std::vector<float> Input() {
    std::mt19937 generator(2026);
    std::vector<float> input(kSliceFrames * kSlices);
    input[0] = 1.0f;
    for (std::size_t i = 200; i < 260; ++i)
        input[i] = float(generator() >> 8) * 0x1p-25f - 0.25f;
    return input;
}

struct GoldenCase {
    const char* name;
    UInt32 filterType;
    CorvaneRetuneMode mode;
};

// In Ring through the glide steps every 32 frames, four times a slice, and the bank keeps its
// ring across each step.
const GoldenCase kCases[] = {
    {"comb", kFilterTypeComb, kCorvaneRetune_Clear},
    {"second_order", kFilterTypeReson, kCorvaneRetune_Clear},
    {"butterworth", kFilterTypeButterworth, kCorvaneRetune_Clear},
    {"biquad", kFilterTypeBiquad, kCorvaneRetune_Clear},
    {"constant_gain", kFilterTypeConstantGain, kCorvaneRetune_Clear},
    {"goertzel", kFilterTypeGoertzel, kCorvaneRetune_Clear},
    {"ring_comb", kFilterTypeComb, kCorvaneRetune_RingThrough},
    {"ring_second_order", kFilterTypeReson, kCorvaneRetune_RingThrough},
    {"ring_butterworth", kFilterTypeButterworth, kCorvaneRetune_RingThrough},
    {"ring_biquad", kFilterTypeBiquad, kCorvaneRetune_RingThrough},
    {"ring_constant_gain", kFilterTypeConstantGain, kCorvaneRetune_RingThrough},
    {"ring_goertzel", kFilterTypeGoertzel, kCorvaneRetune_RingThrough},
};

struct RenderPathName {
    RenderPath path;
    const char* name;
};

const RenderPathName kPaths[] = {{RenderPath::PerSample, "per_sample"},
                                 {RenderPath::Sse2, "SSE2"},
                                 {RenderPath::Avx2, "AVX2"},
                                 {RenderPath::Avx512, "AVX512"}};

// 12 filters at the defaults otherwise, half dry; after two slices the fundamental jumps and the
// bank glides over 10 ms, so the golden samples hold a glide and a ring-out too.
std::vector<float> Render(const GoldenCase& inCase, RenderPath inPath) {
    KernelRig rig;
    if (!rig.kernel->SetRenderPath(inPath)) return {};
    rig.unit.SetRetuneMode(inCase.mode);
    rig.Set(kFilterTypeParam, float(inCase.filterType));
    rig.Set(kNumFiltersParam, 12.0f);
    rig.Set(kWetDryMixParam, 50.0f);
    rig.Set(kInterpolationTimeParam, 0.01f);
    const std::vector<float> input = Input();
    std::vector<float> output;
    for (std::size_t slice = 0; slice < kSlices; ++slice) {
        if (slice == 2) rig.Set(kFundamentalParam, 261.0f);
        const std::vector<float> in(input.begin() + long(slice * kSliceFrames),
                                    input.begin() + long((slice + 1) * kSliceFrames));
        const std::vector<float> out = rig.Run(in);
        output.insert(output.end(), out.begin(), out.end());
    }
    return output;
}

std::string GoldenPath(const GoldenCase& inCase) {
    return std::string(CORVANE_GOLDEN_DIR) + "/" + inCase.name + ".txt";
}

// One sample a line, as C's exact hexadecimal floating-point text ("%a"); '#' starts a comment.
std::vector<float> ReadGolden(const std::string& inPath) {
    std::ifstream file(inPath);
    std::vector<float> samples;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        samples.push_back(std::strtof(line.c_str(), nullptr));
    }
    return samples;
}

void WriteGolden(const std::string& inPath, const GoldenCase& inCase,
                 const std::vector<float>& inSamples) {
    std::ofstream file(inPath);
    file << "# " << inCase.name
         << ": 12 filters, 50 % mix, 10 ms glide from 200 Hz to 261 Hz after frame 256; 44100 Hz,\n"
            "# six slices of 128 frames; input an impulse, then noise at frames 200 to 259.\n"
         << (inCase.mode == kCorvaneRetune_RingThrough ? "# Retune mode Ring through.\n" : "")
         << "# Written by the per-sample loop (CORVANE_WRITE_GOLDEN=1).\n";
    char text[64];
    for (float sample : inSamples) {
        std::snprintf(text, sizeof text, "%a\n", double(sample));
        file << text;
    }
}

class GoldenRender : public testing::TestWithParam<std::tuple<GoldenCase, RenderPathName>> {};

TEST_P(GoldenRender, EveryRenderPathGivesTheCommittedSamplesBitForBit) {
    const auto& [goldenCase, path] = GetParam();
    if (!CorvaneKernel::Supports(path.path))
        GTEST_SKIP() << path.name << " is not on this processor";
    const std::vector<float> rendered = Render(goldenCase, path.path);
    const bool write = std::getenv("CORVANE_WRITE_GOLDEN") != nullptr;
    if (write && path.path == RenderPath::PerSample)
        WriteGolden(GoldenPath(goldenCase), goldenCase, rendered);

    const std::vector<float> golden = ReadGolden(GoldenPath(goldenCase));
    ASSERT_EQ(golden.size(), rendered.size()) << GoldenPath(goldenCase);
    for (std::size_t i = 0; i < golden.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(rendered[i]),
                  std::bit_cast<std::uint32_t>(golden[i]))
            << "frame " << i << ": rendered " << rendered[i] << ", golden " << golden[i];
    }
}

TEST(GoldenFiles, HoldSoundThatStillRingsAfterTheGlide) {
    // A sanity check of the committed files themselves: silence or a constant would make the
    // comparison above worthless.
    for (const GoldenCase& goldenCase : kCases) {
        const std::vector<float> golden = ReadGolden(GoldenPath(goldenCase));
        ASSERT_EQ(golden.size(), kSliceFrames * kSlices) << goldenCase.name;
        double lateEnergy = 0.0;
        for (std::size_t i = 300; i < golden.size(); ++i)
            lateEnergy += double(golden[i]) * double(golden[i]);
        EXPECT_GT(lateEnergy, 1e-12) << goldenCase.name << " has rung out before the glide ends";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFilterTypeAndPath, GoldenRender,
    testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kPaths)),
    [](const testing::TestParamInfo<std::tuple<GoldenCase, RenderPathName>>& inInfo) {
        return std::string(std::get<0>(inInfo.param).name) + "_" + std::get<1>(inInfo.param).name;
    });

} // namespace
