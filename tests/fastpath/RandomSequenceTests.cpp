// Long random sequences of parameter changes, signals and slice lengths from a fixed seed: the
// vectorised bank and the straightforward loop must never part, whatever the order of events.
#include "TwinKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kSeed = 20240611;

class RandomSequence : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

// One slice's input: noise, clicks, a sine, silence (so banks ring down) or loud noise.
std::vector<float> RandomSignal(std::size_t inFrames, std::mt19937& ioGenerator) {
    std::uniform_int_distribution<int> kind(0, 4);
    switch (kind(ioGenerator)) {
    case 0:
        return Noise(inFrames, ioGenerator);
    case 1: {
        std::vector<float> clicks(inFrames);
        for (std::size_t i = 0; i < inFrames; i += 61)
            clicks[i] = 1.0f;
        return clicks;
    }
    case 2: {
        std::vector<float> sine(inFrames);
        for (std::size_t i = 0; i < inFrames; ++i)
            sine[i] = 0.3f * std::sin(0.05f * float(i));
        return sine;
    }
    case 3:
        return std::vector<float>(inFrames);
    default:
        return Noise(inFrames, ioGenerator, 8.0f);
    }
}

// Changes a few parameters, mostly within their published ranges, now and then at an edge.
void ChangeParameters(TwinKernels& ioTwins, std::mt19937& ioGenerator) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> which(0, 9);
    const int changes = std::uniform_int_distribution<int>(0, 3)(ioGenerator);
    for (int c = 0; c < changes; ++c) {
        switch (which(ioGenerator)) {
        case 0:
            ioTwins.Set(kFundamentalParam, 10.0f * std::pow(2000.0f, unit(ioGenerator)));
            break;
        case 1:
            ioTwins.Set(kInterpolationTimeParam,
                        unit(ioGenerator) < 0.3f ? 0.0f : 0.2f * unit(ioGenerator));
            break;
        case 2:
            ioTwins.Set(kScaleParam, std::floor(15.0f * unit(ioGenerator)));
            break;
        case 3:
            ioTwins.Set(kNumFiltersParam, 1.0f + std::floor(120.0f * unit(ioGenerator)));
            break;
        case 4: {
            const float u = unit(ioGenerator);
            ioTwins.Set(kBandwidthParam, u < 0.15f   ? 0.01f
                                         : u > 0.85f ? 100.0f
                                                     : 0.01f + 100.0f * u * u);
            break;
        }
        case 5:
        case 6:
            ioTwins.Set(kFilterTypeParam, std::floor(6.5f * unit(ioGenerator)));
            break;
        case 7: {
            const float u = unit(ioGenerator);
            ioTwins.Set(kWetDryMixParam, u < 0.2f   ? 0.0f
                                         : u > 0.6f ? 100.0f
                                                    : 100.0f * unit(ioGenerator));
            break;
        }
        case 8:
            ioTwins.Set(kGainParam, -30.0f + 60.0f * unit(ioGenerator));
            break;
        default:
            ioTwins.Set(kFundamentalParam, 10.0f + 500.0f * unit(ioGenerator));
            break;
        }
    }
}

TEST_P(RandomSequence, NeverPartsFromTheReference) {
    std::mt19937 generator(kSeed);
    RecordProperty("seed", int(kSeed));
    std::cout << "random sequence seed " << kSeed << '\n';
    TwinKernels twins(GetParam());
    std::uniform_int_distribution<std::size_t> frames(1, 1156);
    for (int slice = 0; slice < 1500; ++slice) {
        ChangeParameters(twins, generator);
        const std::size_t length = frames(generator);
        twins.Run(RandomSignal(length, generator), slice % 3 ? Buffers::InPlace : Buffers::Separate,
                  "seed " + std::to_string(kSeed) + ", slice " + std::to_string(slice));
        if (HasFailure()) return; // one difference is enough: the rest would only repeat it
        if (slice % 250 == 249) {
            EXPECT_TRUE(twins.SameState()) << "slice " + std::to_string(slice);
        }
    }
    EXPECT_TRUE(twins.SameState()) << "after the sequence";
}

TEST_P(RandomSequence, NeverPartsFromTheReferenceInRingThrough) {
    // Ring through keeps state across refreshes and steps glides inside slices; now and then
    // the mode goes back to Clear for a while, which ends any glide and clears on refresh.
    const unsigned seed = kSeed + 25;
    std::mt19937 generator(seed);
    RecordProperty("seed", int(seed));
    TwinKernels twins(GetParam());
    std::uniform_int_distribution<std::size_t> frames(1, 1156);
    std::uniform_int_distribution<int> modeSwitch(0, 39);
    bool ringThrough = true;
    twins.unit.SetRetuneMode(kCorvaneRetune_RingThrough);
    for (int slice = 0; slice < 1000; ++slice) {
        if (modeSwitch(generator) == 0) {
            ringThrough = !ringThrough;
            twins.unit.SetRetuneMode(ringThrough ? kCorvaneRetune_RingThrough
                                                 : kCorvaneRetune_Clear);
        }
        ChangeParameters(twins, generator);
        const std::size_t length = frames(generator);
        twins.Run(RandomSignal(length, generator), slice % 3 ? Buffers::InPlace : Buffers::Separate,
                  "seed " + std::to_string(seed) + ", slice " + std::to_string(slice));
        if (HasFailure()) return;
        if (slice % 250 == 249) {
            EXPECT_TRUE(twins.SameState()) << "slice " + std::to_string(slice);
        }
    }
    EXPECT_TRUE(twins.SameState()) << "after the sequence";
}

TEST_P(RandomSequence, NeverPartsFromTheReferenceInGlidesAtOtherRates) {
    // The glide's grid is 16 frames at 22.05 kHz, 35 at 48 kHz and 70 at 96 kHz: steps fall at
    // every place in the bank's 64-frame passes, on their first frames too, and in their second
    // pass. Glides are kept going with a glide time and new fundamentals.
    const unsigned seed = kSeed + 26;
    std::mt19937 generator(seed);
    RecordProperty("seed", int(seed));
    std::uniform_int_distribution<std::size_t> frames(1, 1156);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (double rate : {22050.0, 48000.0, 96000.0}) {
        TwinKernels twins(GetParam(), rate);
        twins.unit.SetRetuneMode(kCorvaneRetune_RingThrough);
        for (int slice = 0; slice < 300; ++slice) {
            const std::string what = std::to_string(rate) + " Hz, slice " + std::to_string(slice);
            ChangeParameters(twins, generator);
            twins.Set(kInterpolationTimeParam, 0.01f + 0.1f * unit(generator));
            if (unit(generator) < 0.5f)
                twins.Set(kFundamentalParam, 10.0f + 2000.0f * unit(generator) * unit(generator));
            twins.Run(RandomSignal(frames(generator), generator),
                      slice % 3 ? Buffers::InPlace : Buffers::Separate, what);
            if (HasFailure()) return;
        }
        EXPECT_TRUE(twins.SameState()) << rate << " Hz, after the sequence";
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, RandomSequence, kVectorPaths, PathName);

} // namespace
