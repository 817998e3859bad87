// Banks ringing down into silence reach denormal values, first in the float wet sum and then in
// the double filter state. The bank must round them exactly as the per-sample loop does, both
// with the processor's default arithmetic and with the flush-to-zero setting the platform
// switches on around every render.
#include "TwinKernels.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <string>
#include <vector>

namespace {

// Sets the processor's control register for the life of the object.
class ControlRegister {
public:
    explicit ControlRegister(unsigned inFlags) : mSaved(_mm_getcsr()) {
        _mm_setcsr(mSaved | inFlags);
    }
    ~ControlRegister() { _mm_setcsr(mSaved); }
    ControlRegister(const ControlRegister&) = delete;
    ControlRegister& operator=(const ControlRegister&) = delete;

private:
    unsigned mSaved;
};

constexpr unsigned kFlushToZero = 0x8000;      // results that would be denormal become 0
constexpr unsigned kDenormalsAreZero = 0x0040; // denormal operands read as 0

struct DecayCase {
    unsigned type;
    float fundamental;
    float bandwidth;
    std::size_t frames; // enough for the slowest slot to reach double denormals
};

// Wide bands at high frequencies decay fastest: the Reson at 5 kHz and 100 cents loses a factor
// 0.96 per sample, below 1e-308 in about 17,000 samples; the comb at a feedback of 0.079 per
// loop of 8 samples in about 2,300. Goertzel never decays (its state stays put once the input
// stops); the constant-gain resonator (r = 0.9999) decays too slowly to get there.
const DecayCase kDecays[] = {
    {0, 5000.0f, 100.0f, 6000},  {1, 5000.0f, 100.0f, 24000}, {2, 5000.0f, 100.0f, 24000},
    {3, 5000.0f, 100.0f, 24000}, {4, 5000.0f, 100.0f, 4000},  {5, 5000.0f, 10.0f, 4000},
};

class DecayIntoSilence : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }

    void RingDown(const std::string& inSetting) {
        for (const DecayCase& decay : kDecays) {
            TwinKernels twins(GetParam());
            const std::string what = inSetting + ", type " + std::to_string(decay.type);
            twins.Set(kFilterTypeParam, float(decay.type));
            twins.Set(kFundamentalParam, decay.fundamental);
            twins.Set(kBandwidthParam, decay.bandwidth);
            twins.Set(kScaleParam, 0.0f);
            twins.Set(kNumFiltersParam, 3.0f); // 5, 10 and 20 kHz
            std::vector<float> impulse(512);
            impulse[0] = 1.0f;
            twins.Run(impulse, Buffers::Separate, what);
            for (std::size_t done = 512; done < decay.frames; done += 512) {
                twins.Run(std::vector<float>(512),
                          done % 1024 ? Buffers::InPlace : Buffers::Separate, what);
            }
            EXPECT_TRUE(twins.SameState()) << what;
        }
    }
};

TEST_P(DecayIntoSilence, WithDenormalArithmetic) {
    RingDown("denormals kept");
}

TEST_P(DecayIntoSilence, WithFlushToZero) {
    const ControlRegister flushing(kFlushToZero | kDenormalsAreZero);
    RingDown("flush to zero");
}

TEST_P(DecayIntoSilence, DenormalInputSamples) {
    // Inputs below the float normal range, read as 0 under the platform's setting and as
    // themselves without it.
    for (unsigned flags : {0u, kFlushToZero | kDenormalsAreZero}) {
        const ControlRegister setting(flags);
        for (unsigned type = 0; type < kNumberOfFilterTypes; ++type) {
            TwinKernels twins(GetParam());
            twins.Set(kFilterTypeParam, float(type));
            twins.Set(kWetDryMixParam, 50.0f);
            std::vector<float> tiny(700);
            for (std::size_t i = 0; i < tiny.size(); ++i)
                tiny[i] = float(int(i % 7) - 3) * 1e-39f;
            twins.Run(tiny, Buffers::InPlace,
                      "flags " + std::to_string(flags) + ", type " + std::to_string(type));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, DecayIntoSilence, kVectorPaths, PathName);

} // namespace
