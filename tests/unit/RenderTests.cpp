// The render call of the loaded unit: its refusals, the repeated block, in-place buffers, bypass,
// scheduled parameter slices, the silence flag and the denormal setting.
#include "CorvaneParameterIdentity.h"
#include "UnitRig.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

using corvane::host::HostBufferList;

class Rendering : public testing::Test {
protected:
    void SetUp() override {
        input.channels.assign(2, Noise(AUMaxFrames, 7));
        Prepare(unit, input, 2);
        output.Allocate(AUMaxFrames + 1);
    }

    static constexpr UInt32 AUMaxFrames = 1156;
    OpenUnit unit;
    TestInput input;
    HostBufferList output{2};
};

TEST_F(Rendering, RefusesBadCallsWithTheirStatus) {
    const AudioTimeStamp time = TimeAt(0);
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(unit.Render(&flags, &time, 0, AUMaxFrames + 1, output.get()),
              kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(unit.Render(&flags, &time, 0, 0, output.get()), kAudio_ParamError);
    EXPECT_EQ(unit.Render(&flags, &time, 0, 64, nullptr), kAudio_ParamError);
    EXPECT_EQ(unit.Render(&flags, nullptr, 0, 64, output.get()), kAudio_ParamError);
    EXPECT_EQ(unit.Render(&flags, &time, 1, 64, output.get()), kAudioUnitErr_InvalidElement);
    HostBufferList oneBuffer(1);
    oneBuffer.Allocate(64);
    EXPECT_EQ(unit.Render(&flags, &time, 0, 64, oneBuffer.get()), kAudio_ParamError);
    HostBufferList shortBuffers(2);
    shortBuffers.Allocate(32);
    EXPECT_EQ(unit.Render(&flags, &time, 0, 64, shortBuffers.get()), kAudio_ParamError);
    EXPECT_EQ(input.calls, 0);
    // None of them upset the unit.
    EXPECT_EQ(unit.Render(&flags, &time, 0, AUMaxFrames, output.get()), noErr);
}

TEST_F(Rendering, WithoutInputRefusesWithNoConnection) {
    ASSERT_EQ(unit.SetInputCallback(nullptr, nullptr), noErr);
    EXPECT_EQ(RenderAt(unit, 64, 0, output), kAudioUnitErr_NoConnection);
}

TEST_F(Rendering, AnInputErrorComesBackUnchangedAndNoKernelRuns) {
    input.result = -12345;
    std::fill_n(output.Data(0), 64, 3.0f);
    EXPECT_EQ(RenderAt(unit, 64, 0, output), -12345);
    EXPECT_EQ(Channel(output, 0, 64), std::vector<float>(64, 3.0f));
    // The same block renders once the input recovers: the failed render left no mark.
    input.result = noErr;
    EXPECT_EQ(RenderAt(unit, 64, 0, output), noErr);
    EXPECT_NE(Channel(output, 0, 64), std::vector<float>(64, 3.0f));
}

TEST_F(Rendering, TheMaximumFramesPerSliceIsRenderedAndCanBeRaisedOnlyUninitialized) {
    EXPECT_EQ(RenderAt(unit, AUMaxFrames, 0, output), noErr);
    EXPECT_EQ(unit.SetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, UInt32{2048}),
              kAudioUnitErr_Initialized);
    ASSERT_EQ(unit.Uninitialize(), noErr);
    EXPECT_EQ(unit.SetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, UInt32{0}),
              kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, UInt32{2048}),
              noErr);
    ASSERT_EQ(unit.Initialize(), noErr);
    input.channels.assign(2, Noise(2048, 8));
    HostBufferList large(2);
    large.Allocate(2048);
    EXPECT_EQ(RenderAt(unit, 2048, 0, large), noErr);
    EXPECT_EQ(RenderAt(unit, 2049, 2048, large), kAudioUnitErr_TooManyFramesToProcess);
}

TEST_F(Rendering, TheSameSampleTimeIsNotProcessedTwice) {
    ASSERT_EQ(RenderAt(unit, 256, 0, output), noErr);
    const auto first = Channel(output, 0, 256);
    input.channels.assign(2, Noise(AUMaxFrames, 99));
    ASSERT_EQ(RenderAt(unit, 256, 0, output), noErr);
    EXPECT_EQ(input.calls, 1);
    EXPECT_EQ(Channel(output, 0, 256), first);
    ASSERT_EQ(RenderAt(unit, 256, 256, output), noErr);
    EXPECT_EQ(input.calls, 2);
    EXPECT_NE(Channel(output, 0, 256), first);
}

TEST_F(Rendering, BypassPassesTheInputThroughAndSwitchingItOffResets) {
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                    UInt32{1}),
              noErr);
    UInt32 bypass = 0;
    ASSERT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass),
        noErr);
    EXPECT_EQ(bypass, 1u);
    ASSERT_EQ(RenderAt(unit, 512, 0, output), noErr);
    for (UInt32 c = 0; c < 2; ++c) {
        EXPECT_EQ(Channel(output, c, 512),
                  std::vector<float>(input.channels[c].begin(), input.channels[c].begin() + 512));
    }
    // Off again: the unit is reset, so the same block time is processed anew, by the kernels.
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                    UInt32{0}),
              noErr);
    ASSERT_EQ(RenderAt(unit, 512, 0, output), noErr);
    EXPECT_EQ(input.calls, 2);
    EXPECT_NE(Channel(output, 0, 512),
              std::vector<float>(input.channels[0].begin(), input.channels[0].begin() + 512));
}

TEST_F(Rendering, BypassValuesMustBeFourBytesInTheGlobalScope) {
    const UInt16 shortValue = 1;
    EXPECT_EQ(unit.SetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                               &shortValue, sizeof(shortValue)),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Input, 0, UInt32{1}),
        kAudioUnitErr_InvalidScope);
}

TEST_F(Rendering, InPlaceProcessingWritesOverTheInputBuffers) {
    HostBufferList lent(2);
    lent.ClearPointers();
    ASSERT_EQ(RenderAt(unit, 128, 0, lent), noErr);
    // The buffers the unit lends are the ones its input was pulled into.
    EXPECT_EQ(lent[0].mData, input.pulledBuffers.at(0));
    EXPECT_EQ(lent[1].mData, input.pulledBuffers.at(1));
    const auto inPlace = Channel(lent, 1, 128);

    OpenUnit separate;
    TestInput sameInput;
    sameInput.channels = input.channels;
    ASSERT_EQ(separate.SetPropertyValue(kAudioUnitProperty_InPlaceProcessing,
                                        kAudioUnitScope_Global, 0, UInt32{0}),
              noErr);
    Prepare(separate, sameInput, 2);
    HostBufferList lentSeparately(2);
    lentSeparately.ClearPointers();
    ASSERT_EQ(RenderAt(separate, 128, 0, lentSeparately), noErr);
    EXPECT_NE(lentSeparately[0].mData, sameInput.pulledBuffers.at(0));
    // Where the samples are written does not change them.
    EXPECT_EQ(Channel(lentSeparately, 1, 128), inPlace);
}

TEST_F(Rendering, AScheduledChangeCutsTheBlockWhereItFalls) {
    // A gain change at frame 100 of 512 gives the same output as a render of 100 frames, the
    // change, and a render of 412 frames.
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.parameter = 7;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = 100;
    event.eventValues.immediate.value = 6.0f;
    ASSERT_EQ(unit.ScheduleParameters(&event, 1), noErr);
    ASSERT_EQ(RenderAt(unit, 512, 0, output), noErr);
    const auto scheduled = Channel(output, 0, 512);

    OpenUnit stepwise;
    TestInput stepInput;
    stepInput.channels = input.channels;
    Prepare(stepwise, stepInput, 2);
    HostBufferList first(2), second(2);
    first.Allocate(100);
    second.Allocate(412);
    ASSERT_EQ(RenderAt(stepwise, 100, 0, first), noErr);
    ASSERT_EQ(stepwise.SetParameter(7, kAudioUnitScope_Global, 0, 6.0f), noErr);
    for (auto& channel : stepInput.channels)
        channel.erase(channel.begin(), channel.begin() + 100);
    ASSERT_EQ(RenderAt(stepwise, 412, 100, second), noErr);
    auto expected = Channel(first, 0, 100);
    const auto rest = Channel(second, 0, 412);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(scheduled, expected);

    // The change took effect, and stays for the next block.
    AudioUnitParameterValue gain = 0;
    ASSERT_EQ(unit.GetParameter(7, kAudioUnitScope_Global, 0, &gain), noErr);
    EXPECT_EQ(gain, 6.0f);
}

TEST_F(Rendering, ScheduledEventsForUnknownParametersAreRefused) {
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.parameter = 8;
    event.eventType = kParameterEvent_Immediate;
    EXPECT_EQ(unit.ScheduleParameters(&event, 1), kAudioUnitErr_InvalidParameter);
    event.parameter = 0;
    event.eventType = 3;
    EXPECT_EQ(unit.ScheduleParameters(&event, 1), kAudio_ParamError);
    EXPECT_EQ(unit.ScheduleParameters(nullptr, 1), kAudio_ParamError);
}

TEST_F(Rendering, SilentInputGivesASilentFlagOnlyWhileNothingRings) {
    input.channels.assign(2, std::vector<float>(AUMaxFrames));
    input.markSilent = true;
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(RenderAt(unit, 256, 0, output, &flags), noErr);
    EXPECT_TRUE(flags & kAudioUnitRenderAction_OutputIsSilence);
    EXPECT_EQ(Channel(output, 0, 256), std::vector<float>(256));

    // An impulse sets the filters ringing; the silent block after it is not silent.
    input.channels.assign(2, Impulse(AUMaxFrames));
    input.markSilent = false;
    ASSERT_EQ(RenderAt(unit, 256, 256, output, &flags), noErr);
    EXPECT_FALSE(flags & kAudioUnitRenderAction_OutputIsSilence);
    input.channels.assign(2, std::vector<float>(AUMaxFrames));
    input.markSilent = true;
    ASSERT_EQ(RenderAt(unit, 256, 512, output, &flags), noErr);
    EXPECT_FALSE(flags & kAudioUnitRenderAction_OutputIsSilence);
    EXPECT_NE(Channel(output, 0, 256), std::vector<float>(256));
}

TEST_F(Rendering, AnEarlierRingingSliceKeepsTheBlockFromBeingCalledSilent) {
    // An impulse sets the bank ringing. In the next, silent block the first 64 frames ring on;
    // from frame 64 the mix is all dry, so the rest of the block is silent. The block as a whole
    // is not silent.
    input.channels.assign(2, Impulse(AUMaxFrames));
    ASSERT_EQ(RenderAt(unit, 256, 0, output), noErr);
    input.channels.assign(2, std::vector<float>(AUMaxFrames));
    input.markSilent = true;
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.parameter = 6;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = 64;
    event.eventValues.immediate.value = 0.0f;
    ASSERT_EQ(unit.ScheduleParameters(&event, 1), noErr);
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(RenderAt(unit, 256, 256, output, &flags), noErr);
    const auto rendered = Channel(output, 0, 256);
    ASSERT_TRUE(
        std::any_of(rendered.begin(), rendered.begin() + 64, [](float s) { return s != 0.0f; }));
    ASSERT_TRUE(
        std::all_of(rendered.begin() + 64, rendered.end(), [](float s) { return s == 0.0f; }));
    EXPECT_FALSE(flags & kAudioUnitRenderAction_OutputIsSilence);
}

TEST_F(Rendering, TailIsNotSupportedAndLatencyIsZero) {
    Float64 seconds = -1.0;
    EXPECT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, seconds),
        kAudioUnitErr_InvalidProperty);
    UInt32 size = 0;
    EXPECT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &size,
                                   nullptr),
              kAudioUnitErr_InvalidProperty);
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, seconds),
              noErr);
    EXPECT_EQ(seconds, 0.0);
}

// Records the processor's denormal setting while the unit renders.
struct CsrProbe {
    unsigned during = 0;
    int calls = 0;
    static OSStatus Notify(void* inRefCon, AudioUnitRenderActionFlags* ioFlags,
                           const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
        auto& self = *static_cast<CsrProbe*>(inRefCon);
        if (*ioFlags & kAudioUnitRenderAction_PreRender) self.during = _mm_getcsr();
        ++self.calls;
        return noErr;
    }
};

TEST_F(Rendering, DenormalsAreFlushedDuringARenderAndTheSettingRestoredAfter) {
    constexpr unsigned kFlushAndZero = 0x8040; // MXCSR flush-to-zero and denormals-are-zero
    CsrProbe probe;
    ASSERT_EQ(unit.AddRenderNotify(&CsrProbe::Notify, &probe), noErr);
    const unsigned before = _mm_getcsr();
    _mm_setcsr(before & ~kFlushAndZero);
    ASSERT_EQ(RenderAt(unit, 64, 0, output), noErr);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(before);
    EXPECT_EQ(probe.calls, 2); // before and after the render
    EXPECT_EQ(probe.during & kFlushAndZero, kFlushAndZero);
    EXPECT_EQ(after, before & ~kFlushAndZero);

    ASSERT_EQ(unit.RemoveRenderNotify(&CsrProbe::Notify, &probe), noErr);
    ASSERT_EQ(RenderAt(unit, 64, 64, output), noErr);
    EXPECT_EQ(probe.calls, 2);
}

} // namespace

namespace {

TEST(Connection, AUnitPullsItsInputThroughAnotherUnitsRecord) {
    // The source is bypassed, so what it hands on is its own input.
    OpenUnit source, chained, direct;
    TestInput input, sameInput;
    input.channels.assign(2, Noise(512, 21));
    sameInput.channels = input.channels;
    Prepare(source, input, 2);
    ASSERT_EQ(source.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                      UInt32{1}),
              noErr);
    Prepare(direct, sameInput, 2);

    const AudioUnitConnection connection{source.Handle(), 0, 0};
    ASSERT_EQ(chained.SetPropertyValue(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0,
                                       connection),
              noErr);
    ASSERT_EQ(chained.Initialize(), noErr);
    AudioUnitConnection read{};
    ASSERT_EQ(
        chained.GetPropertyValue(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, read),
        noErr);
    EXPECT_EQ(read.sourceAudioUnit, source.Handle());

    HostBufferList fromChain(2), fromDirect(2);
    fromChain.Allocate(512);
    fromDirect.Allocate(512);
    ASSERT_EQ(RenderAt(chained, 512, 0, fromChain), noErr);
    ASSERT_EQ(RenderAt(direct, 512, 0, fromDirect), noErr);
    EXPECT_EQ(input.calls, 1);
    EXPECT_EQ(Channel(fromChain, 0, 512), Channel(fromDirect, 0, 512));
    EXPECT_EQ(Channel(fromChain, 1, 512), Channel(fromDirect, 1, 512));
}

TEST(Connection, AUnitCannotPullItsOwnOutput) {
    OpenUnit unit;
    const AudioUnitConnection loop{unit.Handle(), 0, 0};
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, loop),
        kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Output, 0, loop),
        kAudioUnitErr_InvalidScope);
}

} // namespace

namespace {

// A reset of the unit changes nothing of the bank: the filters keep ringing and a glide under way
// goes on, so a host's reset (on starting its transport, say) never cuts a tail short or restarts
// a glide. Checked for every filter type, since each keeps its own kind of state.
class Reset : public testing::TestWithParam<UInt32> {};

TEST_P(Reset, LeavesTheBankRingingAndAGlideGoingOn) {
    constexpr UInt32 kFrames = 512;
    OpenUnit resetUnit, untouchedUnit;
    TestInput resetInput, untouchedInput;
    HostBufferList resetOutput(2), untouchedOutput(2);
    resetOutput.Allocate(kFrames);
    untouchedOutput.Allocate(kFrames);
    for (auto* unit : {&resetUnit, &untouchedUnit}) {
        ASSERT_EQ(unit->SetParameter(kFilterTypeParam, kAudioUnitScope_Global, 0,
                                     AudioUnitParameterValue(GetParam())),
                  noErr);
    }
    Prepare(resetUnit, resetInput, 2);
    Prepare(untouchedUnit, untouchedInput, 2);

    // Renders the next block of both units from inInput, resetting the one first when asked;
    // both must give the same output, and the untouched one must not be silent.
    Float64 sampleTime = 0;
    const auto renderBoth = [&](const std::vector<float>& inInput, bool inReset,
                                const char* inWhat) {
        resetInput.channels.assign(2, inInput);
        untouchedInput.channels.assign(2, inInput);
        if (inReset) {
            ASSERT_EQ(resetUnit.Reset(), noErr);
        }
        ASSERT_EQ(RenderAt(resetUnit, kFrames, sampleTime, resetOutput), noErr);
        ASSERT_EQ(RenderAt(untouchedUnit, kFrames, sampleTime, untouchedOutput), noErr);
        sampleTime += kFrames;
        for (UInt32 c = 0; c < 2; ++c) {
            const auto expected = Channel(untouchedOutput, c, kFrames);
            float peak = 0.0f;
            for (float sample : expected)
                peak = std::max(peak, std::abs(sample));
            EXPECT_GT(peak, 0.0f) << inWhat << ": silent, so the comparison shows nothing";
            EXPECT_EQ(Channel(resetOutput, c, kFrames), expected) << inWhat << ", channel " << c;
        }
    };

    // An impulse sets the bank ringing; after a reset the tail goes on as if none had come.
    renderBoth(Impulse(kFrames), false, "the impulse");
    renderBoth(std::vector<float>(kFrames, 0.0f), true, "the tail after a reset");
    // A new fundamental starts a glide (5 s by default); a reset in the middle of it neither
    // restarts it nor jumps to its end.
    for (auto* unit : {&resetUnit, &untouchedUnit})
        ASSERT_EQ(unit->SetParameter(kFundamentalParam, kAudioUnitScope_Global, 0, 330.0f), noErr);
    const std::vector<float> noise = Noise(kFrames, 5);
    renderBoth(noise, false, "the glide's start");
    renderBoth(noise, true, "the glide after a reset");
}

std::string FilterTypeName(const testing::TestParamInfo<UInt32>& inInfo) {
    constexpr const char* kNames[] = {"comb",   "second_order",  "butterworth",
                                      "biquad", "constant_gain", "goertzel"};
    static_assert(std::size(kNames) == kNumberOfFilterTypes);
    return kNames[inInfo.param];
}

INSTANTIATE_TEST_SUITE_P(EveryFilterType, Reset,
                         testing::Range(UInt32{0}, UInt32{kNumberOfFilterTypes}), FilterTypeName);

} // namespace
