// run() on the audio thread neither allocates nor takes a lock. This program replaces the C
// allocator, operator new and delete and pthread_mutex_lock with counting versions that forward
// to the C library (the validation suite's AllocationCounter); the count covers only the calling
// thread, and only while a run is under way.
#include "AllocationCounter.h"
#include "Renderings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace corvane_lv2_test {
namespace {

using corvane::validation::AllocationCount;
using corvane::validation::AllocationCounts;

// The calling thread's allocator calls and locks in one run of inFrames frames.
AllocationCounts CountRun(LilvInstance* inInstance, std::uint32_t inFrames) {
    AllocationCount count;
    lilv_instance_run(inInstance, inFrames);
    count.Stop();
    return count.Counts();
}

TEST(Realtime, RunNeitherAllocatesNorLocksWhileParametersBypassAndRetuneModeChangeAndRunsAreSplit) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 4096);
    ASSERT_NE(rig.Instance(), nullptr);
    rig.Input(0) = TestSignal(4096, 0);
    rig.Input(1) = TestSignal(4096, 1);
    rig.ConnectAll();
    rig.Activate();
    // Every change of a setting that reshapes the bank makes the unit recompute its filters
    // inside the next run; 4096 frames are cut into four slices. Switching the enabled port
    // sets the unit's bypass from the run, and switching it on again resets the unit. Switching
    // ring through sets the unit's retune mode from the run, before the changes it governs.
    const std::map<std::string, float> changes[] = {
        {},
        kSettings,
        {{"Filter type", 0.0f}, {"Number of filters", 120.0f}},
        {{"Enabled", 0.0f}},
        {{"Scale", 12.0f}, {"Fundamental frequency", 40.0f}, {"Enabled", 1.0f}},
        {{"Ring through retunes", 1.0f}, {"Filter type", 5.0f}},
        {{"Fundamental frequency", 300.0f}, {"Bandwidth", 3.0f}},
        {{"Ring through retunes", 0.0f}, {"Number of filters", 7.0f}}};
    for (const auto& change : changes) {
        ApplySettings(rig, change);
        const AllocationCounts counts = CountRun(rig.Instance(), 4096);
        EXPECT_EQ(counts.allocations + counts.releases, 0u);
        EXPECT_EQ(counts.locks, 0u);
    }
    // The counters count: the same thread allocating outside a run is seen.
    AllocationCount count;
    void* volatile probe = std::malloc(16);
    count.Stop();
    std::free(probe);
    EXPECT_EQ(count.Counts().allocations, 1u);
}

TEST(Realtime, RunNeitherAllocatesNorLocksWithAFullBufferOfMidiEvents) {
    UridMap map;
    const LV2_URID sequence = map.Map(LV2_ATOM__Sequence);
    const LV2_URID midiEvent = map.Map(LV2_MIDI__MidiEvent);
    const LV2_URID otherEvent = map.Map(LV2_ATOM__Float);
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 4096);
    ASSERT_NE(rig.Instance(), nullptr);
    rig.Input(0) = TestSignal(4096, 0);
    rig.Input(1) = TestSignal(4096, 1);
    float* follow = rig.ControlBySymbol("follow_midi");
    ASSERT_NE(follow, nullptr);
    *follow = 1.0f;
    rig.ConnectAll();
    rig.Activate();
    // Events on every frame until the buffer is full: strikes and releases of all 128 notes,
    // bends, and what must be passed over (running status, system exclusive, wrong sizes,
    // events that are not MIDI). Far more changes than one render call holds.
    const std::uint8_t messages[][4] = {{0x90, 0, 100, 3}, {0x80, 0, 0, 3},    {0xE0, 0, 0, 3},
                                        {0x45, 100, 0, 2}, {0xF0, 1, 0xF7, 3}, {0x90, 1, 0, 2},
                                        {0xB0, 123, 0, 3}};
    rig.Midi().Clear(sequence);
    std::size_t events = 0;
    for (bool room = true; room; ++events) {
        std::uint8_t bytes[3];
        const auto& message = messages[events % std::size(messages)];
        std::copy_n(message, 3, bytes);
        if (bytes[0] == 0x90 || bytes[0] == 0x80) bytes[1] = std::uint8_t(events * 7 % 128);
        if (bytes[0] == 0xE0) bytes[2] = std::uint8_t(events % 128);
        const auto frame = std::int64_t(events / 3 % 4096);
        room = events % 11 == 10 ? rig.Midi().Add(frame, otherEvent, bytes, 3)
                                 : rig.Midi().Add(frame, midiEvent, bytes, message[3]);
    }
    ASSERT_GT(events, 2000u);
    for (std::uint32_t run = 0; run < 3; ++run) {
        const AllocationCounts counts = CountRun(rig.Instance(), 4096);
        EXPECT_EQ(counts.allocations + counts.releases, 0u);
        EXPECT_EQ(counts.locks, 0u);
    }
}

} // namespace
} // namespace corvane_lv2_test
