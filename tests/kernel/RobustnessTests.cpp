// Parameter values outside the published ranges and hostile sample rates: nothing outside the
// kernel's storage is touched and nothing divides by zero.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <sys/resource.h>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Single samples of 0.5 at frames 0, 97, 194 and so on, with zeros between them; 300 frames hold
// four clicks.
std::vector<float> Clicks(std::size_t inFrames) {
    std::vector<float> signal(inFrames);
    for (std::size_t i = 0; i < inFrames; i += 97)
        signal[i] = 0.5f;
    return signal;
}

class OutOfRangeFilterCount : public testing::TestWithParam<float> {};

TEST_P(OutOfRangeFilterCount, NeverReachesPastTheSlots) {
    for (unsigned type = 0; type < 6; ++type) {
        KernelRig rig;
        rig.Set(kFilterTypeParam, float(type));
        rig.Set(kNumFiltersParam, GetParam());
        // The run itself is the probe, across all six filter types. Run sizes the output from the
        // input, so 600 frames come back whatever the count.
        const auto output = rig.Run(Clicks(600));
        EXPECT_EQ(output.size(), 600u);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, OutOfRangeFilterCount,
                         testing::Values(121.0f, 1e9f, -5.0f, -1e12f, kNaN, kInfinity, -kInfinity),
                         [](const testing::TestParamInfo<float>& inInfo) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within a suite, so signs, NaN and infinities go through
                             // FromNumber.
                             return case_names::FromNumber(inInfo.param) + "_filters";
                         });

TEST(OutOfRangeFilterCount, ACountAbove120RunsExactlyThe120Slots) {
    KernelRig many, all;
    many.Set(kNumFiltersParam, 5000);
    all.Set(kNumFiltersParam, 120);
    for (KernelRig* rig : {&many, &all})
        rig->Set(kFundamentalParam, 10.0f);
    // The rigs differ only in the count asked for, so equal output means that 5000 renders as 120
    // does.
    EXPECT_EQ(many.Run(Clicks(300)), all.Run(Clicks(300)));
}

class OutOfRangeFundamental : public testing::TestWithParam<float> {};

TEST_P(OutOfRangeFundamental, TheCombNeverIndexesOutsideItsLine) {
    KernelRig rig;
    rig.Set(kFilterTypeParam, 0);
    rig.Set(kNumFiltersParam, 120);
    rig.Set(kFundamentalParam, GetParam());
    // The delay length at 44.1 kHz is 4410 frames, so 9000 frames go past two full lengths of it.
    const auto output = rig.Run(Clicks(9000));
    EXPECT_EQ(output.size(), 9000u);
    // Glide into and out of the value as well.
    rig.Set(kInterpolationTimeParam, 0.01f);
    // The interpolation time is set first so that this change is made with gliding on. At 0.01 s a
    // glide is nominally 441 frames, less than one 512-frame slice, so the later slices run after
    // its end.
    rig.Set(kFundamentalParam, 200.0f);
    for (int slice = 0; slice < 4; ++slice)
        rig.Run(Clicks(512));
    rig.Set(kFundamentalParam, GetParam());
    for (int slice = 0; slice < 4; ++slice)
        rig.Run(Clicks(512));
}

// At 5 and 7 Hz one period is 8820 and 6300 frames, longer than the 4410-frame delay length.
// 1e-45f is a subnormal, so a period computed from it is enormous.
INSTANTIATE_TEST_SUITE_P(Values, OutOfRangeFundamental,
                         testing::Values(0.0f, -1.0f, 5.0f, 7.0f, 1e-30f, 1e-45f, kInfinity,
                                         -kInfinity, kNaN, 1e30f),
                         [](const testing::TestParamInfo<float>& inInfo) {
                             return case_names::FromNumber(inInfo.param) + "Hz";
                         });

TEST(OutOfRangeFundamental, NonPositiveOrNotANumberLeavesEverySlotInactive) {
    // Infinity is expected to behave like the non-positive values and NaN. The default mix is all
    // wet, so an output of exactly 0 means no slot contributes.
    for (float fundamental : {0.0f, -200.0f, kNaN, kInfinity}) {
        KernelRig rig;
        rig.Set(kFundamentalParam, fundamental);
        for (float sample : rig.Run(Clicks(300)))
            EXPECT_EQ(sample, 0.0f) << fundamental;
    }
}

TEST(SampleRate, ARateSoLowThatTheStateSliceWouldBeEmptyStillRuns) {
    // A tenth of each rate is below one frame (0.05, 0.5 and 0.999), and the length is held at 1
    // instead of falling to 0.
    for (double rate : {0.5, 5.0, 9.99}) {
        KernelRig rig(rate);
        EXPECT_EQ(rig.kernel->DelayLength(), 1) << rate;
        rig.Set(kFilterTypeParam, 0);
        rig.Set(kFundamentalParam, 0.1f);
        rig.Run(Clicks(64));
    }
}

TEST(SampleRate, SetsTheStateSliceToATenthOfASecond) {
    // The length is rounded down: 11025 Hz gives 1102.5, hence 1102.
    for (auto [rate, length] : {std::pair{44100.0, 4410}, {48000.0, 4800}, {11025.0, 1102}}) {
        KernelRig rig(rate);
        EXPECT_EQ(rig.kernel->DelayLength(), length) << rate;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_UNDER_SANITIZER 1
#endif

#ifndef CORVANE_UNDER_SANITIZER
// In a process limited to 1 GiB of address space, a kernel at 10 MHz needs two stores of
// 120 x 1,000,000 doubles (1.9 GB): the allocation must fail with std::bad_alloc (exit 3).
[[noreturn]] void ConstructKernelUnderAddressLimit() {
    // Both the soft and the hard limit are 1 GiB. They bind the whole process, so this function
    // must run only in a child process.
    const rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    Corvane unit(nullptr);
    const AudioStreamBasicDescription format = MakeFloat32StreamFormat(10'000'000.0, 1);
    // The rate must be set before the kernel is constructed, since its storage is sized from the
    // unit's rate.
    unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                             sizeof(format));
    try {
        CorvaneKernel kernel(&unit);
    } catch (const std::bad_alloc&) {
        // Exit code 3 is kept for std::bad_alloc; a construction that succeeds exits with 0 and
        // fails the test.
        std::exit(3);
    }
    std::exit(0);
}
#endif

TEST(Allocation, AFailedAllocationThrowsOutOfMemory) {
#ifdef CORVANE_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits conflict with the sanitizer's shadow memory";
#else
    // EXPECT_EXIT runs the call in a child process, so the address limit does not reach the other
    // tests. The empty pattern accepts any error output.
    EXPECT_EXIT(ConstructKernelUnderAddressLimit(), testing::ExitedWithCode(3), "");
#endif
}

} // namespace
