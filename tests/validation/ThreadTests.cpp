// Hosts open instances from several threads, and change parameters and properties from their
// own threads while the render thread runs. These tests do the same, at full speed, so that the
// thread sanitizer sees every access the unit and the platform make from both sides.
#include "Automation.h"
#include "ValidationRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace corvane::validation {
namespace {

constexpr double kRate = 44100.0;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBlock = 32;
constexpr int kRounds = 500;

struct RenderResult {
    std::uint32_t refused = 0;
    SampleFaults faults;
};

// Renders kRounds blocks of noise; inStart is crossed together with the other thread.
RenderResult RenderRounds(GuardedRenderer& ioRenderer, std::barrier<>& inStart,
                          std::mt19937_64 inRandom) {
    RenderResult result;
    inStart.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
        for (std::uint32_t channel = 0; channel < kChannels; ++channel)
            FillNoise(inRandom, ioRenderer.Input(channel));
        if (ioRenderer.Render(kBlock) != noErr) {
            ++result.refused;
            continue;
        }
        for (std::uint32_t channel = 0; channel < kChannels; ++channel)
            result.faults.Add(ioRenderer.Output(channel));
    }
    return result;
}

// Renders one block of noise through a fresh renderer; the unit must be initialized.
OSStatus RenderNoiseBlock(host::AudioUnitInstance& ioUnit, std::mt19937_64& ioRandom) {
    GuardedRenderer renderer(ioUnit, kChannels, kBlock, InputMode::Copy, OutputMode::Separate);
    for (std::uint32_t channel = 0; channel < kChannels; ++channel)
        FillNoise(ioRandom, renderer.Input(channel));
    const OSStatus status = renderer.Render(kBlock);
    EXPECT_TRUE(renderer.GuardsIntact());
    return status;
}

TEST(Threads, EightInstancesLiveAtOnceOpenedAndClosedFromTwoThreads) {
    constexpr int kPerThread = 4;
    // All eight are open before any closes, and each renders while the others exist.
    std::barrier allOpen(2);
    std::barrier allRendered(2);
    OSStatus statuses[2][kPerThread][2] = {};
    auto work = [&](int inThread) {
        auto random = RandomStream("EightInstancesLiveAtOnce" + std::to_string(inThread));
        std::vector<std::unique_ptr<host::AudioUnitInstance>> units;
        for (int i = 0; i < kPerThread; ++i)
            units.push_back(OpenUnit(kRate, kChannels));
        allOpen.arrive_and_wait();
        for (int i = 0; i < kPerThread; ++i) {
            statuses[inThread][i][0] = units[i]->Initialize();
            statuses[inThread][i][1] = RenderNoiseBlock(*units[i], random);
        }
        allRendered.arrive_and_wait();
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    for (const auto& thread : statuses) {
        for (const auto& unit : thread) {
            EXPECT_EQ(unit[0], noErr);
            EXPECT_EQ(unit[1], noErr);
        }
    }
}

TEST(Threads, EveryParameterSetFiveHundredTimesWhileAnotherThreadRenders) {
    auto unit = OpenUnit(kRate, kChannels);
    const ParameterCatalogue catalogue(*unit);
    ASSERT_EQ(unit->Initialize(), noErr);
    GuardedRenderer renderer(*unit, kChannels, kBlock, InputMode::Copy, OutputMode::Separate);

    std::barrier start(2);
    std::uint32_t refusedSets = 0;
    std::thread control([&] {
        auto random = RandomStream("ThreadsControl");
        start.arrive_and_wait();
        for (int n = 0; n < kRounds; ++n) {
            for (const auto& parameter : catalogue.All()) {
                const float value = AutomationValue(random, parameter, Values::InRange);
                refusedSets +=
                    unit->SetParameter(parameter.id, kAudioUnitScope_Global, 0, value) != noErr;
            }
        }
    });
    const RenderResult result = RenderRounds(renderer, start, RandomStream("ThreadsRender"));
    control.join();

    EXPECT_EQ(refusedSets, 0u);
    EXPECT_EQ(result.refused, 0u);
    EXPECT_EQ(result.faults.notFinite, 0u);
    EXPECT_TRUE(renderer.GuardsIntact());
}

// A host's other threads do more than set values: they read them and the descriptions, switch
// bypass and listen for changes.
TEST(Threads, ControlCallsOfEveryKindWhileAnotherThreadRenders) {
    auto unit = OpenUnit(kRate, kChannels);
    const ParameterCatalogue catalogue(*unit);
    ASSERT_EQ(unit->Initialize(), noErr);
    GuardedRenderer renderer(*unit, kChannels, kBlock, InputMode::Copy, OutputMode::Separate);
    std::atomic<int> notices{0};
    const AudioUnitPropertyListenerProc listener = [](void* inCount, AudioUnit, AudioUnitPropertyID,
                                                      AudioUnitScope, AudioUnitElement) {
        static_cast<std::atomic<int>*>(inCount)->fetch_add(1);
    };
    ASSERT_EQ(unit->AddPropertyListener(kAudioUnitProperty_BypassEffect, listener, &notices),
              noErr);

    std::barrier start(2);
    std::uint32_t refused = 0;
    std::thread control([&] {
        auto random = RandomStream("ThreadsControlCalls");
        start.arrive_and_wait();
        for (int n = 0; n < kRounds; ++n) {
            const auto& parameter = catalogue.All()[std::size_t(n) % catalogue.All().size()];
            AudioUnitParameterValue value = 0.0f;
            refused += unit->GetParameter(parameter.id, kAudioUnitScope_Global, 0, &value) != noErr;
            refused +=
                unit->SetParameter(parameter.id, kAudioUnitScope_Global, 0,
                                   AutomationValue(random, parameter, Values::InRange)) != noErr;
            AudioUnitParameterInfo info{};
            refused += unit->GetPropertyValue(kAudioUnitProperty_ParameterInfo,
                                              kAudioUnitScope_Global, parameter.id, info) != noErr;
            refused += unit->SetPropertyValue(kAudioUnitProperty_BypassEffect,
                                              kAudioUnitScope_Global, 0, UInt32(n % 2)) != noErr;
            // The descriptions and menus, as a host's editor reads them now and then.
            if (n % 50 == 0 && unit->ReadParameters().size() != catalogue.All().size()) ++refused;
        }
        refused += unit->SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global,
                                          0, UInt32{0}) != noErr;
    });
    const RenderResult result = RenderRounds(renderer, start, RandomStream("ThreadsRenderCalls"));
    control.join();

    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(result.refused, 0u);
    EXPECT_EQ(result.faults.notFinite, 0u);
    EXPECT_GT(notices.load(), 0);
    EXPECT_TRUE(renderer.GuardsIntact());
}

} // namespace
} // namespace corvane::validation
