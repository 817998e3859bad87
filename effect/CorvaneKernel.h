// CorvaneKernel: the signal processor of one channel, and the data of its filter bank (slot
// frequencies, coefficient blocks, state stores, the vectorised bank's lanes).
#pragma once

#include "CorvaneParameterIdentity.h"
#include "FilterBank.h"
#include "ZeroedArray.h"
#include "sdk/AUEffectBase.h"
#include "sdk/AUKernelBase.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

class Corvane;

// The signal processor of one channel: a bank of kMaxFilters filter slots.
class CorvaneKernel : public AUKernelBase {
public:
    // Host thread, during initialize. Allocates all storage; throws std::bad_alloc when
    // memory runs out (nothing leaks). Renders with the widest vectorised bank this
    // processor runs. Reads the unit's retune mode at the start of every slice.
    explicit CorvaneKernel(Corvane* inAudioUnit);
    ~CorvaneKernel() override;

    // Any thread, beside a render. Tuning, glide and filter state all survive a reset; the frames
    // of the glide grid (Ring through) count again from 0 from the next slice on.
    void Reset() override;

    // Ring through: a glide retunes the bank every GlideGridFrames() frames, counted from the
    // first frame the kernel rendered or from the last reset: 32 frames (0.73 ms) at 44.1 kHz,
    // and at other rates the same time rounded to whole frames, round(rate * 32 / 44100), at
    // least 1 (35 at 48 kHz, 70 at 96 kHz).
    static UInt32 GlideGridFramesFor(double inSampleRate) noexcept;
    UInt32 GlideGridFrames() const noexcept { return mGlideGridFrames; }

    using AUKernelBase::Process;
    // Render thread. Filters inFramesToProcess samples of one channel; inSource and
    // ioDestination may be the same memory. Clears ioSilence unless the output is all zeros;
    // sets it when the bank was skipped (SkippedSliceCount) and the output is all zeros. A slice
    // whose wet sum was an infinity or a NaN at some frame ends with a clear of the whole bank
    // (NonFiniteClearCount), so the next slice starts from silence.
    void Process(const Float32* inSource, Float32* ioDestination, UInt32 inFramesToProcess,
                 UInt32 inNumChannels, bool& ioSilence) override;

    // How the samples of a slice run through the bank. Every path gives the same output, bit
    // for bit. PerSample is the straightforward loop, one library call per active slot per
    // sample: the reference the vectorised bank is checked against, and the path every slice
    // takes when the state slices hold one sample (rates below 20 Hz) or the source and
    // destination partly overlap. The others are the vectorised bank built for that
    // instruction set.
    enum class RenderPath : std::uint8_t { PerSample, Sse2, Avx2, Avx512 };

    // ---- Test and benchmark hooks ----------------------------------------------------------
    // The effect never calls these: the kernel and fast-path tests and the benchmarks choose
    // the render path and look inside the bank through them.

    // Any thread. Whether this processor runs inPath (PerSample always).
    static bool Supports(RenderPath inPath) noexcept;
    // Any thread. The instruction set of the bank a vector path runs (Sse2 for PerSample).
    static corvane::bank::InstructionSet InstructionSetOf(RenderPath inPath) noexcept;
    // Any thread while no render runs. A path the processor does not run is refused: returns
    // false and changes nothing.
    bool SetRenderPath(RenderPath inPath) noexcept;
    RenderPath GetRenderPath() const noexcept { return mRenderPath; }

    // Read-only views (render thread, or any thread while no render runs).
    const double* FilterFrequencies() const noexcept { return mFilterFrequencies.get(); }
    const double* Coefficients() {
        BlocksFromLanes();
        return mCoefficients.get();
    }
    // The state stores and comb positions, brought up to date with the bank's lanes first.
    const double* PrimaryState();
    const double* SecondaryState();
    const SInt32* CombPositions();
    SInt32 DelayLength() const noexcept { return mDelayLength; }
    double GlideProgress() const noexcept { return mGlideProgress; }
    double TargetFundamental() const noexcept { return mTargetFundamental; }
    // How many refreshes (coefficients recomputed; in Clear, state cleared too) have run.
    std::uint64_t RefreshCount() const noexcept { return mRefreshCount; }
    // How many slices skipped the bank because their input and every active slot's state
    // were +0, so that the bank could only have kept its state and added +0 to the wet sum.
    std::uint64_t SkippedSliceCount() const noexcept { return mSkippedSliceCount; }
    // How many slices ended with a clear of the whole bank because the wet sum of one of their
    // frames was not finite.
    std::uint64_t NonFiniteClearCount() const noexcept { return mNonFiniteClearCount; }
    // ---- End of the test and benchmark hooks -----------------------------------------------

private:
    static constexpr UInt32 kCoefficientsPerSlot = 10; // more than any design uses (at most 5)

    // What one slice runs with, taken from the parameters at its start.
    struct SliceSettings {
        float gainFactor;   // 10^(dB/10)
        UInt32 filterType;  // truncated "Filter type"; above 5 runs no filter
        float mixFraction;  // "Wet/dry mix" / 100
        float combFeedback; // (10 - ln(100 B)) / 10
        UInt32 activeSlots; // slots below this index may run (at most kMaxFilters)
        double sampleRate;  // Hz
    };

    // The bits of the eight parameters, by identifier.
    using ParameterBits = std::array<std::uint32_t, kNumberOfParameters>;
    // The last slice that needed no refresh: its parameter bits and settings.
    struct SteadySlice {
        bool known = false;
        ParameterBits bits = {};
        SliceSettings settings = {};
    };

    // Steps that run once per slice: snapshot, scale, glide, refresh test and refresh; after
    // the snapshot, a slice with the bits of the last steady one only takes its settings.
    SliceSettings BeginSlice(UInt32 inFramesToProcess);
    // The steps after the snapshot (scale, glide, refresh test and refresh).
    SliceSettings ChangedSlice(const ParameterBits& inBits, UInt32 inFramesToProcess);
    // Takes the retune mode for this slice; a change of mode ends a glide under way.
    void TakeRetuneMode();
    // Render thread: restarts the glide grid's clock when Reset asked for it.
    void TakeClockReset();
    // Ring through: the glide's tuning from the current frame to the next grid frame, which it
    // records as the end of the step. Ends the glide when the step reaches the target.
    float RingGlideStep(std::int64_t inFrame);
    // Ring through: the glide's next step at a grid frame inside a slice.
    void RingGlideRefresh(const SliceSettings& inSettings);
    // Ring through: the glide's step at grid frame inFrame (tuning, not yet coefficients).
    void AdvanceRingGlide(std::int64_t inFrame);
    // How a glide's step at the end of a run is taken: by the kernel after the run (nothing
    // prepared, or the glide advanced but the active slots change), or prepared in mStepRows
    // and taken by the bank inside a run that goes on past it, or by the kernel after the run
    // when the bank's recursion changes with it; or, for combs whose loop delays all stay as
    // they are, by going on with the run, which the step changes nothing of.
    enum class StepTaking : std::uint8_t { ByKernel, Advanced, InBank, AfterRun, Unchanged };
    StepTaking PrepareStep(const SliceSettings& inSettings, std::int64_t inFrame);
    StepTaking PrepareCombStep(const SliceSettings& inSettings, std::int64_t inFrame);
    // A comb's loop delay at inFrequency: the line slot written is this many after the one read
    // (the delay modulo the line's length, or the whole line when that is 0).
    SInt32 CombLoopDelay(double inFrequency, double inSampleRate) const;
    void TakeStepRows();
    bool SamePrefixRuns(UInt32 inActiveSlots) const;
    void Retune(float inFundamental, UInt32 inNumFilters);
    // Ring through: new coefficients on the state the active slots hold (see the definition).
    void KeepStateRefresh(UInt32 inFilterType, UInt32 inActiveSlots, float inBandwidth,
                          double inSampleRate);
    // Ring through, second-order designs: holds each kept slot's ring energy to what it was
    // before the refresh (see the definition).
    struct Feedback {
        double a;
        double b;
    };
    // The feedback of a second-order block, as y[n] = a y[n-1] - b y[n-2] + (inputs).
    static Feedback FeedbackOf(UInt32 inFilterType, const double* inBlock);
    // The bank's recursion for a filter type (Butterworth and biquad: the general direct form).
    static corvane::bank::BankDesign DesignOf(UInt32 inFilterType) noexcept;
    void HoldRingEnergy(const bool* inRanBefore, const Feedback* inFeedbackBefore,
                        bool inLanesCurrent, bool inStoresCurrent);
    // Clears one slot's state in the stores: the four values a second-order design uses, or
    // the comb's whole line and position.
    void ClearSlotState(UInt32 inSlot);
    // Renders a run of frames with the bank as it stands; returns whether the bank was skipped.
    // inStepFrame > 0: the prepared step is taken that many frames in (vector path); inNoSkip
    // renders in full even a silent run.
    bool RenderRun(const SliceSettings& inSettings, bool inPerSample, const Float32* inSource,
                   Float32* ioDestination, UInt32 inFrames, UInt32 inStepFrame = 0,
                   bool inNoSkip = false);
    // inSameSlots: the caller found that the slots that run now are those that ran.
    void ComputeCoefficients(UInt32 inFilterType, UInt32 inActiveSlots, float inBandwidth,
                             double inSampleRate, bool inSameSlots = false);
    // Ring through, a glide's step: the second-order setups of all active slots at once.
    void ComputeGlideStepCoefficients(UInt32 inFilterType, UInt32 inActiveSlots, float inBandwidth,
                                      double inSampleRate, bool inSameSlots);
    void PadLanes();
    void BlocksFromLanes();
    void ClearFilterState();
    // After a slice whose wet sum was not finite at some frame: clears the bank's state as a
    // refresh in Clear does, so the next slice starts from silence.
    void ClearNonFiniteBank();
    // The per-sample loop: every active slot, summed into a float in slot order.
    void RenderPerSample(const SliceSettings& inSettings, const Float32* inSource,
                         Float32* ioDestination, UInt32 inFramesToProcess);
    double RunSlot(UInt32 inFilterType, UInt32 inSlot, double inX, double inSampleRate,
                   double inCombFeedback);
    // The vectorised bank, on the state in its lanes. Returns whether the bank was skipped
    // (see SkippedSliceCount).
    bool RenderBank(const SliceSettings& inSettings, const Float32* inSource,
                    Float32* ioDestination, UInt32 inFramesToProcess, UInt32 inStepFrame,
                    bool inNoSkip);
    // Copies the active slots' state from the stores into the bank's lanes, or back.
    void LoadLanes();
    void StoreLanes();
    // Whether the bank, fed +0, would leave its state as it is and give only +0: every
    // active slot's state is +0 and one step from +0 gives +0 again (render thread).
    bool BankAtRest(const SliceSettings& inSettings);
    // Whether one step of every active second-order slot from +0 state and +0 input gives
    // +0 output and +0 state; false for coefficients that turn zeros into NaN or -0.
    bool ZeroStateStaysZero() const;

    ZeroedArray<double> mFilterFrequencies;
    ZeroedArray<double> mPrimaryState;
    ZeroedArray<double> mSecondaryState;
    double mLastScale = -99.0;
    double mTargetFundamental = -99.0;
    double mLastFilterType = -99.0;
    double mLastBandwidth = -99.0;
    UInt32 mScaleSteps[8] = {};
    // kSemitoneRatio^mScaleSteps[k], updated with the pattern: the powers a retune uses.
    double mStepRatios[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    UInt32 mScaleLength = 0;
    // Every slot's ratio to the fundamental (SlotRatios), for the pattern of mStepRatios with
    // mSlotRatiosScaleLength steps; 0: to be built.
    double mSlotRatios[kMaxFilters] = {};
    UInt32 mSlotRatiosScaleLength = 0;
    UInt32 mLastNumFilters = 0;
    double mSampleRate; // Hz; a kernel lives only as long as its unit's format
    SInt32 mDelayLength;
    ZeroedArray<double> mCoefficients;
    double mGlideProgress = 0.0;
    double mGlideIncrement = 0.0;
    double mGlideSpan = 0.0;
    double mGlideStart = 0.0;
    ZeroedArray<SInt32> mCombPositions;
    std::uint64_t mRefreshCount = 0;
    std::uint64_t mSkippedSliceCount = 0;
    std::uint64_t mNonFiniteClearCount = 0;
    // The wet sum of some frame of the present slice was an infinity or a NaN: a huge input
    // (finite, up to 3.4e38) can ring the bank past what a float holds, or push its state past
    // what a double holds, for the rest of the file.
    bool mWetNotFinite = false;

    // The unit, whose retune mode every slice reads, and the mode this kernel renders in.
    const Corvane* mUnit;
    bool mRingThrough = false;
    // A retune is owed at the next slice (a glide ended by a change of mode).
    bool mRetunePending = false;
    // The fundamental the bank was last tuned to (Hz); NaN until the first.
    float mTunedFundamental;
    // Frames rendered since the first slice or the last reset: the glide grid's clock.
    std::int64_t mStreamFrame = 0;
    // Set by Reset on any thread; the next slice restarts the clock (render thread).
    std::atomic<bool> mClockResetRequested{false};
    UInt32 mGlideGridFrames;
    // Ring through: the frame the glide started at, its length in frames (rate * time), the
    // frame at which its present step ends, and the fundamental of that step.
    std::int64_t mGlideStartFrame = 0;
    double mGlideFrames = 0.0;
    std::int64_t mGlideStepEnd = 0;
    float mGlideFundamental = 0.0f;
    // The fundamental of the present slice's parameters (Hz).
    float mSliceFundamental = 0.0f;
    // Ring through has kept comb lines across a refresh: what each holds no longer lies in the
    // stretch that mFramesSinceClear describes, so the next clear empties whole lines.
    bool mCombLinesScattered = false;

    RenderPath mRenderPath;
    corvane::bank::RenderFunction mBankRender = nullptr; // null on the per-sample path
    corvane::bank::RingHoldFunction mRingHold = nullptr; // likewise
    // The slots that run between two refreshes, in increasing order, and how many frames
    // they have run since the last clear (what the next clear has to undo).
    UInt32 mActiveSlots[kMaxFilters] = {};
    UInt32 mActiveCount = 0;
    // The active slots are the first mActiveCount slots.
    bool mActivePrefix = false;
    UInt32 mStateFilterType = 0;
    // Where the newest state of the active slots is: the bank keeps it in its lanes from one
    // slice to the next (the stores lie a page or more apart per slot), the per-sample loop
    // in the stores. At least one of the two is current.
    bool mStoresCurrent = true;
    bool mLanesCurrent = true;
    std::uint64_t mFramesSinceClear = 0;
    // ZeroStateStaysZero() for the coefficients of the last refresh, found when first needed.
    enum class ZeroStep : std::uint8_t { Unknown, StaysZero, Moves };
    ZeroStep mZeroStep = ZeroStep::Unknown;
    // The lanes held +0 for every active slot when last looked at, and nothing has run on them
    // since: a silent track's next silent slice need not look again.
    bool mLanesAtRest = false;
    // Every active block of the last refresh has the band-pass shape b0, +0, -b0 on the inputs
    // (Butterworth and biquad): the bank may take the shorter direct-form recursion.
    bool mBandPassBlocks = false;
    // A glide's step set up the lanes only: the active slots' blocks still hold the coefficients
    // before it (see BlocksFromLanes).
    bool mBlocksBehindLanes = false;
    // kSemitoneRatio^(B / 100) for the bandwidth B of the last refresh, updated when B changes.
    double mWidthRatio = 1.0;
    // A value derived from one parameter, kept while the parameter keeps its bits.
    struct DerivedValue {
        bool Matches(float inParameter) const noexcept {
            return known && std::bit_cast<std::uint32_t>(inParameter) == parameterBits;
        }
        void Store(float inParameter, float inValue) noexcept {
            known = true;
            parameterBits = std::bit_cast<std::uint32_t>(inParameter);
            value = inValue;
        }
        bool known = false;
        std::uint32_t parameterBits = 0;
        float value = 0.0f;
    };
    SteadySlice mSteadySlice;
    DerivedValue mGainFactor;   // 10^(gain / 10)
    DerivedValue mCombFeedback; // (10 - ln(100 B)) / 10
    corvane::bank::CombSlot mCombSlots[kMaxFilters] = {};
    corvane::bank::RecursionSlots mRecursionSlots = {};
    // Where ComputeCoefficients writes the active slots' coefficient rows: the lanes, or, while
    // a glide's step is prepared for the bank, mStepRows; and whether that step's blocks have the
    // band-pass shape.
    double (*mSetupRows)[corvane::bank::kPaddedSlots] = nullptr;
    alignas(64) double mStepRows[5][corvane::bank::kPaddedSlots] = {};
    bool mStepBandPass = false;
    corvane::bank::BankScratch mBankScratch = {};
};
