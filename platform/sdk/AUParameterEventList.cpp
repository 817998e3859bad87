/*
 * Stores scheduled events in arrival order and turns them into slice boundaries and parameter
 * values. PrepareSlices must run after the last Add and before ApplyAt, because it fills both
 * mOrder, which ApplyAt follows, and mCuts, which SliceStart reads.
 */
#include "sdk/AUParameterEventList.h"

#include <algorithm>

bool AUParameterEventList::Add(const AudioUnitParameterEvent& inEvent) noexcept {
    if (mCount == kCapacity) return false;
    mEvents[mCount++] = inEvent;
    return true;
}

// The result is 64 bits wide so that adding a ramp's duration to its start cannot overflow.
std::int64_t AUParameterEventList::StartOf(const AudioUnitParameterEvent& inEvent) noexcept {
    return inEvent.eventType == kParameterEvent_Ramped
               ? std::int64_t{inEvent.eventValues.ramp.startBufferOffset}
               : std::int64_t{inEvent.eventValues.immediate.bufferOffset};
}

UInt32 AUParameterEventList::PrepareSlices(UInt32 inFrames) noexcept {
    for (UInt32 k = 0; k < mCount; ++k)
        mOrder[k] = k;
    std::sort(mOrder.begin(), mOrder.begin() + mCount, [this](UInt32 a, UInt32 b) {
        const std::int64_t startA = StartOf(mEvents[a]), startB = StartOf(mEvents[b]);
        // std::sort is not stable, so the index breaks ties and a later event at the same frame is
        // applied last.
        return startA != startB ? startA < startB : a < b;
    });
    UInt32 cuts = 0;
    mCuts[cuts++] = 0;
    const auto cutAt = [&](std::int64_t inFrame) {
        // Frame 0 is already a cut, and a cut at inFrames would begin an empty slice. Each event
        // adds at most two cuts, which is what mCuts has room for.
        if (inFrame > 0 && inFrame < std::int64_t{inFrames}) mCuts[cuts++] = UInt32(inFrame);
    };
    for (UInt32 k = 0; k < mCount; ++k) {
        const AudioUnitParameterEvent& event = mEvents[k];
        cutAt(StartOf(event));
        if (event.eventType == kParameterEvent_Ramped) {
            cutAt(StartOf(event) + std::int64_t{event.eventValues.ramp.durationInFrames});
        }
    }
    std::sort(mCuts.begin(), mCuts.begin() + cuts);
    // For 512 frames, an immediate event at 100 and a ramp from 100 lasting 200 give cuts 0, 100,
    // 100, 300, hence 3 slices.
    return UInt32(std::unique(mCuts.begin(), mCuts.begin() + cuts) - mCuts.begin());
}

bool AUParameterEventList::ValueAt(const AudioUnitParameterEvent& inEvent, UInt32 inSliceStart,
                                   AudioUnitParameterValue& outValue) noexcept {
    const std::int64_t slice = inSliceStart;
    if (inEvent.eventType != kParameterEvent_Ramped) {
        if (std::int64_t{inEvent.eventValues.immediate.bufferOffset} != slice) return false;
        outValue = inEvent.eventValues.immediate.value;
        return true;
    }
    const auto& ramp = inEvent.eventValues.ramp;
    const std::int64_t start = ramp.startBufferOffset;
    const std::int64_t end = start + std::int64_t{ramp.durationInFrames};
    if (start > slice || (slice > end && slice != 0)) return false;
    // Testing the end first also keeps a ramp of zero duration away from the division below.
    if (slice >= end) {
        outValue = ramp.endValue;
    } else {
        // A ramp from 0 to 1 that starts at frame -64 and lasts 128 frames gives 64 / 128 = 0.5 at
        // slice 0.
        const double fraction = double(slice - start) / double(ramp.durationInFrames);
        outValue = AudioUnitParameterValue(
            double(ramp.startValue) + (double(ramp.endValue) - double(ramp.startValue)) * fraction);
    }
    return true;
}
