// The render thread must never wait: after its first render, no render call (with the parameter
// scheduling and setting a host does on that thread) may allocate, release or lock. This program
// counts every such call the render thread makes (AllocationCounter.h); it also makes each
// allocation of opening and initializing fail in turn and checks that the unit reports it and
// leaks nothing.
#include "AllocationCounter.h"
#include "Automation.h"
#include "ValidationRig.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::validation {
namespace {

constexpr double kRate = 44100.0;
constexpr std::uint32_t kChannels = 2;

// Told before and after every render, as a host's meters are.
OSStatus CountRenders(void* inCount, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                      UInt32, AudioBufferList*) {
    ++*static_cast<std::uint64_t*>(inCount);
    return noErr;
}

// Without this the test below could pass by counting nothing.
TEST(Realtime, TheCountSeesTheModulesAllocationsAndLocks) {
    auto unit = OpenUnit(kRate, kChannels);
    AllocationCount count;
    const OSStatus initialized = unit->Initialize();
    const AudioUnitPropertyListenerProc listener = [](void*, AudioUnit, AudioUnitPropertyID,
                                                      AudioUnitScope, AudioUnitElement) {};
    const OSStatus listened =
        unit->AddPropertyListener(kAudioUnitProperty_BypassEffect, listener, nullptr);
    count.Stop();
    ASSERT_EQ(initialized, noErr);
    ASSERT_EQ(listened, noErr);
    EXPECT_GT(count.Counts().allocations, 0u) << "the kernels' storage comes from the allocator";
    EXPECT_GT(count.Counts().locks, 0u) << "the listener list is kept under a lock";
}

TEST(Realtime, NoRenderAfterTheFirstAllocatesReleasesOrLocks) {
    auto unit = OpenUnit(kRate, kChannels);
    const ParameterCatalogue catalogue(*unit);
    constexpr std::uint32_t kLongest = 1156;
    ASSERT_EQ(unit->Initialize(), noErr);
    std::uint64_t notices = 0;
    ASSERT_EQ(unit->AddRenderNotify(&CountRenders, &notices), noErr);
    GuardedRenderer renderer(*unit, kChannels, kLongest, InputMode::Lend, OutputMode::Separate);
    AutomationSource inRange(catalogue, RandomStream("RealtimeInRange"), Values::InRange);
    AutomationSource hostile(catalogue, RandomStream("RealtimeHostile"), Values::Hostile);
    auto random = RandomStream("RealtimeSignal");
    ASSERT_EQ(renderer.Render(kLongest), noErr) << "the first render may prepare what it needs";

    const auto& type = catalogue.Named("Filter type");
    AllocationCounts total;
    std::uint32_t refused = 0;
    std::array<AudioUnitParameterEvent, kMaxEventsPerBlock> events{};
    // Every filter type, short and long blocks, in place and apart, with and without hostile
    // values: whatever the render thread is asked to do, it does without waiting.
    for (std::uint32_t filterType = 0; filterType < type.valueStrings.size(); ++filterType) {
        for (const std::uint32_t frames : {1u, 32u, 512u, kLongest}) {
            for (const bool apart : {false, true}) {
                ASSERT_EQ(unit->SetPropertyValue(kAudioUnitProperty_InPlaceProcessing,
                                                 kAudioUnitScope_Global, 0, UInt32(!apart)),
                          noErr);
                AutomationSource& source = apart ? hostile : inRange;
                for (std::uint32_t channel = 0; channel < kChannels; ++channel)
                    FillNoise(random, renderer.Input(channel));
                AllocationCount count;
                for (int block = 0; block < 24; ++block) {
                    unit->SetParameter(type.id, kAudioUnitScope_Global, 0,
                                       type.minValue + float(filterType));
                    const std::uint32_t scheduled = source.Next(frames, events);
                    refused += unit->ScheduleParameters(events.data(), scheduled) != noErr;
                    refused += renderer.Render(frames) != noErr;
                }
                count.Stop();
                total.allocations += count.Counts().allocations;
                total.releases += count.Counts().releases;
                total.locks += count.Counts().locks;
            }
        }
    }
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(total.allocations, 0u);
    EXPECT_EQ(total.releases, 0u);
    EXPECT_EQ(total.locks, 0u);
    EXPECT_GT(notices, 0u);
    EXPECT_TRUE(renderer.GuardsIntact());
}

// Opens an instance, sets its format, initializes it and reads a menu (which allocates an array
// for the caller), as a host's first steps; returns the first failure's status.
OSStatus FirstSteps() {
    try {
        auto unit = OpenUnit();
        OSStatus status = unit->SetStreamFormat(kRate, kChannels);
        if (status != noErr) return status;
        status = unit->Initialize();
        if (status != noErr) return status;
        CFArrayRef menu = nullptr;
        status = unit->GetPropertyValue(kAudioUnitProperty_ParameterValueStrings,
                                        kAudioUnitScope_Global, 5, menu);
        if (status == noErr) CFRelease(menu);
        return status;
    } catch (const host::HostError& error) {
        return error.Status();
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

TEST(Realtime, EveryFailedAllocationWhileOpeningIsReportedAndLeaksNothing) {
    // Once without failures, for what the process sets up only once (static constants).
    ASSERT_EQ(FirstSteps(), noErr);
    std::uint64_t allocations = 0;
    for (std::int64_t failing = 0;; ++failing) {
        AllocationCounts counts;
        OSStatus status;
        {
            AllocationCount count(failing);
            status = FirstSteps();
            count.Stop();
            counts = count.Counts();
        }
        EXPECT_EQ(counts.live, 0) << "blocks left behind when allocation " << failing << " failed";
        if (!counts.failed) {
            EXPECT_EQ(status, noErr);
            allocations = counts.allocations;
            break;
        }
        EXPECT_NE(status, noErr) << "allocation " << failing << " failed, yet all went well";
    }
    EXPECT_GT(allocations, 3u) << "the walk covered the record, the unit and its kernels";
}

} // namespace
} // namespace corvane::validation
