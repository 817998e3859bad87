// A refresh clears only what ran since the last one: two values per slot for the second-order
// designs, the stretch of each comb line written so far. Both stores and every comb position
// must then read back all zero, exactly as if every value had been cleared.
#include "TwinKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Kernel = CorvaneKernel;

// The first non-zero value of either store or of the comb positions, described, or "".
std::string FirstLeftover(Kernel& inKernel) {
    const std::size_t values = std::size_t(kMaxFilters) * std::size_t(inKernel.DelayLength());
    for (auto [store, name] : {std::pair{inKernel.PrimaryState(), "primary"},
                               {inKernel.SecondaryState(), "secondary"}}) {
        const double* end = store + values;
        const double* leftover =
            std::find_if(store, end, [](double inValue) { return inValue != 0.0; });
        if (leftover != end)
            return std::string(name) + " store, value " + std::to_string(leftover - store);
    }
    for (UInt32 slot = 0; slot < kMaxFilters; ++slot) {
        if (inKernel.CombPositions()[slot] != 0)
            return "comb position of slot " + std::to_string(slot);
    }
    return "";
}

struct ClearCase {
    const char* what;
    double sampleRate;
    unsigned type;
    float fundamental;
    std::vector<std::size_t> slices; // frames run before the refresh
};

// At 1 kHz each line holds 100 samples, so a few slices wrap it; at 44.1 kHz 5 Hz asks for a
// delay of two whole lines and 7 Hz for one and a half.
const ClearCase kCases[] = {
    {"comb, part of each line", 44100.0, 0, 200.0f, {100, 37}},
    {"comb, lines wrapped many times", 1000.0, 0, 10.0f, {1156, 999, 3}},
    {"comb, lines wrapped once", 1000.0, 0, 13.0f, {64, 70}},
    {"comb, delay of whole lines", 44100.0, 0, 5.0f, {1156, 1156, 1156, 1156}},
    {"comb, delay longer than a line", 44100.0, 0, 7.0f, {5000}},
    {"comb, shortest delays", 44100.0, 0, 6000.0f, {300}},
    {"band-pass", 44100.0, 1, 200.0f, {512, 3}},
    {"Butterworth", 44100.0, 2, 200.0f, {512}},
    {"biquad", 44100.0, 3, 200.0f, {77}},
    {"constant gain", 44100.0, 4, 200.0f, {1}},
    {"Goertzel", 44100.0, 5, 200.0f, {512, 512}},
    {"band-pass, two-sample slices", 20.0, 1, 0.05f, {90}},
};

class RefreshClear : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

TEST_P(RefreshClear, LeavesEveryValueZeroAsAFullClearWould) {
    for (const ClearCase& clear : kCases) {
        TwinKernels twins(GetParam(), clear.sampleRate);
        twins.Set(kFilterTypeParam, float(clear.type));
        twins.Set(kFundamentalParam, clear.fundamental);
        twins.Set(kScaleParam, 10.0f);
        twins.Set(kNumFiltersParam, 120.0f);
        std::mt19937 generator(11);
        for (std::size_t frames : clear.slices)
            twins.Run(Noise(frames, generator), Buffers::Separate, clear.what);
        // A bandwidth change refreshes; a slice of no frames stops right after the clear.
        twins.Set(kBandwidthParam, 20.0f);
        bool silence = false;
        float unused = 0.0f;
        for (Kernel* kernel : {twins.reference.get(), twins.vector.get()}) {
            const auto refreshes = kernel->RefreshCount();
            kernel->Process(&unused, &unused, 0, 1, silence);
            EXPECT_EQ(kernel->RefreshCount(), refreshes + 1) << clear.what;
            EXPECT_EQ(FirstLeftover(*kernel), "") << clear.what;
        }
    }
}

TEST_P(RefreshClear, EveryGlideSliceStartsFromSilence) {
    // During a glide every slice refreshes: after an impulse, the next slice of silence must
    // be silent, for both kernels alike.
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kInterpolationTimeParam, 1.0f);
        twins.Run(std::vector<float>(64), Buffers::Separate, "settle");
        twins.Set(kFundamentalParam, 300.0f);
        std::vector<float> impulse(64);
        impulse[0] = 1.0f;
        for (int slice = 0; slice < 10; ++slice) {
            twins.Run(impulse, Buffers::InPlace, "type " + std::to_string(type));
            const auto output = twins.Run(std::vector<float>(64), Buffers::Separate,
                                          "type " + std::to_string(type));
            EXPECT_TRUE(std::all_of(output.begin(), output.end(),
                                    [](float inSample) { return inSample == 0.0f; }))
                << "type " << type << ", slice " << slice;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, RefreshClear, kVectorPaths, PathName);

} // namespace
