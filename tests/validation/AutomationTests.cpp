// Ten seconds of dense random automation: up to ten scheduled parameter events in every block of
// 32 frames. Inside the published ranges the output stays clean; with values no range allows
// nothing crashes or writes outside the buffers, and once sane values return the unit sounds
// exactly as a new instance does.
#include "Automation.h"
#include "CaseNames.h"
#include "ValidationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace corvane::validation {
namespace {

constexpr double kRate = 44100.0;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBlock = 32;
constexpr std::uint32_t kTenSeconds = std::uint32_t(10 * kRate) / kBlock;

struct AutomatedRun {
    SampleFaults faults;
    std::uint32_t refusedSchedules = 0;
    std::uint32_t refusedRenders = 0;
};

// Renders inBlocks blocks of noise with the source's events scheduled before each.
AutomatedRun RenderAutomated(host::AudioUnitInstance& ioUnit, GuardedRenderer& ioRenderer,
                             AutomationSource& ioSource, std::uint32_t inBlocks) {
    AutomatedRun run;
    std::array<AudioUnitParameterEvent, kMaxEventsPerBlock> events{};
    for (std::uint32_t n = 0; n < inBlocks; ++n) {
        const std::uint32_t count = ioSource.Next(kBlock, events);
        run.refusedSchedules += ioUnit.ScheduleParameters(events.data(), count) != noErr;
        for (std::uint32_t channel = 0; channel < ioRenderer.Channels(); ++channel)
            FillNoise(ioSource.Random(), ioRenderer.Input(channel));
        if (ioRenderer.Render(kBlock) != noErr) {
            ++run.refusedRenders;
            continue;
        }
        for (std::uint32_t channel = 0; channel < ioRenderer.Channels(); ++channel)
            run.faults.Add(ioRenderer.Output(channel));
    }
    return run;
}

TEST(Automation, TenSecondsOfEventsInsideTheRangesGiveCleanOutput) {
    auto unit = OpenUnit(kRate, kChannels);
    const ParameterCatalogue catalogue(*unit);
    ASSERT_EQ(unit->Initialize(), noErr);
    GuardedRenderer renderer(*unit, kChannels, kBlock, InputMode::Copy, OutputMode::Separate);
    AutomationSource source(catalogue, RandomStream("AutomationInsideTheRanges"), Values::InRange);

    const AutomatedRun run = RenderAutomated(*unit, renderer, source, kTenSeconds);
    EXPECT_EQ(run.refusedSchedules, 0u);
    EXPECT_EQ(run.refusedRenders, 0u);
    EXPECT_EQ(run.faults.notFinite, 0u);
    EXPECT_EQ(run.faults.subnormal, 0u);
    EXPECT_TRUE(renderer.GuardsIntact());
    EXPECT_EQ(renderer.MisreportedLengths(), 0u);
    // Every value the events left behind is one of the range.
    for (const auto& parameter : catalogue.All()) {
        AudioUnitParameterValue value = 0.0f;
        ASSERT_EQ(unit->GetParameter(parameter.id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_GE(value, parameter.minValue) << parameter.name;
        EXPECT_LE(value, parameter.maxValue) << parameter.name;
    }
}

// What a unit sounds like after hostile values, once the defaults are back.
struct Recovery {
    SampleFaults faults;
    std::uint32_t differingBlocks = 0;
};

// Sets the defaults and gives a glide under way (from wherever hostile values left the
// fundamental) time to end: twice the interpolation time and a second, since a glide from a
// value far outside the range lands where start + span rounds to (short of the target when the
// start is huge) and a second glide goes on from there. Then a change of bandwidth, on the
// unit and on a new instance alike, recomputes every filter and clears all state: from there on
// the two must agree sample for sample, over inCompareBlocks blocks of noise.
Recovery RecoverAndCompare(host::AudioUnitInstance& ioUnit, GuardedRenderer& ioRenderer,
                           const ParameterCatalogue& inCatalogue, double inRate,
                           std::uint32_t inCompareBlocks, std::mt19937_64& ioRandom) {
    Recovery recovery;
    const std::uint32_t channels = ioRenderer.Channels();
    for (const auto& parameter : inCatalogue.All()) {
        EXPECT_EQ(
            ioUnit.SetParameter(parameter.id, kAudioUnitScope_Global, 0, parameter.defaultValue),
            noErr);
    }
    const float glide = inCatalogue.Named("Interpolation time").defaultValue;
    const auto settle = std::uint32_t((2.0 * double(glide) + 1.0) * inRate) / kBlock;
    for (std::uint32_t n = 0; n < settle; ++n) {
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            FillNoise(ioRandom, ioRenderer.Input(channel));
        EXPECT_EQ(ioRenderer.Render(kBlock), noErr);
    }

    auto fresh = OpenUnit(inRate, channels);
    EXPECT_EQ(fresh->Initialize(), noErr);
    GuardedRenderer reference(*fresh, channels, kBlock, InputMode::Copy, OutputMode::Separate);
    EXPECT_EQ(reference.Render(kBlock), noErr);
    const auto& bandwidth = inCatalogue.Named("Bandwidth");
    for (auto* each : {&ioUnit, fresh.get()}) {
        EXPECT_EQ(each->SetParameter(bandwidth.id, kAudioUnitScope_Global, 0,
                                     bandwidth.defaultValue * 2.0f),
                  noErr);
    }
    for (std::uint32_t n = 0; n < inCompareBlocks; ++n) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            FillNoise(ioRandom, ioRenderer.Input(channel));
            std::copy(ioRenderer.Input(channel).begin(), ioRenderer.Input(channel).end(),
                      reference.Input(channel).begin());
        }
        EXPECT_EQ(ioRenderer.Render(kBlock), noErr);
        EXPECT_EQ(reference.Render(kBlock), noErr);
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            recovery.faults.Add(ioRenderer.Output(channel));
            recovery.differingBlocks +=
                !std::equal(ioRenderer.Output(channel).begin(), ioRenderer.Output(channel).end(),
                            reference.Output(channel).begin());
        }
    }
    EXPECT_TRUE(reference.GuardsIntact());
    return recovery;
}

TEST(Automation, TenSecondsOfHostileEventsBreakNothingAndTheUnitRecovers) {
    auto unit = OpenUnit(kRate, kChannels);
    const ParameterCatalogue catalogue(*unit);
    ASSERT_EQ(unit->Initialize(), noErr);
    GuardedRenderer renderer(*unit, kChannels, kBlock, InputMode::Copy, OutputMode::Separate);
    AutomationSource source(catalogue, RandomStream("AutomationHostile"), Values::Hostile);

    const AutomatedRun hostile = RenderAutomated(*unit, renderer, source, kTenSeconds);
    EXPECT_EQ(hostile.refusedSchedules, 0u) << "the values are the unit's to judge, not refuse";
    EXPECT_EQ(hostile.refusedRenders, 0u);
    EXPECT_TRUE(renderer.GuardsIntact());
    EXPECT_EQ(renderer.MisreportedLengths(), 0u);

    const Recovery recovery = RecoverAndCompare(*unit, renderer, catalogue, kRate,
                                                std::uint32_t(kRate) / kBlock, source.Random());
    EXPECT_EQ(recovery.faults.notFinite, 0u);
    EXPECT_EQ(recovery.faults.subnormal, 0u);
    EXPECT_EQ(recovery.differingBlocks, 0u) << "blocks that differ from a new instance's";
    EXPECT_TRUE(renderer.GuardsIntact());
}

// The random run above ends wherever its last events leave the unit. Here each hostile value
// in turn is held by one parameter for a few blocks, arriving in the middle of a glide, before
// the defaults return; at 8000 Hz, mono, to keep the many cases quick.
class HostileValueOf : public testing::TestWithParam<const char*> {};

TEST_P(HostileValueOf, LeavesTheUnitAbleToRecover) {
    constexpr double kLowRate = 8000.0;
    constexpr std::uint32_t kCompareBlocks = 100;
    const auto probe = OpenUnit();
    const ParameterCatalogue catalogue(*probe);
    const auto& parameter = catalogue.Named(GetParam());
    const auto& fundamental = catalogue.Named("Fundamental frequency");
    auto random = RandomStream(std::string("HostileValueOf") + GetParam());

    std::vector<float> values(HostileValues().begin(), HostileValues().end());
    values.push_back(parameter.maxValue * 2.0f + 1.0f);
    values.push_back(parameter.minValue - 1.0f);
    for (const float value : values) {
        SCOPED_TRACE(testing::Message() << GetParam() << " = " << value);
        auto unit = OpenUnit(kLowRate, 1);
        ASSERT_EQ(unit->Initialize(), noErr);
        GuardedRenderer renderer(*unit, 1, kBlock, InputMode::Copy, OutputMode::Separate);
        auto renderBlocks = [&](int inBlocks) {
            for (int n = 0; n < inBlocks; ++n) {
                FillNoise(random, renderer.Input(0));
                ASSERT_EQ(renderer.Render(kBlock), noErr);
            }
        };
        renderBlocks(4);
        ASSERT_EQ(unit->SetParameter(fundamental.id, kAudioUnitScope_Global, 0,
                                     fundamental.defaultValue * 1.5f),
                  noErr);
        renderBlocks(4);
        ASSERT_EQ(unit->SetParameter(parameter.id, kAudioUnitScope_Global, 0, value), noErr);
        renderBlocks(8);
        EXPECT_TRUE(renderer.GuardsIntact());

        const Recovery recovery =
            RecoverAndCompare(*unit, renderer, catalogue, kLowRate, kCompareBlocks, random);
        EXPECT_EQ(recovery.faults.notFinite, 0u);
        EXPECT_EQ(recovery.differingBlocks, 0u) << "blocks that differ from a new instance's";
        EXPECT_TRUE(renderer.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileValueOf,
                         testing::Values("Fundamental frequency", "Interpolation time", "Scale",
                                         "Number of filters", "Bandwidth", "Filter type",
                                         "Wet/dry mix", "Gain"),
                         [](const testing::TestParamInfo<const char*>& inInfo) {
                             return case_names::FromText(inInfo.param);
                         });

} // namespace
} // namespace corvane::validation
