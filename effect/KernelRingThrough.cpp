// The channel kernel in Ring through: the retune mode, the glide's grid of frames, and the
// refresh that keeps the bank's state.
#include "Corvane.h"
#include "CorvaneKernel.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Whether every value is above 0 (a NaN is not), and whether none is: the comparisons folded
// without a branch per value, so that the loops vectorise.
CORVANE_VECTOR_CLONES bool AllAboveZero(const double* inValues, UInt32 inCount) {
    std::uint64_t notAbove = 0;
    for (UInt32 i = 0; i < inCount; ++i)
        notAbove |= inValues[i] > 0.0 ? 0u : 1u;
    return notAbove == 0;
}

CORVANE_VECTOR_CLONES bool NoneAboveZero(const double* inValues, UInt32 inCount) {
    std::uint64_t above = 0;
    for (UInt32 i = 0; i < inCount; ++i)
        above |= inValues[i] > 0.0 ? 1u : 0u;
    return above == 0;
}

// What the free ring of the second-order recursion y[n] = a y[n-1] - b y[n-2] holds:
// q = y1^2 - a y1 y2 + b y2^2, which one step without input multiplies by b (positive for a
// ringing filter, whose poles are complex).
double RingEnergy(double inA, double inB, double inY1, double inY2) {
    return (inY1 * inY1 - inA * inY1 * inY2) + inB * inY2 * inY2;
}

} // namespace

UInt32 CorvaneKernel::GlideGridFramesFor(double inSampleRate) noexcept {
    constexpr double kFramesAt44k1 = 32.0;
    const double frames = std::round(inSampleRate * kFramesAt44k1 / 44100.0);
    if (!(frames >= 1.0)) return 1;
    return frames < 1e6 ? UInt32(frames) : UInt32(1e6); // 1e6: far beyond any real rate's 23 s
}

void CorvaneKernel::TakeRetuneMode() {
    const bool ringThrough = mUnit->RetuneMode() == kCorvaneRetune_RingThrough;
    if (ringThrough == mRingThrough) return;
    mRingThrough = ringThrough;
    mSteadySlice.known = false;
    // The two modes step a glide differently; one under way ends, and the bank tunes to its
    // target at once.
    if (mGlideProgress > 0.0) {
        mGlideProgress = 0.0;
        mRetunePending = true;
    }
}

float CorvaneKernel::RingGlideStep(std::int64_t inFrame) {
    const std::int64_t grid = mGlideGridFrames;
    const std::int64_t next = (inFrame / grid + 1) * grid;
    mGlideStepEnd = next;
    // From the frame count itself, not a sum of increments: every step lands on the same value
    // whichever slices led to it.
    const double progress = double(next - mGlideStartFrame) / mGlideFrames;
    if (progress >= 1.0 || !(progress > 0.0)) {
        mGlideProgress = 0.0;
        mGlideFundamental = static_cast<float>(mGlideStart + mGlideSpan);
    } else {
        mGlideProgress = progress;
        mGlideFundamental = static_cast<float>(mGlideStart + mGlideSpan * progress);
    }
    return mGlideFundamental;
}

void CorvaneKernel::RingGlideRefresh(const SliceSettings& inSettings) {
    AdvanceRingGlide(mStreamFrame);
    KeepStateRefresh(inSettings.filterType, inSettings.activeSlots, float(mLastBandwidth),
                     inSettings.sampleRate);
    ++mRefreshCount;
}

void CorvaneKernel::AdvanceRingGlide(std::int64_t inFrame) {
    float fundamental = RingGlideStep(inFrame);
    // A glide that ends here hands over to the slice's fundamental, which a change without a
    // glide time may have moved on from the target meanwhile: on this frame, not at the next
    // slice, so that the moment is the same whatever the slices.
    if (mGlideProgress == 0.0) {
        fundamental = mSliceFundamental;
        mTargetFundamental = double(fundamental);
    }
    Retune(fundamental, mLastNumFilters);
}

// On the vector path a glide's step that keeps the active second-order slots is taken by the
// bank inside the run that crosses its grid frame, so that the bank's passes stay whole. Here,
// before that run: the glide advances to the step at inFrame and the step's coefficients go to
// mStepRows. Returns how the step is to be taken.
CorvaneKernel::StepTaking CorvaneKernel::PrepareStep(const SliceSettings& inSettings,
                                                     std::int64_t inFrame) {
    const UInt32 type = inSettings.filterType;
    if (type == kFilterTypeComb) return PrepareCombStep(inSettings, inFrame);
    const bool secondOrder = type < kNumberOfFilterTypes;
    if (mRingHold == nullptr || !secondOrder || type != mStateFilterType || !mLanesCurrent ||
        mActiveCount == 0)
        return StepTaking::ByKernel;
    AdvanceRingGlide(inFrame);
    if (!SamePrefixRuns(inSettings.activeSlots)) {
        UInt32 running = 0;
        for (UInt32 j = 0; j < inSettings.activeSlots; ++j) {
            if (!(mFilterFrequencies[j] > 0.0)) continue;
            if (running == mActiveCount || mActiveSlots[running] != j) return StepTaking::Advanced;
            ++running;
        }
        if (running != mActiveCount) return StepTaking::Advanced;
    }
    const bool bandPassBefore = mBandPassBlocks;
    mSetupRows = mStepRows;
    ComputeCoefficients(type, inSettings.activeSlots, float(mLastBandwidth), inSettings.sampleRate,
                        true);
    mSetupRows = mRecursionSlots.coefficients;
    // The bank runs one recursion for the whole job: the general direct form's shortcut only
    // when the blocks have its shape both before and after the step.
    mStepBandPass = mBandPassBlocks;
    mBandPassBlocks = bandPassBefore;
    return bandPassBefore == mStepBandPass ? StepTaking::InBank : StepTaking::AfterRun;
}

// A comb's step, before the run that ends on it. A comb reads nothing of a step but its loop
// delay: while the same slots run at the same loop delays (most of a slow glide's steps), the
// bank's run goes on past the step as if there were none; otherwise the kernel takes the step,
// already advanced, after the run.
CorvaneKernel::StepTaking CorvaneKernel::PrepareCombStep(const SliceSettings& inSettings,
                                                         std::int64_t inFrame) {
    if (mStateFilterType != kFilterTypeComb || mActiveCount == 0) return StepTaking::ByKernel;
    AdvanceRingGlide(inFrame);
    if (!SamePrefixRuns(inSettings.activeSlots)) return StepTaking::Advanced;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        if (CombLoopDelay(mFilterFrequencies[k], inSettings.sampleRate) != mCombSlots[k].loopDelay)
            return StepTaking::Advanced;
    }
    return StepTaking::Unchanged;
}

// A prepared step at the end of a run: its coefficients into the lanes, with the hold.
void CorvaneKernel::TakeStepRows() {
    const std::size_t used = std::size_t(mActiveCount + 7) / 8 * 8;
    alignas(64) double before[5][corvane::bank::kPaddedSlots];
    for (std::size_t c = 0; c < 5; ++c) {
        std::copy_n(mRecursionSlots.coefficients[c], used, before[c]);
        std::copy_n(mStepRows[c], used, mRecursionSlots.coefficients[c]);
    }
    mBandPassBlocks = mStepBandPass;
    mRingHold({DesignOf(mStateFilterType), mActiveCount, &mRecursionSlots, before});
}

CorvaneKernel::Feedback CorvaneKernel::FeedbackOf(UInt32 inFilterType, const double* inBlock) {
    switch (inFilterType) {
    case kFilterTypeReson:
        return {-inBlock[1], inBlock[2]};
    case kFilterTypeConstantGain:
        return {inBlock[1], inBlock[2]};
    case kFilterTypeGoertzel:
        return {inBlock[1], 1.0};
    default: // Butterworth and biquad
        return {-inBlock[3], inBlock[4]};
    }
}

// Ring through, second-order designs: new feedback on old histories may hold more than the old
// ring did (a lossless Goertzel pumped by changes at the right moments grows without bound).
// Where the new coefficients' ring energy of a slot's last two outputs exceeds the old one's,
// both outputs are scaled by 2 before / (before + after), which never exceeds sqrt(before /
// after) (the mean of two numbers is at least their geometric mean) and needs no square root:
// the energy comes back to the old one or just under it (an energy that would grow by a share e
// keeps all but about e^2 / 4 of the old). Otherwise they go on as they are. The energy then
// never grows at a refresh and decays (or, undamped, stays) between refreshes, so no sequence of
// changes makes a bank's output grow without bound. The same values are scaled
// wherever the state is current, lanes or stores, so both render paths stay in step.
void CorvaneKernel::HoldRingEnergy(const bool* inRanBefore, const Feedback* inFeedbackBefore,
                                   bool inLanesCurrent, bool inStoresCurrent) {
    BlocksFromLanes(); // the feedback after the refresh
    const std::size_t length = std::size_t(mDelayLength);
    auto& history = mRecursionSlots.history;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const UInt32 slot = mActiveSlots[k];
        if (!inRanBefore[slot]) continue; // starts from zeros
        const Feedback now =
            FeedbackOf(mStateFilterType, &mCoefficients[std::size_t(slot) * kCoefficientsPerSlot]);
        double* outputs = mStateFilterType == kFilterTypeGoertzel
                              ? &mSecondaryState[std::size_t(slot) * length]
                              : &mPrimaryState[std::size_t(slot) * length];
        const double y1 = inLanesCurrent ? history[0][k] : outputs[0];
        const double y2 = inLanesCurrent ? history[1][k] : outputs[1];
        const double before =
            RingEnergy(inFeedbackBefore[slot].a, inFeedbackBefore[slot].b, y1, y2);
        const double after = RingEnergy(now.a, now.b, y1, y2);
        if (!(before >= 0.0 && after > before)) continue;
        const double scale = (before + before) / (before + after);
        if (inLanesCurrent) {
            history[0][k] = y1 * scale;
            history[1][k] = y2 * scale;
        }
        if (inStoresCurrent) {
            outputs[0] = y1 * scale;
            outputs[1] = y2 * scale;
        }
    }
}

// Whether the slots that would run now are those that ran, when those are the first
// mActiveCount slots (the usual case: a slot's frequency rises with its index): checked without
// a branch per slot.
bool CorvaneKernel::SamePrefixRuns(UInt32 inActiveSlots) const {
    if (!mActivePrefix || mActiveCount > inActiveSlots) return false;
    const double* frequencies = mFilterFrequencies.get();
    return AllAboveZero(frequencies, mActiveCount) &&
           NoneAboveZero(frequencies + mActiveCount, inActiveSlots - mActiveCount);
}

// A slot that does not run holds only zeros (every clear, full or of one slot, keeps it so), so
// a slot that starts running starts from silence.
void CorvaneKernel::ClearSlotState(UInt32 inSlot) {
    const std::size_t length = std::size_t(mDelayLength);
    double* primary = &mPrimaryState[std::size_t(inSlot) * length];
    double* secondary = &mSecondaryState[std::size_t(inSlot) * length];
    if (mStateFilterType == kFilterTypeComb) {
        std::fill_n(primary, length, 0.0);
        mCombPositions[inSlot] = 0;
    } else {
        primary[0] = primary[1] = secondary[0] = secondary[1] = 0.0;
    }
}

// Ring through: the coefficients of the new bank, on the state the slots hold. A slot that runs
// before and after goes on from its state: a second-order design's histories with the new
// coefficients; a comb with its line, whose read position moves by the change of loop delay, so
// that writes go on where they left off and each read finds the output from the new loop delay
// ago. A slot that stops running is cleared; one that starts running starts from zero. A change
// of filter type clears everything, as in Clear: each design keeps other values in its state
// (past inputs and outputs, a recursion's own values, a line), which would mean nothing to the
// next. While the same slots run (a glide that moves no slot past half the sample rate) their
// state stays where it is, in the bank's lanes or in the stores.
void CorvaneKernel::KeepStateRefresh(UInt32 inFilterType, UInt32 inActiveSlots, float inBandwidth,
                                     double inSampleRate) {
    if (inFilterType != mStateFilterType) {
        ClearFilterState();
        ComputeCoefficients(inFilterType, inActiveSlots, inBandwidth, inSampleRate);
        return;
    }
    UInt32 running[kMaxFilters];
    UInt32 runningCount = 0;
    bool sameSlots = SamePrefixRuns(inActiveSlots);
    if (!sameSlots) {
        for (UInt32 j = 0; j < inActiveSlots; ++j) {
            if (mFilterFrequencies[j] > 0.0) running[runningCount++] = j;
        }
        sameSlots = runningCount == mActiveCount &&
                    std::equal(running, running + runningCount, mActiveSlots);
    }
    if (!sameSlots) {
        if (!mStoresCurrent) StoreLanes();
        UInt32 n = 0;
        for (UInt32 k = 0; k < mActiveCount; ++k) {
            const UInt32 slot = mActiveSlots[k];
            while (n < runningCount && running[n] < slot)
                ++n;
            if (n == runningCount || running[n] != slot) ClearSlotState(slot);
        }
    }
    const bool comb = inFilterType == kFilterTypeComb;
    if (!comb && sameSlots && mLanesCurrent && mRingHold != nullptr) {
        // A glide's step on the vector path: the same slots run, their state is in the lanes.
        const std::size_t used = std::size_t(mActiveCount + 7) / 8 * 8;
        alignas(64) double before[5][corvane::bank::kPaddedSlots];
        for (std::size_t c = 0; c < 5; ++c)
            std::copy_n(mRecursionSlots.coefficients[c], used, before[c]);
        const bool storesCurrent = mStoresCurrent;
        ComputeCoefficients(inFilterType, inActiveSlots, inBandwidth, inSampleRate, true);
        mRingHold({DesignOf(inFilterType), mActiveCount, &mRecursionSlots, before});
        if (storesCurrent) StoreLanes();
        mLanesCurrent = true;
        mStoresCurrent = storesCurrent;
        return;
    }
    BlocksFromLanes(); // the feedback before the refresh is read from the blocks
    // The combs' loop delays by slot (0: not running until now), and their lanes as they were;
    // the second-order slots' feedback.
    SInt32 loopBefore[kMaxFilters] = {};
    corvane::bank::CombSlot lanesBefore[kMaxFilters];
    bool ranBefore[kMaxFilters] = {};
    Feedback feedbackBefore[kMaxFilters];
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const UInt32 slot = mActiveSlots[k];
        ranBefore[slot] = true;
        if (comb) {
            loopBefore[slot] = mCombSlots[k].loopDelay;
            lanesBefore[k] = mCombSlots[k];
        } else {
            feedbackBefore[slot] =
                FeedbackOf(inFilterType, &mCoefficients[std::size_t(slot) * kCoefficientsPerSlot]);
        }
    }
    const bool lanesCurrent = sameSlots && mLanesCurrent;
    const bool storesCurrent = mStoresCurrent;
    ComputeCoefficients(inFilterType, inActiveSlots, inBandwidth, inSampleRate, sameSlots);
    if (!comb) {
        HoldRingEnergy(ranBefore, feedbackBefore, lanesCurrent, storesCurrent);
    }
    for (UInt32 k = 0; k < mActiveCount && comb; ++k) {
        const UInt32 slot = mActiveSlots[k];
        corvane::bank::CombSlot& lane = mCombSlots[k];
        if (loopBefore[slot] == 0) continue; // a line of zeros, read from its start
        const SInt32 shift = loopBefore[slot] - lane.loopDelay;
        const auto moved = [this, shift](SInt32 inPosition) {
            const SInt32 position = (inPosition + shift) % mDelayLength;
            return position < 0 ? position + mDelayLength : position;
        };
        if (shift != 0) mCombLinesScattered = true;
        if (storesCurrent) mCombPositions[slot] = moved(mCombPositions[slot]);
        lane.zeroRun = 0;
        if (lanesCurrent) {
            lane.position = moved(lanesBefore[k].position);
            if (lanesBefore[k].zeroRun == mDelayLength) lane.zeroRun = mDelayLength;
        }
    }
    mLanesCurrent = lanesCurrent;
    mStoresCurrent = storesCurrent;
}
