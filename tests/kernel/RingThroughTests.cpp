// Ring through: a change that reshapes the bank keeps the filters ringing, and a glide steps on a
// fixed grid of frames, so that the output does not depend on how the stream is cut into slices.
// (tests/fastpath checks the vectorised bank against the per-sample loop in this mode.)
#include "CaseNames.h"
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kFilterTypes[] = {kFilterTypeComb,         kFilterTypeReson,
                                   kFilterTypeButterworth,  kFilterTypeBiquad,
                                   kFilterTypeConstantGain, kFilterTypeGoertzel};

void UseRingThrough(KernelRig& ioRig) {
    ioRig.unit.SetRetuneMode(kCorvaneRetune_RingThrough);
}

double Rms(const std::vector<float>& inSamples) {
    double sum = 0.0;
    for (float sample : inSamples)
        sum += double(sample) * double(sample);
    return std::sqrt(sum / double(inSamples.size()));
}

// ---- A small change keeps the ring -------------------------------------------------------

struct SmallChange {
    const char* name;
    AudioUnitParameterID id;
    float value;
    float interpolationTime; // s
};

const SmallChange kSmallChanges[] = {
    {"fundamental", kFundamentalParam, 201.0f, 0.0f},     // from 200 Hz, at once
    {"glide", kFundamentalParam, 204.0f, 0.005f},         // from 200 Hz, over 5 ms
    {"bandwidth", kBandwidthParam, 11.0f, 0.0f},          // from 10 cents
    {"scale", kScaleParam, 8.0f, 0.0f},                   // Dorian to Aeolian: one step moves
    {"number_of_filters", kNumFiltersParam, 35.0f, 0.0f}, // from 36: the top slot stops
};

constexpr std::size_t kRingFrames = 441; // 10 ms at 44.1 kHz

// The default bank of inType, all wet, fed noise for 4096 frames in 512-frame slices; then,
// with silent input, inChange (or nothing) and the next 10 ms of ring.
std::vector<float> RingAfter(UInt32 inType, const SmallChange* inChange, bool inRingThrough) {
    KernelRig rig;
    if (inRingThrough) UseRingThrough(rig);
    rig.Set(kFilterTypeParam, float(inType));
    rig.Set(kWetDryMixParam, 100.0f);
    std::mt19937 generator(25);
    for (int slice = 0; slice < 8; ++slice)
        rig.Run(Noise(512, generator, 0.1f));
    if (inChange) {
        rig.Set(kInterpolationTimeParam, inChange->interpolationTime);
        rig.Set(inChange->id, inChange->value);
    }
    return rig.RunSilence(kRingFrames);
}

class RingAfterSmallChange : public testing::TestWithParam<std::tuple<UInt32, SmallChange>> {};

TEST_P(RingAfterSmallChange, StaysWithin3dBOfTheRingWithoutTheChange) {
    const auto& [type, change] = GetParam();
    const double unchanged = Rms(RingAfter(type, nullptr, true));
    ASSERT_GT(unchanged, 1e-6) << "the bank should still ring 10 ms after the noise";
    const double changed = Rms(RingAfter(type, &change, true));
    // 3 dB: the change moves a filter's tuning or width a little; its ring goes on at about
    // the same level, where a cleared bank starts again from silence (next test).
    EXPECT_NEAR(20.0 * std::log10(changed / unchanged), 0.0, 3.0);
}

TEST_P(RingAfterSmallChange, InClearFallsSilentAtTheChange) {
    // What the mode is for: the same change in Clear empties the bank, so the first frames
    // after it hold no ring at all (the input is silent).
    const auto& [type, change] = GetParam();
    const std::vector<float> ring = RingAfter(type, &change, false);
    EXPECT_EQ(ring[0], 0.0f);
    EXPECT_LT(Rms(ring), 0.1 * Rms(RingAfter(type, nullptr, false)));
}

INSTANTIATE_TEST_SUITE_P(EveryFilterTypeAndChange, RingAfterSmallChange,
                         testing::Combine(testing::ValuesIn(kFilterTypes),
                                          testing::ValuesIn(kSmallChanges)),
                         [](const testing::TestParamInfo<std::tuple<UInt32, SmallChange>>& inInfo) {
                             return MenuEntryCaseName(kFilterTypeParam, std::get<0>(inInfo.param)) +
                                    "_" + std::get<1>(inInfo.param).name;
                         });

TEST(RingThrough, AChangeOfFilterTypeClearsTheBankAsClearDoes) {
    // The designs keep different values in their state; a new type starts from silence in both
    // modes, so the renders agree bit for bit from the change on.
    std::vector<float> renders[2];
    for (bool ringThrough : {false, true}) {
        KernelRig rig;
        if (ringThrough) UseRingThrough(rig);
        rig.Set(kWetDryMixParam, 100.0f);
        rig.Run(Noise(2048, 7u, 0.1f));
        rig.Set(kFilterTypeParam, float(kFilterTypeGoertzel));
        renders[ringThrough] = rig.Run(Noise(1024, 8u, 0.1f));
    }
    for (std::size_t i = 0; i < renders[0].size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(renders[0][i]),
                  std::bit_cast<std::uint32_t>(renders[1][i]))
            << "frame " << i;
}

// ---- The glide grid ----------------------------------------------------------------------

struct GridCase {
    double sampleRate;
    UInt32 frames;
};

class GlideGrid : public testing::TestWithParam<GridCase> {};

TEST_P(GlideGrid, IsAbout0point73MillisecondsInWholeFrames) {
    EXPECT_EQ(CorvaneKernel::GlideGridFramesFor(GetParam().sampleRate), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Rates, GlideGrid,
                         testing::Values(GridCase{44100.0, 32}, GridCase{48000.0, 35},
                                         GridCase{88200.0, 64}, GridCase{96000.0, 70},
                                         GridCase{8000.0, 6}, GridCase{1000.0, 1},
                                         GridCase{100.0, 1}),
                         [](const testing::TestParamInfo<GridCase>& inInfo) {
                             return case_names::FromHertz(inInfo.param.sampleRate);
                         });

TEST(RingThroughGlide, StepsOnlyAtGridFramesCountedFromTheFirstFrame) {
    KernelRig rig;
    UseRingThrough(rig);
    rig.Set(kScaleParam, 0.0f);
    rig.Set(kNumFiltersParam, 1.0f);
    rig.Set(kInterpolationTimeParam, 0.1f); // 4410 frames
    rig.RunSilence(100);
    rig.Set(kFundamentalParam, 400.0f);
    // The glide starts at frame 100; its first step lasts to frame 128 and stands where the
    // glide is at 128: 28 of 4410 frames along.
    rig.RunSilence(1);
    EXPECT_EQ(rig.Frequency(0), double(float(200.0 + 200.0 * (28.0 / 4410.0))));
    double last = rig.Frequency(0);
    for (std::size_t frame = 101; frame < 4600; ++frame) {
        rig.RunSilence(1);
        const double now = rig.Frequency(0);
        if (now != last) {
            ASSERT_EQ(frame % 32, 0u) << "the bank retuned at frame " << frame;
            ASSERT_GT(now, last);
        }
        last = now;
    }
    // The step from frame 4480 reaches frame 4512, past the glide's end at 4510: the target.
    EXPECT_EQ(last, 400.0);
    EXPECT_EQ(rig.kernel->GlideProgress(), 0.0);
}

TEST(RingThroughGlide, ASwitchOfModeEndsAGlideOnItsTarget) {
    // The two modes step a glide differently, so a glide under way does not carry over.
    for (const CorvaneRetuneMode from : {kCorvaneRetune_Clear, kCorvaneRetune_RingThrough}) {
        KernelRig rig;
        rig.unit.SetRetuneMode(from);
        rig.Set(kScaleParam, 0.0f);
        rig.Set(kNumFiltersParam, 1.0f);
        rig.Set(kInterpolationTimeParam, 1.0f);
        rig.RunSilence(512);
        rig.Set(kFundamentalParam, 400.0f);
        rig.RunSilence(512);
        ASSERT_GT(rig.kernel->GlideProgress(), 0.0);
        ASSERT_LT(rig.Frequency(0), 300.0);
        rig.unit.SetRetuneMode(from == kCorvaneRetune_Clear ? kCorvaneRetune_RingThrough
                                                            : kCorvaneRetune_Clear);
        rig.RunSilence(1);
        EXPECT_EQ(rig.Frequency(0), 400.0) << "switched from mode " << from;
        EXPECT_EQ(rig.kernel->GlideProgress(), 0.0);
    }
}

// ---- Slice lengths -----------------------------------------------------------------------

// A parameter change at a frame of the stream.
struct TimedChange {
    std::size_t frame;
    AudioUnitParameterID id;
    float value;
};

std::vector<TimedChange> RandomChanges(std::size_t inFrames, std::mt19937& ioGenerator) {
    std::uniform_int_distribution<std::size_t> frame(1, inFrames - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TimedChange> changes;
    for (int c = 0; c < 24; ++c) {
        const std::size_t at = frame(ioGenerator);
        switch (c % 6) {
        case 0:
        case 1: // the most common change: a new note, gliding or not
            changes.push_back({at, kInterpolationTimeParam,
                               unit(ioGenerator) < 0.25f ? 0.0f : 0.06f * unit(ioGenerator)});
            changes.push_back({at, kFundamentalParam, 60.0f + 400.0f * unit(ioGenerator)});
            break;
        case 2:
            changes.push_back({at, kBandwidthParam, 1.0f + 60.0f * unit(ioGenerator)});
            break;
        case 3:
            changes.push_back({at, kScaleParam, std::floor(13.0f * unit(ioGenerator))});
            break;
        case 4:
            changes.push_back({at, kNumFiltersParam, 1.0f + std::floor(60.0f * unit(ioGenerator))});
            break;
        default:
            changes.push_back({at, kGainParam, -6.0f + 12.0f * unit(ioGenerator)});
            break;
        }
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.frame < b.frame; });
    return changes;
}

// Renders inInput in Ring through with the changes at their frames, in slices of
// inSliceLength(...) frames, each cut short where a change falls (as the platform cuts a render
// at a scheduled parameter change).
template <typename SliceLength>
std::vector<float> RenderInSlices(UInt32 inType, const std::vector<float>& inInput,
                                  const std::vector<TimedChange>& inChanges,
                                  SliceLength inSliceLength) {
    KernelRig rig;
    UseRingThrough(rig);
    rig.Set(kFilterTypeParam, float(inType));
    rig.Set(kWetDryMixParam, 70.0f);
    std::vector<float> output(inInput.size());
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < inInput.size();) {
        while (next < inChanges.size() && inChanges[next].frame == frame) {
            rig.Set(inChanges[next].id, inChanges[next].value);
            ++next;
        }
        std::size_t end = std::min(inInput.size(), frame + inSliceLength());
        if (next < inChanges.size()) end = std::min(end, inChanges[next].frame);
        bool silence = false;
        rig.kernel->Process(inInput.data() + frame, output.data() + frame, UInt32(end - frame), 1,
                            silence);
        frame = end;
    }
    return output;
}

class RingThroughSlices : public testing::TestWithParam<UInt32> {};

TEST_P(RingThroughSlices, OutputIsTheSameBitForBitWhateverTheSliceLengths) {
    const UInt32 type = GetParam();
    std::mt19937 generator(1000 + type);
    constexpr std::size_t kFrames = 16384;
    std::vector<float> input = Noise(kFrames, generator, 0.2f);
    std::fill(input.begin() + 6000, input.begin() + 9000, 0.0f); // a stretch of ring alone
    const std::vector<TimedChange> changes = RandomChanges(kFrames, generator);
    const std::vector<float> expected =
        RenderInSlices(type, input, changes, [] { return std::size_t(64); });
    ASSERT_GT(Rms(expected), 1e-4);
    for (std::size_t length : {std::size_t(1), std::size_t(512), std::size_t(1156)}) {
        const std::vector<float> rendered =
            RenderInSlices(type, input, changes, [length] { return length; });
        const long frame = [&] {
            for (std::size_t i = 0; i < kFrames; ++i)
                if (std::bit_cast<std::uint32_t>(rendered[i]) !=
                    std::bit_cast<std::uint32_t>(expected[i]))
                    return long(i);
            return -1L;
        }();
        EXPECT_EQ(frame, -1) << length << "-frame slices part from 64-frame slices";
    }
    std::uniform_int_distribution<std::size_t> randomLength(1, 1156);
    const std::vector<float> random =
        RenderInSlices(type, input, changes, [&] { return randomLength(generator); });
    EXPECT_TRUE(std::equal(random.begin(), random.end(), expected.begin(), [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    })) << "slices of random lengths part from 64-frame slices";
}

INSTANTIATE_TEST_SUITE_P(EveryFilterType, RingThroughSlices, testing::ValuesIn(kFilterTypes),
                         [](const testing::TestParamInfo<UInt32>& inInfo) {
                             return MenuEntryCaseName(kFilterTypeParam, inInfo.param);
                         });

} // namespace

namespace {

// ---- Stability ---------------------------------------------------------------------------

// One random change that reshapes the bank: a new fundamental (gliding or not), bandwidth,
// scale or number of filters, within the published ranges; the bandwidth stays at 1 cent or
// more, where the comb's feedback is below 1 and its ring decays.
void ReshapeAtRandom(KernelRig& ioRig, std::mt19937& ioGenerator) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (std::uniform_int_distribution<int>(0, 4)(ioGenerator)) {
    case 0:
        ioRig.Set(kInterpolationTimeParam,
                  unit(ioGenerator) < 0.3f ? 0.0f : 0.1f * unit(ioGenerator));
        [[fallthrough]];
    case 1:
        ioRig.Set(kFundamentalParam, 10.0f * std::pow(400.0f, unit(ioGenerator)));
        break;
    case 2:
        ioRig.Set(kBandwidthParam, 1.0f + 99.0f * unit(ioGenerator) * unit(ioGenerator));
        break;
    case 3:
        ioRig.Set(kScaleParam, std::floor(13.0f * unit(ioGenerator)));
        break;
    default:
        ioRig.Set(kNumFiltersParam, 1.0f + std::floor(120.0f * unit(ioGenerator)));
        break;
    }
}

class RingThroughStability : public testing::TestWithParam<UInt32> {};

// Noise for 20000 frames, then silence to frame 200000, with a random change every 1 to 512
// frames all along. A ring pumped by the changes would grow after the input stops (without the
// energy hold, a Goertzel bank's reached 1e15 from 1e10); a bank that only keeps its state must
// ring down.
TEST_P(RingThroughStability, RandomChangesNeverMakeTheRingGrow) {
    const UInt32 type = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 generator(seed * 100 + type);
        KernelRig rig;
        UseRingThrough(rig);
        rig.Set(kFilterTypeParam, float(type));
        rig.Set(kWetDryMixParam, 100.0f);
        std::uniform_int_distribution<std::size_t> length(1, 512);
        float peakEarly = 0.0f; // with input, and the 10000 frames after it
        float peakLate = 0.0f;  // from frame 150000 on
        std::size_t frame = 0;
        for (; frame < 200000;) {
            ReshapeAtRandom(rig, generator);
            const std::size_t frames = length(generator);
            const bool input = frame < 20000;
            const std::vector<float> out =
                rig.Run(input ? Noise(frames, generator, 0.1f) : std::vector<float>(frames));
            for (float sample : out) {
                ASSERT_TRUE(std::isfinite(sample)) << "seed " << seed << ", frame " << frame;
                if (frame < 30000) peakEarly = std::max(peakEarly, std::abs(sample));
                if (frame >= 150000) peakLate = std::max(peakLate, std::abs(sample));
            }
            frame += frames;
        }
        ASSERT_GT(peakEarly, 0.0f);
        EXPECT_LE(peakLate, peakEarly) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFilterType, RingThroughStability, testing::ValuesIn(kFilterTypes),
                         [](const testing::TestParamInfo<UInt32>& inInfo) {
                             return MenuEntryCaseName(kFilterTypeParam, inInfo.param);
                         });

} // namespace
