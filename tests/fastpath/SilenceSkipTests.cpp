// A slice of +0 input through a bank whose state is all +0 skips the bank. The per-sample loop
// never skips, so it is the instance that always computes in full: output and every state value
// must match it bit for bit, through ring-outs, -0 inputs, glides, hostile settings and the
// first sound after a silence. Runs under the platform's flush-to-zero setting, which is what
// lets a ringing bank reach exact zeros.
#include "TwinKernels.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFlushAndDenormalsAreZero = 0x8040; // MXCSR bits 15 and 6

class SilenceSkip : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
        mSavedControl = _mm_getcsr();
        _mm_setcsr(mSavedControl | kFlushAndDenormalsAreZero);
    }
    void TearDown() override { _mm_setcsr(mSavedControl); }

    // Renders +0 slices of varied lengths until the vectorised kernel skips one, at most
    // inMaxFrames; every slice is checked against the per-sample loop.
    static void RenderSilenceUntilSkipped(TwinKernels& ioTwins, std::size_t inMaxFrames,
                                          const std::string& inWhat) {
        static constexpr std::size_t kLengths[] = {512, 1, 64, 1156, 7, 300};
        const auto before = ioTwins.vector->SkippedSliceCount();
        std::size_t done = 0;
        for (std::size_t n = 0; done < inMaxFrames; ++n) {
            const std::size_t frames = kLengths[n % std::size(kLengths)];
            ioTwins.Run(std::vector<float>(frames), n % 2 ? Buffers::InPlace : Buffers::Separate,
                        inWhat + ", silent slice " + std::to_string(n));
            done += frames;
            if (ioTwins.vector->SkippedSliceCount() != before) return;
        }
        ADD_FAILURE() << inWhat << ": no slice skipped the bank in " << done << " silent frames";
    }

    unsigned mSavedControl = 0;
};

struct RingOut {
    const char* what;
    unsigned type;
    float fundamental;
    float filters;
    std::size_t maxFrames; // the slowest slot reaches exact zeros, and a comb line fills with them
};

// Wide bands (100 cents) at high frequencies ring out fastest. Under flush to zero a resonator
// below about a sixth of the sample rate never reaches exact zeros: where a value flushes to 0
// the recursion's next step lifts the amplitude again, and it circles just above the smallest
// normal double for good. So the resonators here lie at 10 and 20 kHz; the comb at 5, 10 and
// 20 kHz also needs a whole line (4410 frames) of zeros after its last non-zero output. The
// biquad, the constant-gain resonator (r = 0.9999) and Goertzel (no decay) do not ring out in a
// test's time; they meet silence from a cleared state below.
const RingOut kRingOuts[] = {
    {"comb", 0, 5000.0f, 3.0f, 12000},
    {"band-pass", 1, 10000.0f, 2.0f, 30000},
    {"Butterworth", 2, 10000.0f, 2.0f, 30000},
};

TEST_P(SilenceSkip, ARungOutBankSkipsAndSoundsAsIfItNeverHad) {
    for (const RingOut& ring : kRingOuts) {
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(ring.type));
        twins.Set(kFundamentalParam, ring.fundamental);
        twins.Set(kBandwidthParam, 100.0f);
        twins.Set(kScaleParam, 0.0f);
        twins.Set(kNumFiltersParam, ring.filters);
        twins.Set(kWetDryMixParam, 50.0f);
        std::mt19937 generator(41);
        twins.Run(Noise(512, generator), Buffers::Separate, ring.what);
        RenderSilenceUntilSkipped(twins, ring.maxFrames, ring.what);
        EXPECT_TRUE(twins.SameState()) << ring.what << ", after skipping";
        for (std::size_t frames : {1, 63, 512})
            twins.Run(Noise(frames, generator), Buffers::InPlace,
                      std::string(ring.what) + ", sound again");
        EXPECT_TRUE(twins.SameState()) << ring.what << ", sound again";
    }
}

TEST_P(SilenceSkip, EveryTypeSkipsFromAClearedStateAndComesBackExactly) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kNumFiltersParam, 120.0f);
        twins.Set(kFundamentalParam, 10.0f);
        twins.Set(kScaleParam, 10.0f);
        twins.Run(std::vector<float>(512), Buffers::Separate, what);
        EXPECT_EQ(twins.vector->SkippedSliceCount(), 1u) << what;
        std::vector<float> impulse(700);
        impulse[3] = 1.0f;
        twins.Run(impulse, Buffers::InPlace, what + ", impulse");
        EXPECT_TRUE(twins.SameState()) << what;
    }
}

// A bank found at rest need not look at its state again while it keeps skipping, but must after
// anything else ran on that state: the per-sample loop (buffers that overlap without being the
// same) or a change of render path. Sound there, then silence: the silent slices run in full.
TEST_P(SilenceSkip, ABankAtRestLooksAgainAfterTheStateWasRunElsewhere) {
    enum class Elsewhere { OverlappingBuffers, PerSamplePath };
    for (Elsewhere elsewhere : {Elsewhere::OverlappingBuffers, Elsewhere::PerSamplePath}) {
        for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
            const std::string what =
                std::string(elsewhere == Elsewhere::OverlappingBuffers ? "overlapping buffers"
                                                                       : "per-sample path") +
                ", type " + std::to_string(type);
            TwinKernels twins(GetParam());
            std::mt19937 generator(53);
            twins.Set(kFilterTypeParam, float(type));
            twins.Run(std::vector<float>(64), Buffers::Separate, what + ", at rest");
            twins.Run(std::vector<float>(64), Buffers::Separate, what + ", still at rest");
            const auto skippedAtRest = twins.vector->SkippedSliceCount();
            ASSERT_EQ(skippedAtRest, 2u) << what;
            // Fed back three frames on, the output grows at every turn through the comb,
            // constant-gain and Goertzel banks and passes the float range after about 65
            // frames, which clears the bank and leaves it at rest; 48 frames leave it ringing.
            const auto input =
                Noise(elsewhere == Elsewhere::OverlappingBuffers ? 48 : 200, generator);
            if (elsewhere == Elsewhere::OverlappingBuffers) {
                EXPECT_EQ(FirstDifference(RenderShifted(*twins.reference, input),
                                          RenderShifted(*twins.vector, input)),
                          -1)
                    << what;
            } else {
                ASSERT_TRUE(twins.vector->SetRenderPath(RenderPath::PerSample));
                twins.Run(input, Buffers::Separate, what + ", sound");
                ASSERT_TRUE(twins.vector->SetRenderPath(GetParam()));
            }
            twins.Run(std::vector<float>(64), Buffers::InPlace, what + ", silence after sound");
            EXPECT_EQ(twins.vector->SkippedSliceCount(), skippedAtRest) << what;
            EXPECT_TRUE(twins.SameState()) << what;
        }
    }
}

// A -0 sample is not silence to the bank: a direct-form design keeps it as its past input, and
// products with it may carry the sign on. Such slices run in full, and so do the +0 slices after
// them until every state value is +0 again.
TEST_P(SilenceSkip, NegativeZerosAreRenderedExactly) {
    const float negativeZero = -0.0f;
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kWetDryMixParam, 50.0f);
        twins.Run(std::vector<float>(64), Buffers::Separate, what); // cleared and at rest
        std::vector<float> mixed(100);
        for (std::size_t i = 0; i < mixed.size(); i += 3)
            mixed[i] = negativeZero;
        for (const auto& input :
             {std::vector<float>(70, negativeZero), mixed, std::vector<float>(1, negativeZero),
              std::vector<float>(5), std::vector<float>(64)}) {
            twins.Run(input, Buffers::Separate, what);
            EXPECT_TRUE(twins.SameState()) << what << ", after " << input.size() << " frames";
        }
    }
}

// Every slice of a glide refreshes: new coefficients and all state cleared. A silent glide slice
// may skip only because the cleared bank provably stays at +0 with the new coefficients.
TEST_P(SilenceSkip, SilentGlideSlicesMatchTheFullComputation) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        std::mt19937 generator(43);
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kInterpolationTimeParam, 0.05f);
        twins.Run(Noise(512, generator), Buffers::Separate, what);
        twins.Set(kFundamentalParam, 330.0f);
        const auto skippedBefore = twins.vector->SkippedSliceCount();
        for (int slice = 0; twins.vector->GlideProgress() > 0.0 || slice == 0; ++slice) {
            const auto input = slice % 3 == 1 ? Noise(256, generator) : std::vector<float>(256);
            twins.Run(input, Buffers::InPlace, what + ", glide slice " + std::to_string(slice));
            EXPECT_TRUE(twins.SameState()) << what << ", glide slice " << slice;
        }
        EXPECT_GT(twins.vector->SkippedSliceCount(), skippedBefore) << what;
        twins.Run(Noise(300, generator), Buffers::Separate, what + ", after the glide");
    }
}

// Settings outside the published ranges that turn a silent bank's zeros into NaN: a comb with
// infinite feedback (bandwidth 0), coefficients from a NaN fundamental, an infinite gain factor.
struct Hostile {
    const char* what;
    unsigned type;
    AudioUnitParameterID parameter;
    float value;
};

const Hostile kHostile[] = {
    {"comb, bandwidth 0", 0, kBandwidthParam, 0.0f},
    {"comb, negative bandwidth", 0, kBandwidthParam, -1.0f},
    {"band-pass, NaN fundamental", 1, kFundamentalParam, std::numeric_limits<float>::quiet_NaN()},
    {"biquad, NaN bandwidth", 3, kBandwidthParam, std::numeric_limits<float>::quiet_NaN()},
    {"Goertzel, infinite bandwidth", 5, kBandwidthParam, std::numeric_limits<float>::infinity()},
    {"band-pass, gain 1000 dB", 1, kGainParam, 1000.0f},
};

TEST_P(SilenceSkip, SettingsThatTurnZerosIntoNaNAreRenderedExactly) {
    for (const Hostile& hostile : kHostile) {
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(hostile.type));
        twins.Set(hostile.parameter, hostile.value);
        for (std::size_t frames : {64, 512, 1})
            twins.Run(std::vector<float>(frames), Buffers::Separate, hostile.what);
        EXPECT_TRUE(twins.SameState()) << hostile.what;
    }
}

// A NaN or an infinity among +0 samples is not silence: the dry signal carries it, so the slice
// runs in full, although the bank sees 0 for it. The bank's state stays +0, so the next +0 slice
// skips again.
TEST_P(SilenceSkip, NonFiniteSamplesAreRenderedAndLeaveTheBankAtRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kWetDryMixParam, 50.0f);
        twins.Run(std::vector<float>(64), Buffers::Separate, what); // cleared and at rest
        const auto skippedAtRest = twins.vector->SkippedSliceCount();
        ASSERT_EQ(skippedAtRest, 1u) << what;
        std::vector<float> bad(300);
        bad[0] = nan;
        bad[100] = infinity;
        bad[299] = -infinity;
        for (Buffers buffers : {Buffers::Separate, Buffers::InPlace}) {
            const auto output = twins.Run(bad, buffers, what + ", non-finite samples");
            EXPECT_EQ(twins.vector->SkippedSliceCount(), skippedAtRest) << what;
            EXPECT_TRUE(std::isnan(output[0]) && std::isinf(output[100]) && std::isinf(output[299]))
                << what << ": the dry signal keeps the samples";
            EXPECT_TRUE(twins.SameState()) << what;
        }
        twins.Run(std::vector<float>(512), Buffers::Separate, what + ", +0 after non-finite");
        EXPECT_EQ(twins.vector->SkippedSliceCount(), skippedAtRest + 1) << what;
        EXPECT_TRUE(twins.SameState()) << what;
    }
}

TEST_P(SilenceSkip, ASkippedSliceReportsSilentOutputAndARingingOneDoesNot) {
    TwinKernels twins(GetParam());
    std::vector<float> input(512);
    input[0] = 1.0f;
    std::vector<float> output(512);
    bool silence = true;
    twins.vector->Process(input.data(), output.data(), 512, 1, silence);
    input[0] = 0.0f;
    silence = true;
    twins.vector->Process(input.data(), output.data(), 512, 1, silence);
    EXPECT_FALSE(silence) << "the bank still rings";

    TwinKernels fresh(GetParam());
    silence = false;
    fresh.vector->Process(input.data(), output.data(), 512, 1, silence);
    ASSERT_EQ(fresh.vector->SkippedSliceCount(), 1u);
    EXPECT_TRUE(silence) << "a skipped slice with silent output";
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, SilenceSkip, kVectorPaths, PathName);

} // namespace
