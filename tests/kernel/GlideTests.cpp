// Glides of the fundamental across slices.
#include "KernelRig.h"

#include <gtest/gtest.h>

namespace {

// 200 Hz settled, then sent to 400 Hz with a 1 s glide, in 512-frame slices at 44.1 kHz.
class Glide : public testing::Test {
protected:
    void SetUp() override {
        rig.Set(kInterpolationTimeParam, 1.0f);
        rig.Set(kScaleParam, 0);
        rig.Set(kNumFiltersParam, 1);
        // This slice has to come before the new target: a kernel's first slice tunes straight to
        // the fundamental, and without it there would be no glide from 200 Hz.
        rig.RunSilence(512);
        rig.Set(kFundamentalParam, 400.0f);
    }
    KernelRig rig;
};

TEST_F(Glide, FirstSlicesStepByOneIncrement) {
    // The step per slice is (400 - 200) * 512 / 44100, about 2.322 Hz.
    rig.RunSilence(512);
    // The worked values are given to three decimals.
    EXPECT_NEAR(rig.Frequency(0), 202.322, 5e-4);
    rig.RunSilence(512);
    EXPECT_NEAR(rig.Frequency(0), 204.644, 5e-4);
}

TEST_F(Glide, EndsOnExactlyTheTargetOnSlice86AndThenStopsRefreshing) {
    // One second is 44100 / 512 = 86.13 slices. After 85 steps the frequency is about 397.37 Hz,
    // and a plain 86th step would reach only 399.69, so the test also holds the last slice to
    // landing on 400 exactly.
    for (int slice = 1; slice <= 85; ++slice) {
        rig.RunSilence(512);
        ASSERT_GT(rig.kernel->GlideProgress(), 0.0) << "glide ended early, slice " << slice;
        ASSERT_LT(rig.Frequency(0), 400.0);
    }
    rig.RunSilence(512);
    EXPECT_EQ(rig.Frequency(0), 400.0);
    EXPECT_EQ(rig.kernel->GlideProgress(), 0.0);
    const auto refreshes = rig.kernel->RefreshCount();
    rig.RunSilence(512);
    rig.RunSilence(512);
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes);
}

TEST_F(Glide, ARedirectedGlideStartsFromThePreviousTarget) {
    for (int slice = 1; slice <= 43; ++slice)
        rig.RunSilence(512);
    // 200 + 43 * 2.322, just short of halfway.
    EXPECT_NEAR(rig.Frequency(0), 299.846, 5e-4);
    rig.Set(kFundamentalParam, 250.0f);
    rig.RunSilence(512);
    // The new glide sets out from 400, not from the 299.846 reached: 400 + (250 - 400) * 512 /
    // 44100 = 398.259.
    EXPECT_NEAR(rig.Frequency(0), 398.259, 5e-4);
}

TEST_F(Glide, WithZeroTimeANewFundamentalWaitsForTheRunningGlideToEnd) {
    rig.RunSilence(512);
    rig.Set(kInterpolationTimeParam, 0.0f);
    rig.Set(kFundamentalParam, 300.0f);
    // Starts at 1 for the slice already run. The limit of 200, well above the 86 a glide takes,
    // ends the loop if progress never returns to 0.
    int slices = 1;
    while (rig.kernel->GlideProgress() > 0.0 && slices < 200) {
        rig.RunSilence(512);
        ++slices;
    }
    EXPECT_EQ(rig.Frequency(0), 400.0) << "the glide runs on to its own target";
    rig.RunSilence(512);
    EXPECT_EQ(rig.Frequency(0), 300.0);
}

TEST(GlideStart, TheFirstSliceTunesStraightToTheFundamental) {
    KernelRig rig;
    rig.Set(kFundamentalParam, 300.0f);
    rig.RunSilence(512);
    EXPECT_EQ(rig.Frequency(0), 300.0);
    EXPECT_EQ(rig.kernel->GlideProgress(), 0.0);
}

TEST(GlideStart, WithZeroTimeANewFundamentalRetunesOnTheNextSlice) {
    KernelRig rig;
    rig.Set(kInterpolationTimeParam, 0.0f);
    // Uses up the first slice, which would tune straight to the fundamental whatever the
    // interpolation time.
    rig.RunSilence(64);
    rig.Set(kFundamentalParam, 310.0f);
    rig.RunSilence(64);
    EXPECT_EQ(rig.Frequency(0), 310.0);
}

} // namespace
