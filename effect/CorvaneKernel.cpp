// The channel kernel: one bank of tuned filters for one channel.
#include "CorvaneKernel.h"
#include "BankTuning.h"
#include "Corvane.h"
#include "CorvaneScales.h"
#include "DigitalFilters.h"
#include "FilterInput.h"
#include "RetuneSetups.h"
#include "VectorClones.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// The sentinel that no in-range parameter equals, so the first slice refreshes everything.
constexpr double kUnset = -99.0;

using corvane::TruncateToUInt32;

// One state slice per slot: sampleRate / 10 samples, at least one so the comb's remainder
// never divides by zero, and capped so 120 slices stay addressable.
SInt32 DelayLengthFor(Float64 inSampleRate) {
    const double samples = inSampleRate / 10.0;
    if (!(samples >= 1.0)) return 1;
    if (samples >= static_cast<double>(INT32_MAX / kMaxFilters)) return INT32_MAX / kMaxFilters;
    return static_cast<SInt32>(samples);
}

// One slice per slot, and one double more: a second-order design keeps two values at the start
// of its slot's slice, so with one-sample slices (rates below 20 Hz) the last slot's second
// value lies just past the 120 slices.
std::size_t StateLength(AUEffectBase* inAudioUnit) {
    return std::size_t(kMaxFilters) * std::size_t(DelayLengthFor(inAudioUnit->GetSampleRate())) + 1;
}

// Bandwidth in Hz of a band reaching B cents above inFrequency, doubled; inWidthRatio is
// kSemitoneRatio^(B / 100), the same for every slot of a refresh.
double BandwidthInHz(double inFrequency, double inWidthRatio) {
    return 2.0 * (inFrequency * inWidthRatio - inFrequency);
}

CORVANE_VECTOR_CLONES void BandwidthsInHz(const double* inFrequencies, std::size_t inCount,
                                          double inWidthRatio, double* outWidths) {
    for (std::size_t k = 0; k < inCount; ++k)
        outWidths[k] = BandwidthInHz(inFrequencies[k], inWidthRatio);
}

// HasBandPassShape for the first inCount lanes at once, in bits: [1] +0, [2] -[0], [0] finite
// (then [0] - [0] is +0, and otherwise NaN).
CORVANE_VECTOR_CLONES bool
AllHaveBandPassShape(const double (*inLanes)[corvane::bank::kPaddedSlots], std::size_t inCount) {
    constexpr std::uint64_t kSign = std::uint64_t(1) << 63;
    std::uint64_t apart = 0;
    for (std::size_t k = 0; k < inCount; ++k) {
        const double b0 = inLanes[0][k];
        apart |= std::bit_cast<std::uint64_t>(inLanes[1][k]) |
                 (std::bit_cast<std::uint64_t>(inLanes[2][k]) ^
                  (std::bit_cast<std::uint64_t>(b0) ^ kSign)) |
                 std::bit_cast<std::uint64_t>(b0 - b0);
    }
    return apart == 0;
}

// The comb's delay argument: sampleRate / f truncated; a ratio that would not fit (a frequency
// far below the published range) takes the whole line, so the index never leaves it.
int CombDelay(double inSampleRate, double inFrequency, SInt32 inDelayLength) {
    const double ratio = inSampleRate / inFrequency;
    return ratio < double(INT32_MAX - inDelayLength) ? static_cast<int>(ratio) : inDelayLength;
}

using RenderPath = CorvaneKernel::RenderPath;
using corvane::bank::InstructionSet;

// The vector path that runs inSet: the inverse of CorvaneKernel::InstructionSetOf.
RenderPath RenderPathOf(InstructionSet inSet) {
    for (RenderPath path : {RenderPath::Avx512, RenderPath::Avx2}) {
        if (CorvaneKernel::InstructionSetOf(path) == inSet) return path;
    }
    return RenderPath::Sse2;
}

// The bank reads a whole pass of source before it writes that pass's output, which is the
// per-sample order only when the two buffers are the same or apart.
bool OverlapButDiffer(const Float32* inSource, const Float32* inDestination, UInt32 inFrames) {
    if (inSource == inDestination) return false;
    const auto source = reinterpret_cast<std::uintptr_t>(inSource);
    const auto destination = reinterpret_cast<std::uintptr_t>(inDestination);
    const std::uintptr_t bytes = std::uintptr_t(inFrames) * sizeof(Float32);
    return source < destination + bytes && destination < source + bytes;
}

// Whether every sample is +0 (a -0 counts as sound: the bank may pass its sign on). Stops at
// the first block of 32 samples that holds anything else.
bool AllPositiveZero(const Float32* inSamples, UInt32 inFrames) {
    constexpr UInt32 kBlock = 32;
    UInt32 i = 0;
    for (; i + kBlock <= inFrames; i += kBlock) {
#if defined(__SSE2__)
        __m128i bits = _mm_setzero_si128();
        for (UInt32 k = 0; k < kBlock; k += 4)
            bits = _mm_or_si128(bits, _mm_castps_si128(_mm_loadu_ps(inSamples + i + k)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF) return false;
#else
        std::uint32_t bits = 0;
        for (UInt32 k = 0; k < kBlock; ++k)
            bits |= std::bit_cast<std::uint32_t>(inSamples[i + k]);
        if (bits != 0) return false;
#endif
    }
    std::uint32_t bits = 0;
    for (; i < inFrames; ++i)
        bits |= std::bit_cast<std::uint32_t>(inSamples[i]);
    return bits == 0;
}

// The bits of inCount doubles or'ed together: 0 when every one is +0.
std::uint64_t OrOfBits(const double* inValues, UInt32 inCount) {
    UInt32 i = 0;
    std::uint64_t tail = 0;
#if defined(__SSE2__)
    __m128i bits = _mm_setzero_si128();
    for (; i + 2 <= inCount; i += 2)
        bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_loadu_pd(inValues + i)));
    bits = _mm_or_si128(bits, _mm_unpackhi_epi64(bits, bits));
    tail = std::uint64_t(_mm_cvtsi128_si64(bits));
#endif
    for (; i < inCount; ++i)
        tail |= std::bit_cast<std::uint64_t>(inValues[i]);
    return tail;
}

// Whether two snapshots hold the same bits (without a call to memcmp).
bool SameBits(const std::array<std::uint32_t, kNumberOfParameters>& inA,
              const std::array<std::uint32_t, kNumberOfParameters>& inB) {
    std::uint32_t differences = 0;
    for (UInt32 k = 0; k < kNumberOfParameters; ++k)
        differences |= inA[k] ^ inB[k];
    return differences == 0;
}

void Fill(Float32* outSamples, UInt32 inFrames, Float32 inValue) {
    std::fill(outSamples, outSamples + inFrames, inValue);
}

// The mix of one frame, decided on the float mix fraction w: dry * g at 0, wet * g at 1,
// otherwise g * (dry * (1 - w) + wet * w) in double with wet * w a float product.
float MixFrame(float inDry, float inWet, float inGain, float inMix) {
    if (inMix == 0.0f) return inDry * inGain;
    if (inMix == 1.0f) return inWet * inGain;
    return static_cast<float>(double(inGain) *
                              (double(inDry) * (1.0 - double(inMix)) + double(inWet * inMix)));
}

// Whether a direct-form block is b0, +0, -b0 on the inputs with b0 finite, bit for bit.
bool HasBandPassShape(const double* inBlock) {
    return std::isfinite(inBlock[0]) && std::bit_cast<std::uint64_t>(inBlock[1]) == 0 &&
           std::bit_cast<std::uint64_t>(inBlock[2]) == std::bit_cast<std::uint64_t>(-inBlock[0]);
}

} // namespace

corvane::bank::BankDesign CorvaneKernel::DesignOf(UInt32 inFilterType) noexcept {
    switch (inFilterType) {
    case kFilterTypeComb:
        return corvane::bank::BankDesign::Comb;
    case kFilterTypeReson:
        return corvane::bank::BankDesign::DEVidReson;
    case kFilterTypeConstantGain:
        return corvane::bank::BankDesign::ConstantGain;
    case kFilterTypeGoertzel:
        return corvane::bank::BankDesign::Goertzel;
    default:
        return corvane::bank::BankDesign::DirectForm1; // Butterworth and biquad
    }
}

CorvaneKernel::CorvaneKernel(Corvane* inAudioUnit)
    : AUKernelBase(inAudioUnit), mFilterFrequencies(kMaxFilters),
      mPrimaryState(StateLength(inAudioUnit)), mSecondaryState(StateLength(inAudioUnit)),
      mSampleRate(GetSampleRate()), mDelayLength(DelayLengthFor(mSampleRate)),
      mCoefficients(kMaxFilters * kCoefficientsPerSlot), mCombPositions(kMaxFilters),
      mUnit(inAudioUnit), mTunedFundamental(std::numeric_limits<float>::quiet_NaN()),
      mGlideGridFrames(GlideGridFramesFor(mSampleRate)), mRenderPath(RenderPath::PerSample) {
    mSetupRows = mRecursionSlots.coefficients;
    if (const auto widest = corvane::bank::WidestSupported()) SetRenderPath(RenderPathOf(*widest));
}

CorvaneKernel::~CorvaneKernel() = default;

// The render thread owns the clock, so a reset from another thread is only requested here.
void CorvaneKernel::Reset() {
    mClockResetRequested.store(true, std::memory_order_relaxed);
}

// The clock starts again at 0; a glide under way keeps its place on it, so it goes on as it was.
void CorvaneKernel::TakeClockReset() {
    if (!mClockResetRequested.exchange(false, std::memory_order_relaxed)) return;
    mGlideStartFrame -= mStreamFrame;
    mGlideStepEnd -= mStreamFrame;
    mStreamFrame = 0;
}

InstructionSet CorvaneKernel::InstructionSetOf(RenderPath inPath) noexcept {
    switch (inPath) {
    case RenderPath::Avx512:
        return InstructionSet::Avx512;
    case RenderPath::Avx2:
        return InstructionSet::Avx2;
    case RenderPath::Sse2:
    case RenderPath::PerSample:
        break;
    }
    return InstructionSet::Sse2;
}

bool CorvaneKernel::Supports(RenderPath inPath) noexcept {
    return inPath == RenderPath::PerSample || corvane::bank::Supports(InstructionSetOf(inPath));
}

bool CorvaneKernel::SetRenderPath(RenderPath inPath) noexcept {
    if (!Supports(inPath)) return false;
    mRenderPath = inPath;
    if (inPath != RenderPath::PerSample) {
        mBankRender = corvane::bank::RenderFunctionFor(InstructionSetOf(inPath));
        mRingHold = corvane::bank::RingHoldFunctionFor(InstructionSetOf(inPath));
    }
    return true;
}

void CorvaneKernel::Process(const Float32* inSource, Float32* ioDestination,
                            UInt32 inFramesToProcess, UInt32, bool& ioSilence) {
    TakeClockReset();
    TakeRetuneMode();
    const SliceSettings settings = BeginSlice(inFramesToProcess);
    // With one-sample state slices the second-order designs' state of neighbouring slots
    // overlaps, which only the per-sample loop reproduces.
    const bool perSample = mRenderPath == RenderPath::PerSample || mDelayLength < 2 ||
                           OverlapButDiffer(inSource, ioDestination, inFramesToProcess);
    // In Ring through a glide takes its next step at every grid frame, inside a slice too: the
    // slice runs in pieces that end there, or, on the vector path, the bank takes every other
    // step inside a piece that runs on to the next grid frame. Skipped pieces all hold the same
    // value.
    UInt32 done = 0;
    bool skipped = true;
    // Frames from the end of a run of inRun frames, at a step just taken, to the next step or the
    // end of the slice.
    const auto framesAfterStep = [&](UInt32 inRun) {
        const UInt32 rest = inFramesToProcess - done - inRun;
        if (!(mGlideProgress > 0.0)) return rest;
        return UInt32(std::min<std::int64_t>(rest, mGlideStepEnd - (mStreamFrame + inRun)));
    };
    for (;;) {
        UInt32 run = inFramesToProcess - done;
        if (mRingThrough && mGlideProgress > 0.0)
            run = UInt32(std::min<std::int64_t>(run, mGlideStepEnd - mStreamFrame));
        const bool stepInside = done + run < inFramesToProcess;
        StepTaking taking = StepTaking::ByKernel;
        UInt32 stepFrame = 0;
        if (stepInside && run > 0 && !perSample) taking = PrepareStep(settings, mStreamFrame + run);
        while (taking == StepTaking::Unchanged) {
            ++mRefreshCount;
            run += framesAfterStep(run);
            taking = done + run < inFramesToProcess ? PrepareStep(settings, mStreamFrame + run)
                                                    : StepTaking::ByKernel;
        }
        if (taking == StepTaking::InBank) {
            stepFrame = run;
            run += framesAfterStep(run);
        }
        // A prepared step's coefficients are not in the lanes yet: the run is rendered in full,
        // not skipped on what the blocks say.
        const bool stepPrepared = taking == StepTaking::InBank || taking == StepTaking::AfterRun;
        skipped = RenderRun(settings, perSample, inSource + done, ioDestination + done, run,
                            stepFrame, stepPrepared) &&
                  skipped;
        done += run;
        mStreamFrame += run;
        if (settings.filterType < kNumberOfFilterTypes) mFramesSinceClear += run;
        switch (taking) {
        case StepTaking::InBank:
            mBandPassBlocks = mStepBandPass;
            ++mRefreshCount;
            break;
        case StepTaking::AfterRun:
            TakeStepRows();
            ++mRefreshCount;
            break;
        case StepTaking::Advanced:
            KeepStateRefresh(settings.filterType, settings.activeSlots, float(mLastBandwidth),
                             settings.sampleRate);
            ++mRefreshCount;
            break;
        case StepTaking::ByKernel:
            if (done < inFramesToProcess) RingGlideRefresh(settings);
            break;
        case StepTaking::Unchanged: // gone on past (above)
            break;
        }
        if (done == inFramesToProcess) break;
    }
    if (mWetNotFinite) ClearNonFiniteBank();
    if (skipped) {
        // Every frame holds the same value; when it is 0 the bank is silent too.
        ioSilence = ioDestination[0] == 0.0f;
        return;
    }
    for (UInt32 i = 0; i < inFramesToProcess; ++i) {
        if (ioDestination[i] != 0.0f) return void(ioSilence = false);
    }
}

bool CorvaneKernel::RenderRun(const SliceSettings& inSettings, bool inPerSample,
                              const Float32* inSource, Float32* ioDestination, UInt32 inFrames,
                              UInt32 inStepFrame, bool inNoSkip) {
    if (!inPerSample) {
        return RenderBank(inSettings, inSource, ioDestination, inFrames, inStepFrame, inNoSkip);
    }
    if (!mStoresCurrent) StoreLanes();
    BlocksFromLanes();
    RenderPerSample(inSettings, inSource, ioDestination, inFrames);
    mLanesCurrent = false;
    // The lines were written outside the bank, which keeps their runs of zeros.
    for (UInt32 k = 0; k < mActiveCount; ++k)
        mCombSlots[k].zeroRun = 0;
    return false;
}

CorvaneKernel::SliceSettings CorvaneKernel::BeginSlice(UInt32 inFramesToProcess) {
    // 1. Snapshot: each parameter read once, kept as bits by parameter identifier.
    ParameterBits bits;
    const auto read = [this, &bits](AudioUnitParameterID inID) {
        bits[inID] = std::bit_cast<std::uint32_t>(GetParameter(inID));
    };
    read(kGainParam);
    read(kFilterTypeParam);
    read(kWetDryMixParam);
    read(kFundamentalParam);
    read(kScaleParam);
    read(kNumFiltersParam);
    read(kBandwidthParam);
    read(kInterpolationTimeParam);
    // A slice that needed no refresh changed nothing that the steps below read, so a slice
    // after it with the same parameter bits takes the same steps to the same settings.
    if (mSteadySlice.known && SameBits(bits, mSteadySlice.bits)) return mSteadySlice.settings;
    return ChangedSlice(bits, inFramesToProcess);
}

CorvaneKernel::SliceSettings CorvaneKernel::ChangedSlice(const ParameterBits& inBits,
                                                         UInt32 inFramesToProcess) {
    mSteadySlice.known = false;
    const auto value = [&inBits](AudioUnitParameterID inID) {
        return std::bit_cast<float>(inBits[inID]);
    };
    const float gain = value(kGainParam);
    const float filterTypeValue = value(kFilterTypeParam);
    const float mix = value(kWetDryMixParam);
    float fundamental = value(kFundamentalParam);
    const float scaleValue = value(kScaleParam);
    const float numFiltersValue = value(kNumFiltersParam);
    const float bandwidth = value(kBandwidthParam);
    const float interpolationTime = value(kInterpolationTimeParam);
    const UInt32 scale = TruncateToUInt32(scaleValue);
    const UInt32 numFilters = TruncateToUInt32(numFiltersValue);
    const double sampleRate = mSampleRate; // fixed for the kernel's life

    SliceSettings settings;
    // The power and the logarithm are computed again only when their parameter changes.
    if (!mGainFactor.Matches(gain))
        mGainFactor.Store(gain, static_cast<float>(std::pow(10.0, double(gain) / 10.0)));
    if (!mCombFeedback.Matches(bandwidth)) {
        mCombFeedback.Store(bandwidth,
                            static_cast<float>((10.0 - double(logf(100.0f * bandwidth))) / 10.0));
    }
    settings.gainFactor = mGainFactor.value;
    settings.filterType = TruncateToUInt32(filterTypeValue);
    settings.mixFraction = static_cast<float>(double(mix) * 0.01);
    settings.combFeedback = mCombFeedback.value;
    settings.activeSlots = std::min(numFilters, kMaxFilters);
    settings.sampleRate = sampleRate;
    bool retune = mRetunePending;
    mRetunePending = false;

    // 2. Scale pattern. An index above 12 keeps the previous pattern but still retunes.
    if (double(scale) != mLastScale) {
        mLastScale = double(scale);
        mScaleSteps[0] = 0;
        if (scale < corvane::kScalePatterns.size()) {
            const corvane::ScalePattern& pattern = corvane::kScalePatterns[scale];
            mScaleLength = pattern.length;
            for (UInt32 k = 1; k < pattern.length; ++k)
                mScaleSteps[k] = pattern.steps[k];
        }
        for (UInt32 k = 0; k < corvane::kMaxScaleSteps; ++k) {
            mStepRatios[k] = corvane::StepRatio(mScaleSteps[k]);
        }
        mSlotRatiosScaleLength = 0; // the table is built again at the next retune
        retune = true;
    }

    // 3. Glide start: a new fundamental after the first slice, with a non-zero glide time,
    // glides from the previous target. A target that is NaN or infinite (a fundamental outside
    // every range) is no place to glide from, and a glide towards it gives NaN on every step and
    // at its end: the bank would stay silent for good. A new fundamental drops such a glide and
    // the bank tunes straight to it, as on the first slice.
    if (!std::isfinite(mTargetFundamental) && double(fundamental) != mTargetFundamental) {
        mGlideProgress = 0.0;
    } else if (double(fundamental) != mTargetFundamental && mTargetFundamental != kUnset &&
               interpolationTime > 0.0f) {
        if (mRingThrough) {
            // From where the bank stands, so that a new target in the middle of a glide bends
            // it without a jump; steps on the grid from this frame on.
            mGlideStart = double(mTunedFundamental);
            mGlideSpan = double(fundamental) - mGlideStart;
            mGlideStartFrame = mStreamFrame;
            mGlideFrames = sampleRate * double(interpolationTime);
            mTargetFundamental = double(fundamental);
            RingGlideStep(mStreamFrame);
        } else {
            mGlideIncrement = double(inFramesToProcess) / (sampleRate * double(interpolationTime));
            mGlideSpan = double(fundamental) - mTargetFundamental;
            mGlideProgress = mGlideIncrement;
            mGlideStart = mTargetFundamental;
            mTargetFundamental = double(fundamental);
        }
        retune = true;
    }

    // 4. Glide step. In Ring through a step lasts until the next grid frame; a slice that
    // starts inside it tunes as the step does.
    mSliceFundamental = fundamental;
    if (mRingThrough) {
        if (mGlideProgress > 0.0 && mStreamFrame >= mGlideStepEnd) {
            RingGlideStep(mStreamFrame);
            retune = true;
        }
        // A glide that has ended hands over to the slice's fundamental (see RingGlideRefresh).
        if (mGlideProgress > 0.0) fundamental = mGlideFundamental;
    } else if (mGlideProgress > 0.0) {
        retune = true;
        fundamental = static_cast<float>(mGlideStart + mGlideSpan * mGlideProgress);
        mGlideProgress += mGlideIncrement;
        if (mGlideProgress >= 1.0) {
            mGlideProgress = 0.0;
            fundamental = static_cast<float>(mGlideStart + mGlideSpan);
        }
    }

    // 5. Refresh test; unordered comparisons count as differences. In Ring through a glide's
    // step ends a glide's own retunes, so the fundamental counts as changed only when it is not
    // the one the bank is tuned to.
    const bool fundamentalChanged = mRingThrough
                                        ? std::bit_cast<std::uint32_t>(fundamental) !=
                                              std::bit_cast<std::uint32_t>(mTunedFundamental)
                                        : double(fundamental) != mTargetFundamental;
    const bool refresh = fundamentalChanged || numFilters != mLastNumFilters || retune ||
                         mLastFilterType != double(settings.filterType) ||
                         mLastBandwidth != double(bandwidth);
    if (!refresh) {
        // A glide under way (Ring through, inside a step) has steps to take at later slices.
        if (mGlideProgress == 0.0) mSteadySlice = {true, inBits, settings};
        return settings;
    }

    // 6. Refresh: retune if needed, recompute coefficients, and in Clear, clear all filter state.
    if (mLastBandwidth != double(bandwidth)) {
        mWidthRatio = std::pow(corvane::kSemitoneRatio, double(bandwidth) / 100.0);
    }
    mLastFilterType = double(settings.filterType);
    mLastBandwidth = double(bandwidth);
    if (mScaleLength == 0 || mScaleLength > corvane::kMaxScaleSteps) mScaleLength = 1;
    if (fundamentalChanged || numFilters != mLastNumFilters || retune) {
        Retune(fundamental, numFilters);
        if (mGlideProgress == 0.0) mTargetFundamental = double(fundamental);
        mLastNumFilters = numFilters;
    }
    if (mRingThrough) {
        KeepStateRefresh(settings.filterType, settings.activeSlots, bandwidth, sampleRate);
    } else {
        // The clear undoes what the slots active until now have run, so it goes first; the
        // order of the two makes no difference to any value.
        ClearFilterState();
        ComputeCoefficients(settings.filterType, settings.activeSlots, bandwidth, sampleRate);
    }
    ++mRefreshCount;
    return settings;
}

void CorvaneKernel::Retune(float inFundamental, UInt32 inNumFilters) {
    mTunedFundamental = inFundamental;
    if (!(inFundamental >= 0.0f)) {
        corvane::TuneSlots(inFundamental, mStepRatios, mScaleLength, inNumFilters,
                           mSampleRate / 2.0, mFilterFrequencies.get());
        return;
    }
    if (mSlotRatiosScaleLength != mScaleLength) {
        corvane::SlotRatios(mStepRatios, mScaleLength, mSlotRatios);
        mSlotRatiosScaleLength = mScaleLength;
    }
    corvane::TuneSlotsFromRatios(inFundamental, mSlotRatios, inNumFilters, mSampleRate / 2.0,
                                 mFilterFrequencies.get());
}

// Every active slot's setup, and the bank's view of the new bank: the active slots in
// increasing order, each one's coefficient block in its lane (or, for the comb, its line and
// loop delay), zeros in the lanes after them up to a whole vector of the widest instruction set.
void CorvaneKernel::ComputeCoefficients(UInt32 inFilterType, UInt32 inActiveSlots,
                                        float inBandwidth, double inSampleRate, bool inSameSlots) {
    const auto lanes = mSetupRows;
    const std::size_t length = std::size_t(mDelayLength);
    mStateFilterType = inFilterType;
    mZeroStep = ZeroStep::Unknown;
    mLanesAtRest = false;
    mBandPassBlocks = inFilterType == kFilterTypeButterworth || inFilterType == kFilterTypeBiquad;
    mBlocksBehindLanes = false; // every active block is set up below (or follows the lanes)
    const bool manyAtOnce = mRingThrough && mGlideProgress > 0.0 &&
                            inFilterType != kFilterTypeComb && inFilterType < kNumberOfFilterTypes;
    if (manyAtOnce) {
        ComputeGlideStepCoefficients(inFilterType, inActiveSlots, inBandwidth, inSampleRate,
                                     inSameSlots && mActivePrefix);
        return;
    }
    mActiveCount = 0;
    for (UInt32 j = 0; j < inActiveSlots; ++j) {
        const double f = mFilterFrequencies[j];
        if (!(f > 0.0)) continue;
        const UInt32 lane = mActiveCount++;
        mActiveSlots[lane] = j;
        double* block = &mCoefficients[std::size_t(j) * kCoefficientsPerSlot];
        switch (inFilterType) {
        case kFilterTypeComb:
            mCombSlots[lane] = {&mPrimaryState[j * length], 0, CombLoopDelay(f, inSampleRate),
                                mDelayLength}; // the clear left every line +0
            continue;
        case kFilterTypeReson:
            DEVidResonSetup(f, BandwidthInHz(f, mWidthRatio), inSampleRate, block);
            break;
        case kFilterTypeButterworth:
            DEVidButterworthSetup(f, BandwidthInHz(f, mWidthRatio), inSampleRate, block);
            break;
        case kFilterTypeBiquad:
            BiQuadSetup(kBiQuadBandPass, 0.0, f, BandwidthInHz(f, mWidthRatio), inSampleRate,
                        nullptr, block);
            break;
        case kFilterTypeConstantGain:
            ConstantGainSetup(f, 0.9999, inSampleRate, block);
            break;
        case kFilterTypeGoertzel:
            GoertzelSetup(f, 1.0 - double(inBandwidth) / 100.0, inSampleRate, block);
            break;
        default: // other types run no filter
            continue;
        }
        for (std::size_t c = 0; c < 5; ++c)
            lanes[c][lane] = block[c];
        mBandPassBlocks = mBandPassBlocks && HasBandPassShape(block);
    }
    mActivePrefix = mActiveCount == 0 || mActiveSlots[mActiveCount - 1] == mActiveCount - 1;
    PadLanes();
}

SInt32 CorvaneKernel::CombLoopDelay(double inFrequency, double inSampleRate) const {
    const SInt32 offset = SInt32(CombDelay(inSampleRate, inFrequency, mDelayLength) % mDelayLength);
    return offset == 0 ? mDelayLength : offset;
}

// Zeros in the lanes after the active ones, up to a whole vector of the widest instruction set.
void CorvaneKernel::PadLanes() {
    constexpr UInt32 kWidest = corvane::bank::kWidestVector;
    const UInt32 used = (mActiveCount + kWidest - 1) / kWidest * kWidest;
    for (UInt32 k = mActiveCount; k < used; ++k) {
        for (std::size_t c = 0; c < 5; ++c)
            mSetupRows[c][k] = 0.0;
        for (double* row : mRecursionSlots.history)
            row[k] = 0.0;
    }
}

// A glide's steps in Ring through retune the whole bank every few milliseconds: the second-order
// designs' setups for all active slots at once, straight into the lanes; the slots' blocks follow
// only when something reads them (BlocksFromLanes). The glide's target, where the bank stays, is
// tuned by ComputeCoefficients' single setups.
void CorvaneKernel::ComputeGlideStepCoefficients(UInt32 inFilterType, UInt32 inActiveSlots,
                                                 float inBandwidth, double inSampleRate,
                                                 bool inSamePrefix) {
    const auto lanes = mSetupRows;
    // The setup loops run whole vectors of the widest instruction set: the filters after the
    // active ones repeat the first, whose rows PadLanes then zeroes, so that no filter is left
    // to a loop's scalar remainder.
    alignas(64) double frequencies[corvane::bank::kPaddedSlots];
    alignas(64) double widths[corvane::bank::kPaddedSlots];
    if (!inSamePrefix && !SamePrefixRuns(inActiveSlots)) {
        mActiveCount = 0;
        for (UInt32 j = 0; j < inActiveSlots; ++j) {
            if (!(mFilterFrequencies[j] > 0.0)) continue;
            mActiveSlots[mActiveCount++] = j;
        }
        mActivePrefix = mActiveCount == 0 || mActiveSlots[mActiveCount - 1] == mActiveCount - 1;
    }
    const std::size_t count = mActiveCount;
    if (mActivePrefix) {
        std::copy_n(mFilterFrequencies.get(), count, frequencies);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            frequencies[k] = mFilterFrequencies[mActiveSlots[k]];
    }
    constexpr std::size_t kWidest = corvane::bank::kWidestVector;
    const std::size_t vectors = (count + kWidest - 1) / kWidest * kWidest;
    std::fill(frequencies + count, frequencies + vectors, count == 0 ? 0.0 : frequencies[0]);
    BandwidthsInHz(frequencies, vectors, mWidthRatio, widths);
    double* const rows[5] = {lanes[0], lanes[1], lanes[2], lanes[3], lanes[4]};
    switch (inFilterType) {
    case kFilterTypeReson:
        DEVidResonSetups(vectors, frequencies, widths, inSampleRate, rows);
        break;
    case kFilterTypeButterworth:
        DEVidButterworthSetups(vectors, frequencies, widths, inSampleRate, rows);
        break;
    case kFilterTypeBiquad:
        BiQuadBandPassSetups(vectors, frequencies, widths, inSampleRate, rows);
        break;
    case kFilterTypeConstantGain:
        ConstantGainSetups(vectors, frequencies, 0.9999, inSampleRate, rows);
        break;
    default: // Goertzel
        GoertzelSetups(vectors, frequencies, 1.0 - double(inBandwidth) / 100.0, inSampleRate, rows);
        break;
    }
    if (mBandPassBlocks) mBandPassBlocks = AllHaveBandPassShape(lanes, count);
    mBlocksBehindLanes = true;
    PadLanes();
}

// The active slots' blocks from the lanes, after a glide's step set up only the lanes.
void CorvaneKernel::BlocksFromLanes() {
    if (!mBlocksBehindLanes) return;
    mBlocksBehindLanes = false;
    const auto& lanes = mRecursionSlots.coefficients;
    const std::size_t used =
        mStateFilterType == kFilterTypeButterworth || mStateFilterType == kFilterTypeBiquad ? 5 : 3;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        double* block = &mCoefficients[std::size_t(mActiveSlots[k]) * kCoefficientsPerSlot];
        for (std::size_t c = 0; c < used; ++c)
            block[c] = lanes[c][k];
    }
}

// Leaves both stores and the comb positions all zero, as a full clear would, by undoing only
// what ran since the last clear: the slots active since then, the two values at the start of
// each slice that the second-order designs use (band-pass: primary only, Goertzel: secondary
// only), and for the comb the stretch of each line written so far, which starts at the write
// offset and grows by one slot per frame.
void CorvaneKernel::ClearFilterState() {
    if (mFramesSinceClear == 0) return;
    for (auto& row : mRecursionSlots.history)
        std::fill(std::begin(row), std::end(row), 0.0);
    const std::size_t length = std::size_t(mDelayLength);
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const UInt32 slot = mActiveSlots[k];
        double* primary = &mPrimaryState[std::size_t(slot) * length];
        double* secondary = &mSecondaryState[std::size_t(slot) * length];
        if (mStateFilterType == kFilterTypeComb) {
            const std::size_t written =
                mCombLinesScattered
                    ? length
                    : std::size_t(std::min<std::uint64_t>(mFramesSinceClear, length));
            const std::size_t start = std::size_t(mCombSlots[k].loopDelay) % length;
            const std::size_t beforeEnd = std::min(written, length - start);
            std::fill_n(primary + start, beforeEnd, 0.0);
            std::fill_n(primary, written - beforeEnd, 0.0);
            mCombPositions[slot] = 0;
        } else {
            if (mStateFilterType != kFilterTypeGoertzel) primary[0] = primary[1] = 0.0;
            if (mStateFilterType != kFilterTypeReson) secondary[0] = secondary[1] = 0.0;
        }
    }
    mFramesSinceClear = 0;
    mCombLinesScattered = false;
    mStoresCurrent = mLanesCurrent = true; // all zero in both
    mLanesAtRest = false;
}

// Every state value the slice left is cleared, whether or not it is finite itself: a ring too
// loud for the float wet sum would stay too loud for many slices. A render whose wet sum stays
// finite never comes here, so it keeps its bits.
void CorvaneKernel::ClearNonFiniteBank() {
    mWetNotFinite = false;
    ClearFilterState();
    // ClearFilterState leaves the stores' comb positions at 0; the lanes follow, as after the
    // refresh that sets them up, with every line +0.
    for (UInt32 k = 0; k < mActiveCount && mStateFilterType == kFilterTypeComb; ++k) {
        mCombSlots[k].position = 0;
        mCombSlots[k].zeroRun = mDelayLength;
    }
    ++mNonFiniteClearCount;
}

double CorvaneKernel::RunSlot(UInt32 inFilterType, UInt32 inSlot, double inX, double inSampleRate,
                              double inCombFeedback) {
    const double* block = &mCoefficients[std::size_t(inSlot) * kCoefficientsPerSlot];
    double* primary = &mPrimaryState[std::size_t(inSlot) * std::size_t(mDelayLength)];
    double* secondary = &mSecondaryState[std::size_t(inSlot) * std::size_t(mDelayLength)];
    switch (inFilterType) {
    case kFilterTypeComb:
        return CombFilter(inX, CombDelay(inSampleRate, mFilterFrequencies[inSlot], mDelayLength),
                          inCombFeedback, primary, &mCombPositions[inSlot], mDelayLength);
    case kFilterTypeReson:
        return DEVidReson(inX, block, primary);
    case kFilterTypeButterworth:
        return DEVidButterworthFilter(inX, block, secondary, primary);
    case kFilterTypeBiquad:
        return BiQuad(inX, block, secondary, primary);
    case kFilterTypeConstantGain:
        return ConstantGainFilter(inX, block, secondary, primary);
    case kFilterTypeGoertzel:
        return GoertzelFilter(inX, block, secondary);
    default:
        return 0.0;
    }
}

void CorvaneKernel::RenderPerSample(const SliceSettings& inSettings, const Float32* inSource,
                                    Float32* ioDestination, UInt32 inFramesToProcess) {
    const float g = inSettings.gainFactor;
    const float w = inSettings.mixFraction;
    const bool runsFilters = inSettings.filterType < kNumberOfFilterTypes;
    bool wetNotFinite = false;
    for (UInt32 i = 0; i < inFramesToProcess; ++i) {
        const float dry = inSource[i];
        const double x = corvane::bank::FilterInput(dry);
        float wet = 0.0f;
        if (runsFilters) {
            for (UInt32 j = 0; j < inSettings.activeSlots; ++j) {
                if (!(mFilterFrequencies[j] > 0.0)) continue;
                const double y = RunSlot(inSettings.filterType, j, x, inSettings.sampleRate,
                                         double(inSettings.combFeedback));
                wet = static_cast<float>(double(wet) + y);
            }
        }
        wetNotFinite = wetNotFinite || !std::isfinite(wet);
        ioDestination[i] = MixFrame(dry, wet, g, w);
    }
    mWetNotFinite = mWetNotFinite || wetNotFinite;
}

bool CorvaneKernel::ZeroStateStaysZero() const {
    std::uint64_t bits = 0;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const double* block = &mCoefficients[std::size_t(mActiveSlots[k]) * kCoefficientsPerSlot];
        double primary[2] = {};
        double secondary[2] = {};
        double y = 0.0;
        switch (mStateFilterType) {
        case kFilterTypeReson:
            y = DEVidReson(0.0, block, primary);
            break;
        case kFilterTypeButterworth:
            y = DEVidButterworthFilter(0.0, block, secondary, primary);
            break;
        case kFilterTypeBiquad:
            y = BiQuad(0.0, block, secondary, primary);
            break;
        case kFilterTypeConstantGain:
            y = ConstantGainFilter(0.0, block, secondary, primary);
            break;
        case kFilterTypeGoertzel:
            y = GoertzelFilter(0.0, block, secondary);
            break;
        default:
            return false;
        }
        for (double value : {y, primary[0], primary[1], secondary[0], secondary[1]})
            bits |= std::bit_cast<std::uint64_t>(value);
    }
    return bits == 0;
}

bool CorvaneKernel::BankAtRest(const SliceSettings& inSettings) {
    if (mStateFilterType == kFilterTypeComb) {
        // x + v * feedback is +0 for x = +0 and v = +0 when the feedback is finite.
        if (!std::isfinite(inSettings.combFeedback)) return false;
        for (UInt32 k = 0; k < mActiveCount && !mLanesAtRest; ++k) {
            if (mCombSlots[k].zeroRun != mDelayLength) return false;
        }
        mLanesAtRest = true;
        return true;
    }
    const std::size_t rows =
        mStateFilterType == kFilterTypeReson || mStateFilterType == kFilterTypeGoertzel ? 2 : 4;
    for (std::size_t h = 0; h < rows && !mLanesAtRest; ++h) {
        if (OrOfBits(mRecursionSlots.history[h], mActiveCount) != 0) return false;
    }
    mLanesAtRest = true;
    BlocksFromLanes();
    if (mZeroStep == ZeroStep::Unknown)
        mZeroStep = ZeroStateStaysZero() ? ZeroStep::StaysZero : ZeroStep::Moves;
    return mZeroStep == ZeroStep::StaysZero;
}

bool CorvaneKernel::RenderBank(const SliceSettings& inSettings, const Float32* inSource,
                               Float32* ioDestination, UInt32 inFramesToProcess, UInt32 inStepFrame,
                               bool inNoSkip) {
    using corvane::bank::BankDesign;
    const UInt32 type = inSettings.filterType;
    BankDesign design = DesignOf(type);
    if (design == BankDesign::DirectForm1 && mBandPassBlocks)
        design = BankDesign::DirectForm1BandPass;
    corvane::bank::BankJob job{design,
                               type < kNumberOfFilterTypes ? mActiveCount : 0,
                               &mRecursionSlots,
                               mCombSlots,
                               mDelayLength,
                               double(inSettings.combFeedback),
                               inSettings.gainFactor,
                               inSettings.mixFraction,
                               inSource,
                               ioDestination,
                               inFramesToProcess,
                               &mBankScratch};
    if (inStepFrame > 0) {
        job.stepCoefficients = mStepRows;
        job.stepFrame = inStepFrame;
    }
    if (job.slotCount == 0) {
        mBankRender(job); // a wet sum of 0
        return false;
    }

    if (!mLanesCurrent) LoadLanes();
    // Input and state all +0: the full computation would leave every state value and every
    // line as it is, add +0 to the wet sum for every slot and move the comb positions on. Only
    // the mix, of the dry signal with a wet sum of +0, remains to be done.
    // Every frame then mixes +0 with +0: one value for the whole slice.
    const bool skip = !inNoSkip && inFramesToProcess > 0 &&
                      AllPositiveZero(inSource, inFramesToProcess) && BankAtRest(inSettings);
    if (skip) {
        Fill(ioDestination, inFramesToProcess,
             MixFrame(0.0f, 0.0f, inSettings.gainFactor, inSettings.mixFraction));
        for (UInt32 k = 0; k < mActiveCount && design == BankDesign::Comb; ++k) {
            corvane::bank::CombSlot& comb = mCombSlots[k];
            comb.position = SInt32((std::size_t(comb.position) + inFramesToProcess) %
                                   std::size_t(mDelayLength));
        }
        ++mSkippedSliceCount;
    } else {
        mWetNotFinite = !mBankRender(job) || mWetNotFinite;
        mLanesAtRest = false;
    }
    mStoresCurrent = false;
    return skip;
}

// The state of each active slot into the bank's lanes: the comb's read position, or the first
// two values of the slot's slices (primary: past outputs, secondary: past inputs or, for
// Goertzel, the recursion's own values).
void CorvaneKernel::LoadLanes() {
    const std::size_t length = std::size_t(mDelayLength);
    auto& history = mRecursionSlots.history;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const std::size_t slot = mActiveSlots[k];
        const double* primary = &mPrimaryState[slot * length];
        const double* secondary = &mSecondaryState[slot * length];
        switch (mStateFilterType) {
        case kFilterTypeComb:
            mCombSlots[k].position = mCombPositions[slot];
            break;
        case kFilterTypeGoertzel:
            history[0][k] = secondary[0];
            history[1][k] = secondary[1];
            break;
        case kFilterTypeReson:
            history[0][k] = primary[0];
            history[1][k] = primary[1];
            break;
        default:
            history[0][k] = primary[0];
            history[1][k] = primary[1];
            history[2][k] = secondary[0];
            history[3][k] = secondary[1];
            break;
        }
    }
    mLanesCurrent = true;
    mLanesAtRest = false;
}

// The lanes' state back into the stores, as LoadLanes reads it.
void CorvaneKernel::StoreLanes() {
    const std::size_t length = std::size_t(mDelayLength);
    const auto& history = mRecursionSlots.history;
    for (UInt32 k = 0; k < mActiveCount; ++k) {
        const std::size_t slot = mActiveSlots[k];
        double* primary = &mPrimaryState[slot * length];
        double* secondary = &mSecondaryState[slot * length];
        switch (mStateFilterType) {
        case kFilterTypeComb:
            mCombPositions[slot] = mCombSlots[k].position;
            break;
        case kFilterTypeGoertzel:
            secondary[0] = history[0][k];
            secondary[1] = history[1][k];
            break;
        case kFilterTypeReson:
            primary[0] = history[0][k];
            primary[1] = history[1][k];
            break;
        default:
            primary[0] = history[0][k];
            primary[1] = history[1][k];
            secondary[0] = history[2][k];
            secondary[1] = history[3][k];
            break;
        }
    }
    mStoresCurrent = true;
}

const double* CorvaneKernel::PrimaryState() {
    if (!mStoresCurrent) StoreLanes();
    return mPrimaryState.get();
}

const double* CorvaneKernel::SecondaryState() {
    if (!mStoresCurrent) StoreLanes();
    return mSecondaryState.get();
}

const SInt32* CorvaneKernel::CombPositions() {
    if (!mStoresCurrent) StoreLanes();
    return mCombPositions.get();
}
