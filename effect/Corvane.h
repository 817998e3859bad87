// Corvane: runs every channel through a bank of up to 120 filters tuned to a musical scale above
// a fundamental, glides when the fundamental changes, and mixes the bank's sum with the dry
// signal.
#pragma once

#include "CorvaneParameters.h"
#include "interface/AudioComponent.h"
#include "sdk/AUEffectBase.h"
#include "sdk/AUKernelBase.h"

#include <cstdint>
#include <cstdlib>
#include <new>

// A zero-filled array from the C allocator, released with it; throws std::bad_alloc when the
// allocation fails. Large state stores come back as untouched zero pages.
template <typename T> class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t inCount)
        : mData(static_cast<T*>(std::calloc(inCount ? inCount : 1, sizeof(T)))) {
        if (!mData) throw std::bad_alloc();
    }
    ~ZeroedArray() { std::free(mData); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    T* get() const noexcept { return mData; }
    T& operator[](std::size_t inIndex) const noexcept { return mData[inIndex]; }

private:
    T* mData;
};

class Corvane : public AUEffectBase {
public:
    // Host thread, under the platform's open lock: builds the parameter list with its defaults.
    explicit Corvane(AudioComponentInstance inComponentInstance);

    // The signal processor of one channel: a bank of kMaxFilters filter slots.
    class CorvaneKernel : public AUKernelBase {
    public:
        // Host thread, during initialize. Allocates all storage; throws std::bad_alloc when
        // memory runs out (nothing leaks).
        explicit CorvaneKernel(AUEffectBase* inAudioUnit);
        ~CorvaneKernel() override;

        // Host thread. Tuning, glide and filter state all survive a reset.
        void Reset() override;

        using AUKernelBase::Process;
        // Render thread. Filters inFramesToProcess samples of one channel; inSource and
        // ioDestination may be the same memory. Clears ioSilence unless the output is all zeros.
        void Process(const Float32* inSource, Float32* ioDestination, UInt32 inFramesToProcess,
                     UInt32 inNumChannels, bool& ioSilence) override;

        // What one slice runs with, taken from the parameters at its start.
        struct SliceSettings {
            float gainFactor;    // 10^(dB/10)
            UInt32 filterType;   // truncated "Filter type"; above 5 runs no filter
            float mixFraction;   // "Wet/dry mix" / 100
            float combFeedback;  // (10 - ln(100 B)) / 10
            UInt32 activeSlots;  // slots below this index may run (at most kMaxFilters)
            double sampleRate;   // Hz
        };

        // Read-only views for tests and tools (render thread or while no render runs).
        const double* FilterFrequencies() const noexcept { return mFilterFrequencies.get(); }
        const double* Coefficients() const noexcept { return mCoefficients.get(); }
        const double* PrimaryState() const noexcept { return mPrimaryState.get(); }
        const double* SecondaryState() const noexcept { return mSecondaryState.get(); }
        SInt32 DelayLength() const noexcept { return mDelayLength; }
        double GlideProgress() const noexcept { return mGlideProgress; }
        double TargetFundamental() const noexcept { return mTargetFundamental; }
        // How many refreshes (coefficients recomputed, state cleared) have run.
        std::uint64_t RefreshCount() const noexcept { return mRefreshCount; }

    private:
        // Steps that run once per slice: snapshot, scale, glide, refresh test and refresh.
        SliceSettings BeginSlice(UInt32 inFramesToProcess);
        void Retune(float inFundamental, UInt32 inNumFilters);
        void ComputeCoefficients(UInt32 inFilterType, UInt32 inActiveSlots, float inBandwidth,
                                 double inSampleRate);
        void ClearFilterState();
        // The per-sample loop: every active slot, summed into a float in slot order.
        void RenderSamples(const SliceSettings& inSettings, const Float32* inSource,
                           Float32* ioDestination, UInt32 inFramesToProcess);
        double RunSlot(UInt32 inFilterType, UInt32 inSlot, double inX, double inSampleRate,
                       double inCombFeedback);

        ZeroedArray<double> mFilterFrequencies;
        ZeroedArray<double> mPrimaryState;
        ZeroedArray<double> mSecondaryState;
        double mLastScale = -99.0;
        double mTargetFundamental = -99.0;
        double mLastFilterType = -99.0;
        double mLastBandwidth = -99.0;
        UInt32 mScaleSteps[8] = {};
        UInt32 mScaleLength = 0;
        UInt32 mLastNumFilters = 0;
        SInt32 mDelayLength;
        ZeroedArray<double> mCoefficients;
        double mGlideProgress = 0.0;
        double mGlideIncrement = 0.0;
        double mGlideSpan = 0.0;
        double mGlideStart = 0.0;
        ZeroedArray<SInt32> mCombPositions;
        std::uint64_t mRefreshCount = 0;
    };
};
