// The channel kernel: one bank of tuned filters for one channel.
#include "Corvane.h"
#include "CorvaneScales.h"
#include "DigitalFilters.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr UInt32 kCoefficientsPerSlot = 10; // more than any design uses (at most 5)

// The sentinel that no in-range parameter equals, so the first slice refreshes everything.
constexpr double kUnset = -99.0;

// Truncates toward zero into an unsigned 32-bit value the way a 64-bit conversion does:
// negative values wrap to very large ones (a filter type or scale that selects nothing).
// Not-a-number gives 0 and values beyond the 64-bit range saturate, where a plain conversion
// would be undefined.
UInt32 TruncateToUInt32(float inValue) {
    if (std::isnan(inValue)) return 0;
    if (inValue >= 9.2e18f) return UINT32_MAX;
    if (inValue <= -9.2e18f) return 0;
    return static_cast<UInt32>(static_cast<std::int64_t>(inValue));
}

// One state slice per slot: sampleRate / 10 samples, at least one so the comb's remainder
// never divides by zero, and capped so 120 slices stay addressable.
SInt32 DelayLengthFor(Float64 inSampleRate) {
    const double samples = inSampleRate / 10.0;
    if (!(samples >= 1.0)) return 1;
    if (samples >= static_cast<double>(INT32_MAX / kMaxFilters)) return INT32_MAX / kMaxFilters;
    return static_cast<SInt32>(samples);
}

std::size_t StateLength(AUEffectBase* inAudioUnit) {
    return std::size_t(kMaxFilters) * std::size_t(DelayLengthFor(inAudioUnit->GetSampleRate()));
}

// Bandwidth in Hz of a band reaching inCents above inFrequency, doubled.
double BandwidthInHz(double inFrequency, float inCents) {
    return 2.0 * (inFrequency * std::pow(corvane::kSemitoneRatio, double(inCents) / 100.0) -
                  inFrequency);
}

} // namespace

Corvane::CorvaneKernel::CorvaneKernel(AUEffectBase* inAudioUnit)
    : AUKernelBase(inAudioUnit), mFilterFrequencies(kMaxFilters),
      mPrimaryState(StateLength(inAudioUnit)), mSecondaryState(StateLength(inAudioUnit)),
      mDelayLength(DelayLengthFor(GetSampleRate())),
      mCoefficients(kMaxFilters * kCoefficientsPerSlot), mCombPositions(kMaxFilters) {}

Corvane::CorvaneKernel::~CorvaneKernel() = default;

void Corvane::CorvaneKernel::Reset() {}

void Corvane::CorvaneKernel::Process(const Float32* inSource, Float32* ioDestination,
                                     UInt32 inFramesToProcess, UInt32, bool& ioSilence) {
    const SliceSettings settings = BeginSlice(inFramesToProcess);
    RenderSamples(settings, inSource, ioDestination, inFramesToProcess);
    for (UInt32 i = 0; i < inFramesToProcess; ++i) {
        if (ioDestination[i] != 0.0f) {
            ioSilence = false;
            break;
        }
    }
}

Corvane::CorvaneKernel::SliceSettings Corvane::CorvaneKernel::BeginSlice(UInt32 inFramesToProcess) {
    // 1. Snapshot: each parameter read once.
    const float gain = GetParameter(kGainParam);
    const float filterTypeValue = GetParameter(kFilterTypeParam);
    const float mix = GetParameter(kWetDryMixParam);
    float fundamental = GetParameter(kFundamentalParam);
    const UInt32 scale = TruncateToUInt32(GetParameter(kScaleParam));
    const UInt32 numFilters = TruncateToUInt32(GetParameter(kNumFiltersParam));
    const float bandwidth = GetParameter(kBandwidthParam);
    const float interpolationTime = GetParameter(kInterpolationTimeParam);
    const double sampleRate = GetSampleRate();

    SliceSettings settings;
    settings.gainFactor = static_cast<float>(std::pow(10.0, double(gain) / 10.0));
    settings.filterType = TruncateToUInt32(filterTypeValue);
    settings.mixFraction = static_cast<float>(double(mix) * 0.01);
    settings.combFeedback = static_cast<float>((10.0 - double(logf(100.0f * bandwidth))) / 10.0);
    settings.activeSlots = std::min(numFilters, kMaxFilters);
    settings.sampleRate = sampleRate;
    bool retune = false;

    // 2. Scale pattern. An index above 12 keeps the previous pattern but still retunes.
    if (double(scale) != mLastScale) {
        mLastScale = double(scale);
        mScaleSteps[0] = 0;
        if (scale < corvane::kScalePatterns.size()) {
            const corvane::ScalePattern& pattern = corvane::kScalePatterns[scale];
            mScaleLength = pattern.length;
            for (UInt32 k = 1; k < pattern.length; ++k) mScaleSteps[k] = pattern.steps[k];
        }
        retune = true;
    }

    // 3. Glide start: a new fundamental after the first slice, with a non-zero glide time,
    // glides from the previous target.
    if (double(fundamental) != mTargetFundamental && mTargetFundamental != kUnset &&
        interpolationTime > 0.0f) {
        mGlideIncrement = double(inFramesToProcess) / (sampleRate * double(interpolationTime));
        mGlideSpan = double(fundamental) - mTargetFundamental;
        mGlideProgress = mGlideIncrement;
        mGlideStart = mTargetFundamental;
        mTargetFundamental = double(fundamental);
        retune = true;
    }

    // 4. Glide step.
    if (mGlideProgress > 0.0) {
        retune = true;
        fundamental = static_cast<float>(mGlideStart + mGlideSpan * mGlideProgress);
        mGlideProgress += mGlideIncrement;
        if (mGlideProgress >= 1.0) {
            mGlideProgress = 0.0;
            fundamental = static_cast<float>(mGlideStart + mGlideSpan);
        }
    }

    // 5. Refresh test; unordered comparisons count as differences.
    const bool fundamentalChanged = double(fundamental) != mTargetFundamental;
    const bool refresh = fundamentalChanged || numFilters != mLastNumFilters || retune ||
                         mLastFilterType != double(settings.filterType) ||
                         mLastBandwidth != double(bandwidth);
    if (!refresh) return settings;

    // 6. Refresh: retune if needed, recompute coefficients, clear all filter state.
    mLastFilterType = double(settings.filterType);
    mLastBandwidth = double(bandwidth);
    if (mScaleLength == 0 || mScaleLength > corvane::kMaxScaleSteps) mScaleLength = 1;
    if (fundamentalChanged || numFilters != mLastNumFilters || retune) {
        Retune(fundamental, numFilters);
        if (mGlideProgress == 0.0) mTargetFundamental = double(fundamental);
        mLastNumFilters = numFilters;
    }
    ComputeCoefficients(settings.filterType, settings.activeSlots, bandwidth, sampleRate);
    ClearFilterState();
    ++mRefreshCount;
    return settings;
}

void Corvane::CorvaneKernel::Retune(float inFundamental, UInt32 inNumFilters) {
    const double nyquist = GetSampleRate() / 2.0;
    const UInt32 slots = std::min(inNumFilters, kMaxFilters);
    float base = inFundamental;
    UInt32 k = 0;
    for (UInt32 i = 0; i < slots; ++i) {
        double frequency = double(base) * std::pow(corvane::kSemitoneRatio, double(mScaleSteps[k]));
        if (frequency >= nyquist) frequency = 0.0;
        mFilterFrequencies[i] = frequency;
        k = (k + 1) % mScaleLength;
        if (k == 0) base = 2.0f * base;
    }
}

void Corvane::CorvaneKernel::ComputeCoefficients(UInt32 inFilterType, UInt32 inActiveSlots,
                                                 float inBandwidth, double inSampleRate) {
    for (UInt32 j = 0; j < inActiveSlots; ++j) {
        const double f = mFilterFrequencies[j];
        if (!(f > 0.0)) continue;
        double* block = &mCoefficients[std::size_t(j) * kCoefficientsPerSlot];
        switch (inFilterType) {
        case kFilterTypeReson:
            DEVidResonSetup(f, BandwidthInHz(f, inBandwidth), inSampleRate, block);
            break;
        case kFilterTypeButterworth:
            DEVidButterworthSetup(f, BandwidthInHz(f, inBandwidth), inSampleRate, block);
            break;
        case kFilterTypeBiquad:
            BiQuadSetup(kBiQuadBandPass, 0.0, f, BandwidthInHz(f, inBandwidth), inSampleRate,
                        nullptr, block);
            break;
        case kFilterTypeConstantGain:
            ConstantGainSetup(f, 0.9999, inSampleRate, block);
            break;
        case kFilterTypeGoertzel:
            GoertzelSetup(f, 1.0 - double(inBandwidth) / 100.0, inSampleRate, block);
            break;
        default: // the comb has no setup; other types run no filter
            break;
        }
    }
}

void Corvane::CorvaneKernel::ClearFilterState() {
    const std::size_t stateLength = std::size_t(kMaxFilters) * std::size_t(mDelayLength);
    std::fill_n(mPrimaryState.get(), stateLength, 0.0);
    std::fill_n(mSecondaryState.get(), stateLength, 0.0);
    std::fill_n(mCombPositions.get(), kMaxFilters, 0);
}

double Corvane::CorvaneKernel::RunSlot(UInt32 inFilterType, UInt32 inSlot, double inX,
                                       double inSampleRate, double inCombFeedback) {
    const double* block = &mCoefficients[std::size_t(inSlot) * kCoefficientsPerSlot];
    double* primary = &mPrimaryState[std::size_t(inSlot) * std::size_t(mDelayLength)];
    double* secondary = &mSecondaryState[std::size_t(inSlot) * std::size_t(mDelayLength)];
    switch (inFilterType) {
    case kFilterTypeComb: {
        // sampleRate / f truncated; a ratio that would not fit (a frequency far below the
        // published range) takes the whole line, so the index never leaves it.
        const double ratio = inSampleRate / mFilterFrequencies[inSlot];
        const int delay = ratio < double(INT32_MAX - mDelayLength) ? static_cast<int>(ratio)
                                                                     : mDelayLength;
        return CombFilter(inX, delay, inCombFeedback, primary, &mCombPositions[inSlot],
                          mDelayLength);
    }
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

void Corvane::CorvaneKernel::RenderSamples(const SliceSettings& inSettings, const Float32* inSource,
                                           Float32* ioDestination, UInt32 inFramesToProcess) {
    const float g = inSettings.gainFactor;
    const float w = inSettings.mixFraction;
    const bool runsFilters = inSettings.filterType < kNumberOfFilterTypes;
    for (UInt32 i = 0; i < inFramesToProcess; ++i) {
        const float dry = inSource[i];
        const double x = double(dry);
        float wet = 0.0f;
        if (runsFilters) {
            for (UInt32 j = 0; j < inSettings.activeSlots; ++j) {
                if (!(mFilterFrequencies[j] > 0.0)) continue;
                const double y = RunSlot(inSettings.filterType, j, x, inSettings.sampleRate,
                                         double(inSettings.combFeedback));
                wet = static_cast<float>(double(wet) + y);
            }
        }
        if (w == 0.0f) {
            ioDestination[i] = dry * g;
        } else if (w == 1.0f) {
            ioDestination[i] = wet * g;
        } else {
            ioDestination[i] = static_cast<float>(
                double(g) * (double(dry) * (1.0 - double(w)) + double(wet * w)));
        }
    }
}
