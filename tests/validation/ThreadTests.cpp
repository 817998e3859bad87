// Hosts change parameters and properties from their own threads while the render thread runs.
// These tests do the same, at full speed, so that the thread sanitizer sees every access the
// unit and the platform make from both sides.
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
