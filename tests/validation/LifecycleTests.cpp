// Opening, closing, initializing and uninitializing, as hosts do them, and every refusal on the
// way: each leaves the unit usable, and (under the address sanitizer) leaks nothing.
#include "ValidationRig.h"

#include <gtest/gtest.h>

namespace corvane::validation {
namespace {

// Takes units through their states (opened, formatted, initialized, uninitialized) and compares
// the status of each call with the one that state should give. Refusals are provoked in sequence
// on a single instance, and the tests that do so end with a render that must succeed on that same
// instance, so damage left by an earlier refusal would show there. Audio goes through
// GuardedRenderer, whose buffers have guard zones. Seeded noise is the input, and sound is
// compared only where a reinitialized unit is set beside a new one.
constexpr double kRate = 44100.0;
constexpr std::uint32_t kBlock = 256;

// Renders one block of noise through a fresh renderer; returns the render's status and checks
// the guard zones.
OSStatus RenderNoiseBlock(host::AudioUnitInstance& ioUnit, std::uint32_t inChannels,
                          std::mt19937_64& ioRandom) {
    // The renderer lives only for this call, so the caller must already have set the format to
    // inChannels channels and initialized the unit.
    GuardedRenderer renderer(ioUnit, inChannels, kBlock, InputMode::Copy, OutputMode::Separate);
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        FillNoise(ioRandom, renderer.Input(channel));
    const OSStatus status = renderer.Render(kBlock);
    // EXPECT rather than ASSERT: the function returns a value, which a fatal assertion does not
    // allow, and the caller still gets the status when a guard is damaged.
    EXPECT_TRUE(renderer.GuardsIntact());
    return status;
}

TEST(Lifecycle, AHundredInstancesOpenAndCloseInARow) {
    for (int i = 0; i < 100; ++i) {
        // The instance is closed at the end of each pass, so this loop holds one open at a time
        // and repeats the whole open and close cycle a hundred times.
        auto unit = OpenUnit();
        AudioUnitParameterValue value = 0.0f;
        // Every instance answers at once: its first parameter has a value.
        ASSERT_EQ(unit->GetParameter(unit->ReadParameters().front().id, kAudioUnitScope_Global, 0,
                                     &value),
                  noErr)
            << "instance " << i;
    }
}

TEST(Lifecycle, RendersOnlyWhileInitializedAndStartsFreshAfterReinitializing) {
    auto unit = OpenUnit(kRate, 2);
    auto fresh = OpenUnit(kRate, 2);
    // Built before Initialize on purpose: the same renderer then meets the unit uninitialized,
    // initialized, uninitialized again and reinitialized. The noise is filled once below and stays
    // the input throughout.
    GuardedRenderer renderer(*unit, 2, kBlock, InputMode::Copy, OutputMode::Separate);
    auto random = RandomStream("RendersOnlyWhileInitialized");
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        FillNoise(random, renderer.Input(channel));

    EXPECT_EQ(renderer.Render(kBlock), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(unit->Initialize(), noErr);
    EXPECT_EQ(unit->Initialize(), noErr) << "initializing twice does nothing";
    // This render matters for the comparison further down: it puts noise through the first set of
    // kernels, so there is old state that reinitializing has to drop.
    EXPECT_EQ(renderer.Render(kBlock), noErr);
    // The rate must still be 44100 Hz after this refusal, because the unit is later compared with
    // an instance opened at that rate.
    EXPECT_EQ(unit->SetStreamFormat(48000.0, 2), kAudioUnitErr_PropertyNotWritable)
        << "the format may not change while initialized";
    ASSERT_EQ(unit->Uninitialize(), noErr);
    EXPECT_EQ(unit->Uninitialize(), noErr) << "uninitializing twice does nothing";
    EXPECT_EQ(renderer.Render(kBlock), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(unit->Initialize(), noErr);

    // The first block after initializing again sounds as the first block of a new instance:
    // nothing of the old kernels' ringing is left.
    ASSERT_EQ(renderer.Render(kBlock), noErr);
    // The second instance has rendered nothing so far, so its next block is truly its first.
    ASSERT_EQ(fresh->Initialize(), noErr);
    GuardedRenderer reference(*fresh, 2, kBlock, InputMode::Copy, OutputMode::Separate);
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        // Both units must get identical samples, so the noise is copied, not drawn again: the
        // random stream would go on to different values.
        std::copy(renderer.Input(channel).begin(), renderer.Input(channel).end(),
                  reference.Input(channel).begin());
    }
    ASSERT_EQ(reference.Render(kBlock), noErr);
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        // An exact comparison with no tolerance. Both renderers were built for kBlock frames, so
        // the two outputs have the same length, as this form of std::equal requires.
        EXPECT_TRUE(std::equal(renderer.Output(channel).begin(), renderer.Output(channel).end(),
                               reference.Output(channel).begin()))
            << "channel " << channel;
    }
    EXPECT_TRUE(renderer.GuardsIntact());
    EXPECT_TRUE(reference.GuardsIntact());
}

TEST(Lifecycle, RefusedFormatsLeaveTheUnitUsable) {
    auto unit = OpenUnit();
    const AudioStreamBasicDescription good = MakeFloat32StreamFormat(kRate, 2);
    // The format is taken by value and sent to the input scope only. Each case below starts from
    // its own copy of the good format and spoils one aspect, so a refusal can be traced to that
    // aspect.
    auto refused = [&](AudioStreamBasicDescription inFormat) {
        return unit->SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                      inFormat);
    };
    AudioStreamBasicDescription integer = good;
    integer.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                           kAudioFormatFlagIsNonInterleaved;
    integer.mBitsPerChannel = 16;
    // One 16-bit sample is 2 bytes, and in a non-interleaved format a frame covers a single
    // channel, so 2 is right even with two channels. The format is consistent in itself and is
    // refused for its sample type.
    integer.mBytesPerFrame = integer.mBytesPerPacket = 2;
    EXPECT_EQ(refused(integer), kAudioUnitErr_FormatNotSupported);
    AudioStreamBasicDescription noRate = good;
    noRate.mSampleRate = 0.0;
    EXPECT_EQ(refused(noRate), kAudioUnitErr_FormatNotSupported);
    AudioStreamBasicDescription nanRate = good;
    // NaN compares false with everything, so a test such as rate <= 0 would not catch it; it needs
    // a case apart from zero.
    nanRate.mSampleRate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refused(nanRate), kAudioUnitErr_FormatNotSupported);
    AudioStreamBasicDescription manyChannels = good;
    manyChannels.mChannelsPerFrame = 100000;
    EXPECT_EQ(refused(manyChannels), kAudioUnitErr_FormatNotSupported);
    // The contents are good but the size is one byte short, which has a status of its own,
    // distinct from an unsupported format.
    EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &good,
                                sizeof(good) - 1),
              kAudioUnitErr_InvalidPropertyValue);

    // Input and output disagree: initialize fails and leaves no kernel behind; zero channels
    // likewise.
    ASSERT_EQ(unit->SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                     MakeFloat32StreamFormat(kRate, 1)),
              noErr);
    // Setting the output to one channel was accepted by itself; the disagreement only counts when
    // the unit is initialized.
    EXPECT_EQ(unit->Initialize(), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(unit->SetStreamFormat(kRate, 0), noErr);
    EXPECT_EQ(unit->Initialize(), kAudioUnitErr_FormatNotSupported);

    // This has to put both sides back to two channels, as the initialize that follows would
    // otherwise fail again.
    ASSERT_EQ(unit->SetStreamFormat(kRate, 2), noErr);
    ASSERT_EQ(unit->Initialize(), noErr);
    auto random = RandomStream("RefusedFormatsLeaveTheUnitUsable");
    EXPECT_EQ(RenderNoiseBlock(*unit, 2, random), noErr);
}

// An input callback that always fails.
OSStatus FailingInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*) {
    // A status unlike the others this file expects, so that when it comes back from Render it can
    // only have started here.
    return -12345;
}

TEST(Lifecycle, RefusedRendersLeaveTheUnitUsable) {
    auto unit = OpenUnit(kRate, 2);
    ASSERT_EQ(unit->Initialize(), noErr);
    UInt32 maxFrames = 0;
    // The limit is read from the unit, not assumed, so the cases below fall exactly on either side
    // of it: maxFrames + 1 is refused and maxFrames is rendered.
    ASSERT_EQ(unit->GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, maxFrames),
              noErr);

    host::HostBufferList list(2);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    // Must come before any callback is set, since the status expected is the one for a unit
    // without input.
    EXPECT_EQ(unit->Render(&flags, &time, 0, kBlock, list.get()), kAudioUnitErr_NoConnection);
    ASSERT_EQ(unit->SetInputCallback(&FailingInput, nullptr), noErr);
    EXPECT_EQ(unit->Render(&flags, &time, 0, kBlock, list.get()), -12345)
        << "the input's failure comes back unchanged";
    ASSERT_EQ(unit->SetInputCallback(nullptr, nullptr), noErr);

    auto random = RandomStream("RefusedRendersLeaveTheUnitUsable");
    // The buffers hold one frame more than the limit, so the oversized request is refused for its
    // length and not for want of room. The same renderer then serves the largest permitted block.
    GuardedRenderer renderer(*unit, 2, maxFrames + 1, InputMode::Copy, OutputMode::Separate);
    EXPECT_EQ(renderer.Render(maxFrames + 1), kAudioUnitErr_TooManyFramesToProcess);
    // For this and the malformed calls below only failure is required; which status the unit picks
    // is left open.
    EXPECT_NE(renderer.Render(0), noErr);
    host::HostBufferList oneBuffer(1);
    EXPECT_NE(unit->Render(&flags, &time, 0, kBlock, oneBuffer.get()), noErr)
        << "a list with fewer buffers than channels";
    EXPECT_NE(unit->Render(&flags, nullptr, 0, kBlock, list.get()), noErr);
    EXPECT_NE(unit->Render(&flags, &time, 1, kBlock, list.get()), noErr) << "no output bus 1";

    for (std::uint32_t channel = 0; channel < 2; ++channel)
        FillNoise(random, renderer.Input(channel));
    // The largest legal block comes last, after all the refusals, on the same unit.
    EXPECT_EQ(renderer.Render(maxFrames), noErr);
    EXPECT_TRUE(renderer.GuardsIntact());
    EXPECT_EQ(renderer.MisreportedLengths(), 0u);
}

TEST(Lifecycle, ALargerMaximumSliceIsHonouredAfterReinitializing) {
    auto unit = OpenUnit(kRate, 1);
    constexpr UInt32 kLarger = 4096;
    // The limit is raised before Initialize, so the unit is initialized with the larger slice
    // already in force.
    ASSERT_EQ(unit->SetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, kLarger),
              noErr);
    ASSERT_EQ(unit->Initialize(), noErr);
    // The only test here that uses InputMode::Lend; the block fills the whole raised limit of 4096
    // frames.
    GuardedRenderer renderer(*unit, 1, kLarger, InputMode::Lend, OutputMode::Separate);
    auto random = RandomStream("ALargerMaximumSlice");
    FillNoise(random, renderer.Input(0));
    EXPECT_EQ(renderer.Render(kLarger), noErr);
    EXPECT_TRUE(renderer.GuardsIntact());
    EXPECT_EQ(renderer.MisreportedLengths(), 0u);
}

} // namespace
} // namespace corvane::validation
