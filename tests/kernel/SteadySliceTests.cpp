// A slice whose parameters keep the bits of a previous slice that needed no refresh reuses that
// slice's settings; a change of any parameter must still be heard in the very next slice, and a
// fundamental that compares unequal to itself must still refresh every slice.
#include "KernelRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

struct ParameterChange {
    const char* what;
    AudioUnitParameterID id;
    float value;

    friend void PrintTo(const ParameterChange& inChange, std::ostream* outStream) {
        *outStream << inChange.what;
    }
};

class ChangeAfterSteadySlices : public testing::TestWithParam<ParameterChange> {};

TEST_P(ChangeAfterSteadySlices, IsHeardInTheNextSlice) {
    const ParameterChange& change = GetParam();
    const auto input = Noise(256, 11);
    KernelRig changed, kept;
    for (KernelRig* rig : {&changed, &kept}) {
        rig->Set(kInterpolationTimeParam, 0.0f); // a new fundamental sounds at once
        rig->Run(input);
        rig->Run(input); // a slice that needs no refresh: its settings are kept
    }
    changed.Set(change.id, change.value);
    EXPECT_NE(changed.Run(input), kept.Run(input));
}

INSTANTIATE_TEST_SUITE_P(EachParameterThatShapesTheSound, ChangeAfterSteadySlices,
                         testing::Values(ParameterChange{"fundamental", kFundamentalParam, 300.0f},
                                         ParameterChange{"scale", kScaleParam, 2.0f},
                                         ParameterChange{"number_of_filters", kNumFiltersParam,
                                                         20.0f},
                                         ParameterChange{"bandwidth", kBandwidthParam, 30.0f},
                                         ParameterChange{"filter_type", kFilterTypeParam, 3.0f},
                                         ParameterChange{"mix", kWetDryMixParam, 50.0f},
                                         ParameterChange{"gain", kGainParam, 6.0f}),
                         [](const testing::TestParamInfo<ParameterChange>& inInfo) {
                             return std::string(inInfo.param.what);
                         });

TEST(SteadySlices, KeepTheBankWithoutRefreshing) {
    KernelRig rig;
    const auto input = Noise(256, 11);
    rig.Run(input);
    const auto refreshes = rig.kernel->RefreshCount();
    for (int slice = 0; slice < 3; ++slice)
        rig.Run(input);
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes);
}

TEST(SteadySlices, AParameterSetBackToItsSteadyValueRefreshesAgain) {
    KernelRig rig;
    const auto input = Noise(256, 11);
    rig.Run(input);
    rig.Run(input);
    const auto refreshes = rig.kernel->RefreshCount();
    rig.Set(kFilterTypeParam, 3.0f);
    rig.Run(input);
    rig.Set(kFilterTypeParam, 1.0f); // the default, as in the steady slices
    rig.Run(input);
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes + 2);
}

TEST(SteadySlices, AFundamentalThatIsNotANumberRefreshesEverySlice) {
    // Unordered comparisons count as differences, so no two slices share a fundamental.
    KernelRig rig;
    rig.Set(kFundamentalParam, std::numeric_limits<float>::quiet_NaN());
    rig.RunSilence(64);
    const auto refreshes = rig.kernel->RefreshCount();
    for (int slice = 0; slice < 3; ++slice)
        rig.RunSilence(64);
    EXPECT_EQ(rig.kernel->RefreshCount(), refreshes + 3);
}

} // namespace
