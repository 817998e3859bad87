// A NaN or an infinity among the input samples reaches the filter bank as 0: the bank's state
// stays finite, and every later output is what the same input with those samples set to 0 gives.
// The dry signal keeps the bad sample, so with any dry share the output at that frame is not
// finite.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using RenderPath = CorvaneKernel::RenderPath;

// The widest vectorised bank this processor runs.
RenderPath WidestVectorPath() {
    for (RenderPath path : {RenderPath::Avx512, RenderPath::Avx2})
        if (CorvaneKernel::Supports(path)) return path;
    return RenderPath::Sse2;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Frames of the bad samples: inside the first slice, at the first frame of a slice, in the
// middle of a bank pass and at the last frame of a pass.
struct BadSample {
    std::size_t frame;
    float value;
};
const std::vector<BadSample> kBadSamples{
    {100, kNaN}, {512, kInfinity}, {1500, -kInfinity}, {2239, -std::bit_cast<float>(0x7fc01234u)}};

constexpr std::size_t kFrames = 4096;
constexpr std::size_t kSliceFrames = 512;

bool IsBadFrame(std::size_t inFrame) {
    for (const BadSample& bad : kBadSamples)
        if (bad.frame == inFrame) return true;
    return false;
}

using Case = std::tuple<unsigned, RenderPath>; // filter type, render path

class NonFiniteInput : public testing::TestWithParam<Case> {
protected:
    // The whole input through a new kernel in slices of kSliceFrames, with the given mix.
    static std::vector<float> Render(const std::vector<float>& inInput, float inMix) {
        KernelRig rig;
        rig.kernel->SetRenderPath(std::get<1>(GetParam()));
        rig.Set(kFilterTypeParam, float(std::get<0>(GetParam())));
        rig.Set(kWetDryMixParam, inMix);
        std::vector<float> output;
        for (std::size_t first = 0; first < inInput.size(); first += kSliceFrames) {
            const std::vector<float> slice(inInput.begin() + long(first),
                                           inInput.begin() + long(first + kSliceFrames));
            const std::vector<float> rendered = rig.Run(slice);
            output.insert(output.end(), rendered.begin(), rendered.end());
        }
        return output;
    }

    static std::vector<float> WithBadSamples() {
        std::vector<float> input = Noise(kFrames, 14);
        for (const BadSample& bad : kBadSamples)
            input[bad.frame] = bad.value;
        return input;
    }
    static std::vector<float> WithZeros() {
        std::vector<float> input = Noise(kFrames, 14);
        for (const BadSample& bad : kBadSamples)
            input[bad.frame] = 0.0f;
        return input;
    }
};

TEST_P(NonFiniteInput, EveryOtherFrameIsFiniteAndEqualsTheRenderWithZerosThere) {
    const std::vector<float> actual = Render(WithBadSamples(), 60.0f);
    const std::vector<float> expected = Render(WithZeros(), 60.0f);
    for (std::size_t i = 0; i < kFrames; ++i) {
        if (IsBadFrame(i)) {
            // The dry share carries the bad sample itself.
            EXPECT_FALSE(std::isfinite(actual[i])) << "frame " << i;
            continue;
        }
        ASSERT_TRUE(std::isfinite(actual[i])) << "frame " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "frame " << i;
    }
}

TEST_P(NonFiniteInput, WetOnlyTheRenderEqualsTheOneWithZerosAtEveryFrame) {
    const std::vector<float> actual = Render(WithBadSamples(), 100.0f);
    const std::vector<float> expected = Render(WithZeros(), 100.0f);
    for (std::size_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(std::isfinite(actual[i])) << "frame " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "frame " << i;
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& inInfo) {
    const bool reference = std::get<1>(inInfo.param) == RenderPath::PerSample;
    return MenuEntryCaseName(kFilterTypeParam, std::get<0>(inInfo.param)) +
           (reference ? "_PerSampleLoop" : "_VectorisedBank");
}

INSTANTIATE_TEST_SUITE_P(EveryFilterType, NonFiniteInput,
                         testing::Combine(testing::Range(0u, 6u),
                                          testing::Values(RenderPath::PerSample,
                                                          WidestVectorPath())),
                         CaseName);

} // namespace
