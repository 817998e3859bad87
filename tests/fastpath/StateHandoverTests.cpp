// The bank keeps the active slots' state in its own lanes from one slice to the next, and the
// per-sample loop keeps it in the state stores. A kernel that changes between them mid-stream
// (buffers that overlap without being the same, or a change of render path) must carry every
// value across, so that it sounds exactly like a kernel that never changed.
#include "TwinKernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StateHandover : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

TEST_P(StateHandover, OverlappingBuffersBetweenBankSlicesKeepTheState) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        std::mt19937 generator(51);
        twins.Set(kFilterTypeParam, float(type));
        for (int round = 0; round < 3; ++round) {
            twins.Run(Noise(300, generator), Buffers::Separate, what + ", bank");
            const auto input = Noise(200, generator);
            EXPECT_EQ(FirstDifference(RenderShifted(*twins.reference, input),
                                      RenderShifted(*twins.vector, input)),
                      -1)
                << what << ", per-sample loop, round " << round;
            EXPECT_TRUE(twins.SameState()) << what << ", round " << round;
        }
    }
}

TEST_P(StateHandover, ChangingTheRenderPathMidStreamKeepsTheState) {
    for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
        const std::string what = "type " + std::to_string(type);
        TwinKernels twins(GetParam());
        std::mt19937 generator(52);
        twins.Set(kFilterTypeParam, float(type));
        for (RenderPath path : {GetParam(), RenderPath::PerSample, GetParam(), RenderPath::Sse2,
                                RenderPath::PerSample, GetParam()}) {
            ASSERT_TRUE(twins.vector->SetRenderPath(path));
            twins.Run(Noise(150, generator), Buffers::InPlace, what);
        }
        EXPECT_TRUE(twins.SameState()) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, StateHandover, kVectorPaths, PathName);

} // namespace
