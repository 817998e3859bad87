// The parameter events a host schedules for the next render call, and how they cut that render's
// block into slices.
//
// The list has a fixed capacity, reserved with the unit, so scheduling and rendering never
// allocate. Both run on the render thread.
#pragma once

#include "interface/AudioUnitLimits.h"
#include "interface/AudioUnitParameters.h"

#include <array>
#include <cstdint>

class AUParameterEventList {
public:
    static constexpr UInt32 kCapacity = kAudioUnitMaxScheduledEvents;

    // Appends an event; false when the list is full.
    bool Add(const AudioUnitParameterEvent& inEvent) noexcept;
    bool IsEmpty() const noexcept { return mCount == 0; }
    UInt32 Size() const noexcept { return mCount; }
    void Clear() noexcept { mCount = 0; }

    // Sorts the events by start frame (events that start together keep their order) and cuts a
    // block of inFrames frames at every event start and ramp end inside it. Returns the number of
    // slices; slice k starts at SliceStart(k) and ends where the next begins (or at inFrames).
    UInt32 PrepareSlices(UInt32 inFrames) noexcept;
    UInt32 SliceStart(UInt32 inSlice) const noexcept { return mCuts[inSlice]; }

    // Calls inApply(scope, element, parameter, value) for every event that sets a value at the
    // start of the slice beginning at frame inSliceStart, in start order: an immediate event at
    // its own frame; a ramp at every slice start from its start to its end, with the value on
    // the straight line between its two values (its end value from its end on), and at the
    // block's start when it began or even ended before the block.
    template <typename Apply> void ApplyAt(UInt32 inSliceStart, Apply&& inApply) const {
        for (UInt32 k = 0; k < mCount; ++k) {
            const AudioUnitParameterEvent& event = mEvents[mOrder[k]];
            AudioUnitParameterValue value;
            if (ValueAt(event, inSliceStart, value)) {
                inApply(event.scope, event.element, event.parameter, value);
            }
        }
    }

private:
    static std::int64_t StartOf(const AudioUnitParameterEvent& inEvent) noexcept;
    static bool ValueAt(const AudioUnitParameterEvent& inEvent, UInt32 inSliceStart,
                        AudioUnitParameterValue& outValue) noexcept;

    std::array<AudioUnitParameterEvent, kCapacity> mEvents{};
    std::array<UInt32, kCapacity> mOrder{};
    std::array<UInt32, 2 * kCapacity + 1> mCuts{};
    UInt32 mCount = 0;
};
