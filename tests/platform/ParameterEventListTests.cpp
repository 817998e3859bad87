// How scheduled parameter events cut a render block into slices and what value each slice
// starts with.
#include "CaseNames.h"
#include "sdk/AUParameterEventList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Fills an AUParameterEventList with immediate changes and ramps, has it cut a block into slices,
// and checks where the slices start and which values are set there. The order is fixed: all events
// are added, PrepareSlices is given the block length and returns the number of slices, then
// SliceStart and ApplyAt are used for each slice. ApplyAt reports the values through a callback,
// in the order in which they take effect.
AudioUnitParameterEvent Immediate(UInt32 inOffset, float inValue, AudioUnitParameterID inID = 0) {
    AudioUnitParameterEvent event{};
    event.parameter = inID;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = inOffset;
    event.eventValues.immediate.value = inValue;
    return event;
}

// The start is signed because a ramp may have begun in an earlier block: -100 means 100 frames
// before this one. The parameter stays 0 from the zeroed event.
AudioUnitParameterEvent Ramp(SInt32 inStart, UInt32 inDuration, float inFrom, float inTo) {
    AudioUnitParameterEvent event{};
    event.eventType = kParameterEvent_Ramped;
    event.eventValues.ramp.startBufferOffset = inStart;
    event.eventValues.ramp.durationInFrames = inDuration;
    event.eventValues.ramp.startValue = inFrom;
    event.eventValues.ramp.endValue = inTo;
    return event;
}

struct SlicingCase {
    const char* what;
    std::vector<AudioUnitParameterEvent> events;
    UInt32 frames;
    std::vector<UInt32> sliceStarts;
    // One inner list for each slice, empty where nothing is set.
    std::vector<std::vector<float>> valuesAtSlices; // parameter values set at each slice start
};

// Names the case in test listings.
void PrintTo(const SlicingCase& inCase, std::ostream* ioStream) {
    *ioStream << inCase.what;
}

class Slicing : public testing::TestWithParam<SlicingCase> {};

TEST_P(Slicing, CutsAtEventStartsAndRampEndsInsideTheBlock) {
    const SlicingCase& c = GetParam();
    AUParameterEventList list;
    for (const auto& event : c.events)
        ASSERT_TRUE(list.Add(event));
    const UInt32 slices = list.PrepareSlices(c.frames);
    std::vector<UInt32> starts;
    std::vector<std::vector<float>> values;
    for (UInt32 k = 0; k < slices; ++k) {
        starts.push_back(list.SliceStart(k));
        // Added before ApplyAt runs, so a slice without any values still gets its empty list and
        // the lists stay in step with the starts.
        values.emplace_back();
        list.ApplyAt(list.SliceStart(k),
                     [&](AudioUnitScope, AudioUnitElement, AudioUnitParameterID,
                         AudioUnitParameterValue inValue) { values.back().push_back(inValue); });
    }
    EXPECT_EQ(starts, c.sliceStarts);
    EXPECT_EQ(values, c.valuesAtSlices);
}

// Ramps are read at the slice start. Ramp(-100, 200, 0, 10) is half done at frame 0, so it gives 5
// there and 10 at its end, frame 100. One that ended earlier still sets its end value at frame 0.
// One from 256 over 512 frames would end at 768, beyond the block, and makes no cut there. With a
// change at 100 inside a ramp from 0 to 4 over 400 frames, the ramp first gives 4 * 100 / 400 = 1,
// then the change gives 9.
INSTANTIATE_TEST_SUITE_P(
    Events, Slicing,
    testing::Values(
        SlicingCase{"one change at frame 100", {Immediate(100, 6)}, 512, {0, 100}, {{}, {6}}},
        SlicingCase{"a change at the start", {Immediate(0, 3)}, 512, {0}, {{3}}},
        SlicingCase{"a change past the block", {Immediate(512, 3)}, 512, {0}, {{}}},
        SlicingCase{"sorted by start, equal starts in order",
                    {Immediate(300, 2), Immediate(100, 1), Immediate(300, 4)},
                    512,
                    {0, 100, 300},
                    {{}, {1}, {2, 4}}},
        SlicingCase{"a ramp inside the block",
                    {Ramp(100, 200, 0, 10)},
                    512,
                    {0, 100, 300},
                    {{}, {0}, {10}}},
        SlicingCase{
            "a ramp from an earlier block", {Ramp(-100, 200, 0, 10)}, 512, {0, 100}, {{5}, {10}}},
        SlicingCase{
            "a ramp that ended before the block", {Ramp(-300, 100, 0, 10)}, 512, {0}, {{10}}},
        SlicingCase{
            "a ramp past the block's end", {Ramp(256, 512, 0, 8)}, 512, {0, 256}, {{}, {0}}},
        SlicingCase{"a change inside a ramp",
                    {Ramp(0, 400, 0, 4), Immediate(100, 9, 1)},
                    512,
                    {0, 100, 400},
                    {{0}, {1, 9}, {4}}}),
    [](const testing::TestParamInfo<SlicingCase>& inInfo) {
        return case_names::FromText(inInfo.param.what);
    });

TEST(ParameterEventList, HoldsAFixedNumberOfEvents) {
    AUParameterEventList list;
    for (UInt32 k = 0; k < AUParameterEventList::kCapacity; ++k)
        ASSERT_TRUE(list.Add(Immediate(k, 1)));
    // A full list turns the event down by returning false, whatever its offset.
    EXPECT_FALSE(list.Add(Immediate(0, 1)));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace
