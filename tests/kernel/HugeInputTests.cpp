// One huge but finite input sample (3e38, near the float maximum) rings a comb, constant-gain or
// Goertzel bank past what its float wet sum holds. The slice in which a wet sum first is not
// finite ends with a clear of the whole bank, so from the next slice on the output is finite and
// is what a bank that never heard the sample gives. The band-pass designs pass at most the
// sample's own size: their ring stays within the float range and goes on. A loud sample that
// the wet sum holds leaves every bank ringing.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using RenderPath = CorvaneKernel::RenderPath;

RenderPath WidestVectorPath() {
    for (RenderPath path : {RenderPath::Avx512, RenderPath::Avx2})
        if (CorvaneKernel::Supports(path)) return path;
    return RenderPath::Sse2;
}

constexpr std::size_t kFrames = 4096;
// A slice is one render call here; the command line also cuts one at every scheduled change.
constexpr std::size_t kSliceFrames = 512;

// Inside the first slice, and at its last frame (the clear comes right after the one frame of
// overflow); both signs.
struct HugeSample {
    const char* name;
    std::size_t frame;
    float value;
};
const HugeSample kHugeSamples[] = {{"Plus3e38AtFrame100", 100, 3e38f},
                                   {"Minus3e38AtFrame100", 100, -3e38f},
                                   {"Plus3e38AtFrame511", 511, 3e38f},
                                   {"Minus3e38AtFrame511", 511, -3e38f}};

using Case = std::tuple<unsigned, CorvaneRetuneMode, RenderPath, HugeSample>;

// Whether 3e38 rings the default bank (36 filters, 10 cents) past the float range: the comb's
// feedback and the resonators' gain at their centres (constant gain: about 1 / (1 - r), r =
// 0.9999; Goertzel: no decay) lift the sum far above its input, the band-pass designs do not.
bool Overflows(unsigned inFilterType) {
    return inFilterType == kFilterTypeComb || inFilterType == kFilterTypeConstantGain ||
           inFilterType == kFilterTypeGoertzel;
}

class HugeInput : public testing::TestWithParam<Case> {
protected:
    // A new kernel of the case's type, mode and path.
    static std::unique_ptr<KernelRig> MakeRig() {
        auto rig = std::make_unique<KernelRig>();
        rig->unit.SetRetuneMode(std::get<1>(GetParam()));
        rig->kernel->SetRenderPath(std::get<2>(GetParam()));
        rig->Set(kFilterTypeParam, float(std::get<0>(GetParam())));
        rig->Set(kWetDryMixParam, 100.0f); // wet only: the dry share would pass the sample on
        return rig;
    }

    // inInput from frame inFirst on through inRig in slices of kSliceFrames.
    static std::vector<float> Render(KernelRig& inRig, const std::vector<float>& inInput,
                                     std::size_t inFirst = 0) {
        std::vector<float> output;
        for (std::size_t first = inFirst; first < inInput.size(); first += kSliceFrames) {
            const std::vector<float> slice(inInput.begin() + long(first),
                                           inInput.begin() + long(first + kSliceFrames));
            const std::vector<float> rendered = inRig.Run(slice);
            output.insert(output.end(), rendered.begin(), rendered.end());
        }
        return output;
    }

    // Quiet noise (-40 dBFS) with one sample of inValue.
    static std::vector<float> QuietWith(float inValue) {
        std::vector<float> input = Noise(kFrames, 31, 0.01f);
        input[std::get<3>(GetParam()).frame] = inValue;
        return input;
    }
};

// Finite from frame 512, the first of the slice after the one holding the sample: the clear
// comes at the end of the slice in which the wet sum first was not finite.
TEST_P(HugeInput, FromTheNextSliceOnTheOutputIsFinite) {
    const std::vector<float> input = QuietWith(std::get<3>(GetParam()).value);
    const auto rig = MakeRig();
    const std::vector<float> actual = Render(*rig, input);
    for (std::size_t i = kSliceFrames; i < kFrames; ++i)
        ASSERT_TRUE(std::isfinite(actual[i])) << "frame " << i;
    const auto fresh = MakeRig();
    const std::vector<float> withoutIt = Render(*fresh, input, kSliceFrames);
    const bool asFresh = std::equal(actual.begin() + long(kSliceFrames), actual.end(),
                                    withoutIt.begin(), [](float inA, float inB) {
                                        return std::bit_cast<std::uint32_t>(inA) ==
                                               std::bit_cast<std::uint32_t>(inB);
                                    });
    if (Overflows(std::get<0>(GetParam()))) {
        EXPECT_EQ(rig->kernel->NonFiniteClearCount(), 1u) << "one clear, after the first slice";
        EXPECT_TRUE(asFresh) << "the output after the first slice is not a fresh bank's";
    } else {
        EXPECT_EQ(rig->kernel->NonFiniteClearCount(), 0u);
        for (std::size_t i = 0; i < kSliceFrames; ++i)
            ASSERT_TRUE(std::isfinite(actual[i])) << "frame " << i;
        EXPECT_FALSE(asFresh) << "the ring of the sample stopped after the first slice";
    }
}

// 1e30 is far above any real signal, yet every design's ring of it stays within the float
// range, so nothing is cleared: the bank still rings after the first slice.
TEST_P(HugeInput, ALoudSampleTheWetSumHoldsKeepsTheBankRinging) {
    const float loud = std::get<3>(GetParam()).value > 0.0f ? 1e30f : -1e30f;
    const std::vector<float> input = QuietWith(loud);
    const auto rig = MakeRig();
    const std::vector<float> actual = Render(*rig, input);
    EXPECT_EQ(rig->kernel->NonFiniteClearCount(), 0u);
    const auto fresh = MakeRig();
    const std::vector<float> withoutIt = Render(*fresh, input, kSliceFrames);
    bool ringing = false;
    for (std::size_t i = 0; i < kFrames; ++i)
        ASSERT_TRUE(std::isfinite(actual[i])) << "frame " << i;
    for (std::size_t i = kSliceFrames; i < kFrames && !ringing; ++i)
        ringing = std::bit_cast<std::uint32_t>(actual[i]) !=
                  std::bit_cast<std::uint32_t>(withoutIt[i - kSliceFrames]);
    EXPECT_TRUE(ringing) << "the output after the first slice is what a fresh bank gives";
}

std::string CaseName(const testing::TestParamInfo<Case>& inInfo) {
    const bool ring = std::get<1>(inInfo.param) == kCorvaneRetune_RingThrough;
    const bool reference = std::get<2>(inInfo.param) == RenderPath::PerSample;
    return MenuEntryCaseName(kFilterTypeParam, std::get<0>(inInfo.param)) +
           (ring ? "_RingThrough" : "_Clear") + (reference ? "_PerSampleLoop" : "_VectorisedBank") +
           "_" + std::get<3>(inInfo.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFilterTypeModeAndPath, HugeInput,
    testing::Combine(testing::Range(0u, 6u),
                     testing::Values(kCorvaneRetune_Clear, kCorvaneRetune_RingThrough),
                     testing::Values(RenderPath::PerSample, WidestVectorPath()),
                     testing::ValuesIn(kHugeSamples)),
    CaseName);

} // namespace
