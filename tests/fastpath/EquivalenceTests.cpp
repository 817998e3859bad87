// The vectorised bank gives the straightforward loop's output, bit for bit, across the ways a
// host drives the kernel: every filter type, bank size and scale, every slice length, glides,
// mix and gain, bandwidths at both ends, and in-place or separate buffers.
#include "TwinKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

class VectorPath : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

// Slice lengths that meet every remainder of the bank's vectors (2, 4, 8 frames), its blocks
// of summed frames and its passes of 64 frames.
const std::vector<std::size_t> kSliceLengths = {1,  2,  3,  5,  7,  8,   9,   15,  16,  17,
                                                31, 33, 63, 64, 65, 100, 127, 129, 512, 1156};

// Bank sizes around every multiple of the vector widths, the default, and the largest.
const std::vector<float> kFilterCounts = {1,  2,  3,  4,  5,  7,  8,  9,  12, 15,
                                          16, 17, 24, 31, 33, 36, 64, 90, 120};

TEST_P(VectorPath, EveryFilterTypeBankSizeAndScale) {
    std::mt19937 generator(1);
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kFundamentalParam, 55.0f);
        std::size_t slice = 0;
        for (float count : kFilterCounts) {
            twins.Set(kNumFiltersParam, count);
            // Index 13 and above keep the pattern before it; 13 first meets it after 12.
            for (float scale :
                 {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f, 10.f, 11.f, 12.f, 13.f, 40.f}) {
                twins.Set(kScaleParam, scale);
                for (int repeat = 0; repeat < 2; ++repeat) {
                    const std::size_t frames = kSliceLengths[slice++ % kSliceLengths.size()];
                    twins.Run(Noise(frames, generator),
                              repeat == 0 ? Buffers::Separate : Buffers::InPlace,
                              "type " + std::to_string(type) + ", " + std::to_string(int(count)) +
                                  " filters, scale " + std::to_string(int(scale)));
                }
            }
        }
        EXPECT_TRUE(twins.SameState()) << "type " + std::to_string(type);
    }
}

TEST_P(VectorPath, TheFirstScaleIndexAbove12GivesTheOctavePatternAlike) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        std::mt19937 generator(2);
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kScaleParam, 13.0f);
        twins.Set(kNumFiltersParam, 120.0f);
        twins.Run(Noise(700, generator), Buffers::Separate, "type " + std::to_string(type));
    }
}

TEST_P(VectorPath, EverySliceLengthFrom1To1156) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        std::mt19937 generator(3);
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kNumFiltersParam, 43.0f); // five vectors of 8 and three slots over
        std::vector<std::size_t> lengths;
        for (std::size_t frames = 1; frames <= 1156; frames += frames < 140 ? 1 : 37)
            lengths.push_back(frames);
        lengths.push_back(1156);
        lengths.push_back(9000); // longer than any host slice: runs in many passes
        for (std::size_t frames : lengths) {
            twins.Run(Noise(frames, generator), frames % 2 ? Buffers::InPlace : Buffers::Separate,
                      "type " + std::to_string(type) + ", " + std::to_string(frames) + " frames");
        }
        EXPECT_TRUE(twins.SameState()) << "type " + std::to_string(type);
    }
}

TEST_P(VectorPath, GlidesAndRedirectedGlides) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        std::mt19937 generator(4);
        const std::string what = "type " + std::to_string(type);
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kInterpolationTimeParam, 0.05f); // 35 slices of 64 frames
        twins.Run(Noise(64, generator), Buffers::Separate, what + ", settled");
        twins.Set(kFundamentalParam, 400.0f);
        for (int slice = 0; slice < 12; ++slice)
            twins.Run(Noise(64, generator), Buffers::InPlace, what + ", gliding up");
        twins.Set(kFundamentalParam, 150.0f); // redirected: starts again from 400 Hz
        for (int slice = 0; slice < 12; ++slice)
            twins.Run(Noise(32, generator), Buffers::Separate, what + ", redirected");
        twins.Set(kInterpolationTimeParam, 0.0f);
        twins.Set(kFundamentalParam, 300.0f); // waits for the running glide to end
        for (int slice = 0; slice < 40; ++slice)
            twins.Run(Noise(97, generator), Buffers::InPlace, what + ", finishing");
        EXPECT_TRUE(twins.SameState()) << what;
    }
}

TEST_P(VectorPath, MixAndGainWithoutRefresh) {
    for (unsigned type : {0u, 1u, 5u, 6u}) { // 6 runs no filter: the dry part only
        TwinKernels twins(GetParam());
        std::mt19937 generator(5);
        twins.Set(kFilterTypeParam, float(type));
        for (float mix : {100.0f, 0.0f, 50.0f, 33.3f, 99.9f, 150.0f, -20.0f}) {
            for (float gain : {0.0f, -30.0f, 6.0f, 30.0f}) {
                twins.Set(kWetDryMixParam, mix);
                twins.Set(kGainParam, gain);
                twins.Run(Noise(77, generator), Buffers::InPlace,
                          "type " + std::to_string(type) + ", mix " + std::to_string(mix) +
                              ", gain " + std::to_string(gain));
            }
        }
    }
}

TEST_P(VectorPath, BandwidthsAtBothEndsOfTheRange) {
    constexpr float kNarrowest = 0.01f; // the comb's feedback is exactly 1: it never decays
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        for (float bandwidth : {kNarrowest, 100.0f}) {
            TwinKernels twins(GetParam());
            std::mt19937 generator(6);
            const std::string what =
                "type " + std::to_string(type) + ", bandwidth " + std::to_string(bandwidth);
            twins.Set(kFilterTypeParam, float(type));
            twins.Set(kBandwidthParam, bandwidth);
            twins.Set(kNumFiltersParam, 120.0f);
            twins.Run(Noise(1156, generator), Buffers::Separate, what);
            for (int slice = 0; slice < 8; ++slice)
                twins.Run(std::vector<float>(1156), Buffers::InPlace, what);
            EXPECT_TRUE(twins.SameState()) << what;
        }
    }
}

TEST_P(VectorPath, OtherSampleRates) {
    // 20 Hz gives two-sample state slices, the shortest the bank runs; 15 Hz gives one, which
    // the kernel leaves to the per-sample loop.
    for (double rate : {48000.0, 96000.0, 11025.0, 1000.0, 20.0, 15.0}) {
        for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
            TwinKernels twins(GetParam(), rate);
            std::mt19937 generator(7);
            const std::string what = std::to_string(rate) + " Hz, type " + std::to_string(type);
            twins.Set(kFilterTypeParam, float(type));
            twins.Set(kNumFiltersParam, 120.0f);
            twins.Set(kFundamentalParam, rate < 100.0 ? 0.05f : 10.0f);
            for (std::size_t frames : {1u, 130u, 600u, 1156u})
                twins.Run(Noise(frames, generator), Buffers::Separate, what);
            EXPECT_TRUE(twins.SameState()) << what;
        }
    }
}

TEST_P(VectorPath, CombDelaysLongerThanTheLineAndMuchShorter) {
    // At 44.1 kHz the line holds 4410 samples: 5 Hz asks for 8820 (a whole number of lines),
    // 7 Hz for 6300 (wraps to 1890); 18 kHz for 2, shorter than any vector.
    for (float fundamental : {5.0f, 7.0f, 3000.0f, 18000.0f}) {
        TwinKernels twins(GetParam());
        std::mt19937 generator(8);
        const std::string what = "fundamental " + std::to_string(fundamental);
        twins.Set(kFilterTypeParam, 0.0f);
        twins.Set(kScaleParam, 10.0f);
        twins.Set(kNumFiltersParam, 120.0f);
        twins.Set(kFundamentalParam, fundamental);
        for (std::size_t frames : {1156u, 3u, 5000u, 700u, 9000u})
            twins.Run(Noise(frames, generator), Buffers::InPlace, what);
        EXPECT_TRUE(twins.SameState()) << what;
    }
}

TEST_P(VectorPath, OverlappingButDifferentBuffersGiveTheReferenceOutput) {
    // Output three frames after the input in one array: each frame's input must be read
    // before the output three frames back overwrites it, as the per-sample order does.
    TwinKernels twins(GetParam());
    std::mt19937 generator(9);
    const auto signal = Noise(800, generator);
    std::vector<float> viaReference(signal), viaVector(signal);
    bool silence = false;
    twins.reference->Process(viaReference.data(), viaReference.data() + 3, 700, 1, silence);
    twins.vector->Process(viaVector.data(), viaVector.data() + 3, 700, 1, silence);
    EXPECT_EQ(FirstDifference(viaReference, viaVector), -1);
}

TEST_P(VectorPath, NonFiniteInputsGiveTheSameOutputsUpToTheNaNsSignAndPayload) {
    // Where two different NaNs meet, the processor keeps the first operand's, and which operand
    // comes first is the compiler's choice in each path: a NaN may come out with another sign
    // or payload. Every other output, infinities included, is the same bit for bit.
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        TwinKernels twins(GetParam());
        std::mt19937 generator(10);
        twins.Set(kFilterTypeParam, float(type));
        twins.Set(kWetDryMixParam, 50.0f);
        auto input = Noise(700, generator);
        input[10] = std::numeric_limits<float>::quiet_NaN();
        input[20] = std::numeric_limits<float>::infinity();
        input[30] = -std::numeric_limits<float>::infinity();
        input[40] = -std::numeric_limits<float>::quiet_NaN();
        for (int slice = 0; slice < 2; ++slice) {
            const auto expected = TwinKernels::Render(*twins.reference, input, Buffers::Separate);
            const auto actual = TwinKernels::Render(*twins.vector, input, Buffers::InPlace);
            for (std::size_t i = 0; i < input.size(); ++i) {
                if (std::isnan(expected[i])) {
                    ASSERT_TRUE(std::isnan(actual[i])) << "type " << type << ", frame " << i;
                } else {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(expected[i]),
                              std::bit_cast<std::uint32_t>(actual[i]))
                        << "type " << type << ", frame " << i;
                }
            }
            input = Noise(700, generator);
        }
    }
}

// A sample of 3e38 rings the comb, constant-gain and Goertzel banks past the float range in the
// first slice; both paths clear after it, hold the same state and give the same finite output
// from then on, through a refresh (a new fundamental) that keeps the state in Ring through. The
// overflowing slice may hold NaNs, which compare as in the test above.
TEST_P(VectorPath, AHugeSampleClearsBothPathsAlikeInBothRetuneModes) {
    const std::size_t kSlices[] = {700, 64, 129, 512, 300};
    for (const CorvaneRetuneMode mode : {kCorvaneRetune_Clear, kCorvaneRetune_RingThrough}) {
        for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
            for (const float huge : {3e38f, -3e38f}) {
                const std::string what =
                    std::string(mode == kCorvaneRetune_Clear ? "Clear" : "Ring") + ", type " +
                    std::to_string(type) + ", " + (huge > 0.0f ? "+3e38" : "-3e38");
                TwinKernels twins(GetParam());
                twins.unit.SetRetuneMode(mode);
                twins.Set(kFilterTypeParam, float(type));
                twins.Set(kWetDryMixParam, 50.0f);
                std::mt19937 generator(12);
                for (std::size_t n = 0; n < std::size(kSlices); ++n) {
                    if (n == 3) twins.Set(kFundamentalParam, 310.0f);
                    auto input = Noise(kSlices[n], generator, 0.01f);
                    if (n == 0) input[100] = huge;
                    const auto expected =
                        TwinKernels::Render(*twins.reference, input, Buffers::Separate);
                    const auto actual = TwinKernels::Render(*twins.vector, input, Buffers::InPlace);
                    for (std::size_t i = 0; i < input.size(); ++i) {
                        ASSERT_TRUE(n == 0 || std::isfinite(expected[i]))
                            << what << ", slice " << n << ", frame " << i;
                        if (std::isnan(expected[i])) {
                            ASSERT_TRUE(std::isnan(actual[i])) << what << ", frame " << i;
                            continue;
                        }
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(expected[i]),
                                  std::bit_cast<std::uint32_t>(actual[i]))
                            << what << ", slice " << n << ", frame " << i;
                    }
                    ASSERT_EQ(twins.reference->NonFiniteClearCount(),
                              twins.vector->NonFiniteClearCount())
                        << what << ", slice " << n;
                    ASSERT_TRUE(twins.SameState()) << what << ", slice " << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, VectorPath, kVectorPaths, PathName);

} // namespace
