// Opening, initializing and uninitializing the loaded unit: channel rules, kernels made fresh,
// stream formats, the operations the record hands out.
#include "UnitRig.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <thread>

namespace {

using corvane::host::HostBufferList;

// Takes the loaded unit through its life as a host would: set stream formats, initialize, render,
// uninitialize, with the status or the samples checked after each step. Tests that need a unit
// open their own, so none depends on what another left behind. The rendering tests follow one
// path: a TestInput holds the source channels and is tied to the unit by Attach or Prepare,
// RenderAt asks for a block at a given sample time, and Channel reads the result out of a
// HostBufferList. The remaining tests check format properties, selector lookup and module loading
// without rendering.
struct ChannelRule {
    UInt32 inputChannels;
    UInt32 outputChannels;
    OSStatus initialized;
};

// Names the case in test listings.
void PrintTo(const ChannelRule& inRule, std::ostream* ioStream) {
    *ioStream << inRule.inputChannels << "in" << inRule.outputChannels << "out";
}

// Empty fixture: it gives the TEST_P body a suite name to which the table of rules further down is
// bound.
class ChannelRules : public testing::TestWithParam<ChannelRule> {};

// Both formats are accepted even when their channel counts disagree; the pair is judged only at
// Initialize. For {2, 1} both property calls return noErr, Initialize returns
// kAudioUnitErr_FormatNotSupported and the render after it kAudioUnitErr_Uninitialized.
TEST_P(ChannelRules, InitializeNeedsEqualNonZeroChannelCounts) {
    const ChannelRule rule = GetParam();
    OpenUnit unit;
    TestInput input;
    // The same 256 frames of noise are copied into every input channel, as many as the render
    // below asks for. For {0, 0} the list is simply empty.
    input.channels.assign(rule.inputChannels, Noise(256, 1));
    input.Attach(unit);
    const auto inFormat = MakeFloat32StreamFormat(44100.0, rule.inputChannels);
    const auto outFormat = MakeFloat32StreamFormat(44100.0, rule.outputChannels);
    // Asserted rather than expected: if a format were refused, the unit would keep its opening two
    // channels and Initialize would be judged on the wrong layout.
    ASSERT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, inFormat),
        noErr);
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                    outFormat),
              noErr);
    EXPECT_EQ(unit.Initialize(), rule.initialized);

    // A unit that failed to initialize has no kernels and refuses to render.
    HostBufferList output(std::max(rule.outputChannels, 1u));
    // The list has at least one buffer even for {0, 0}, so the render call has a real list to pass
    // and its refusal comes down to the unit's state.
    output.Allocate(256);
    const OSStatus rendered = RenderAt(unit, 256, 0, output);
    if (rule.initialized == noErr) {
        EXPECT_EQ(rendered, noErr);
        // Every channel ran through a kernel: the bank's output differs from its input.
        for (UInt32 c = 0; c < rule.outputChannels; ++c)
            EXPECT_NE(Channel(output, c, 256), input.channels[c]);
    } else {
        EXPECT_EQ(rendered, kAudioUnitErr_Uninitialized);
    }
}

// Three equal counts pass. The failing pairs are too few outputs, too few inputs, and zero on both
// sides, which shows that equal counts alone are not enough.
INSTANTIATE_TEST_SUITE_P(Counts, ChannelRules,
                         testing::Values(ChannelRule{1, 1, noErr}, ChannelRule{2, 2, noErr},
                                         ChannelRule{5, 5, noErr},
                                         ChannelRule{2, 1, kAudioUnitErr_FormatNotSupported},
                                         ChannelRule{1, 2, kAudioUnitErr_FormatNotSupported},
                                         ChannelRule{0, 0, kAudioUnitErr_FormatNotSupported}),
                         [](const testing::TestParamInfo<ChannelRule>& inInfo) {
                             // PrintToString goes through PrintTo above, so {2, 1} is listed as
                             // 2in1out. GoogleTest needs each name to be unique and made of
                             // letters, digits and underscores.
                             return testing::PrintToString(inInfo.param);
                         });

// A repeated Initialize must succeed and keep the filter state. The unit that is not initialized
// again supplies the reference: both take an impulse block and then silence, so the second block
// holds only what the kernels still carry. Rebuilt kernels would give silence in one unit while
// the other still rang.
TEST(Initialize, InitializingAnInitializedUnitChangesNothing) {
    // Two units render the same two blocks; one is initialized again between them.
    OpenUnit plain, again;
    TestInput input;
    input.channels.assign(2, Impulse(512));
    Prepare(plain, input, 2);
    Prepare(again, input, 2);
    HostBufferList a(2), b(2);
    a.Allocate(512);
    b.Allocate(512);
    ASSERT_EQ(RenderAt(plain, 512, 0, a), noErr);
    ASSERT_EQ(RenderAt(again, 512, 0, b), noErr);
    ASSERT_EQ(again.Initialize(), noErr);
    // Both units draw on this one TestInput, so a single assignment silences both. The next
    // renders start at sample time 512, where the first block of 512 frames ended.
    input.channels.assign(2, std::vector<float>(512));
    ASSERT_EQ(RenderAt(plain, 512, 512, a), noErr);
    ASSERT_EQ(RenderAt(again, 512, 512, b), noErr);
    // Compared sample for sample without a tolerance, since equal state and equal input must give
    // equal output. The check after it keeps two silent blocks from passing as a match.
    EXPECT_EQ(Channel(a, 0, 512), Channel(b, 0, 512));
    // The impulse still rings in the bank.
    EXPECT_NE(Channel(a, 0, 512), std::vector<float>(512));
}

// Counterpart to the test above: Uninitialize followed by Initialize must drop the state that a
// repeated Initialize keeps. The first render puts an impulse into the kernels, so anything left
// over would show as non-zero samples in the last block.
TEST(Initialize, ReinitializingAfterUninitializeStartsWithFreshKernels) {
    OpenUnit unit;
    TestInput input;
    input.channels.assign(1, Impulse(512));
    Prepare(unit, input, 1);
    HostBufferList output(1);
    output.Allocate(512);
    ASSERT_EQ(RenderAt(unit, 512, 0, output), noErr);

    ASSERT_EQ(unit.Uninitialize(), noErr);
    // This render is refused and produces no block, so the one after Initialize uses sample time
    // 512 again.
    EXPECT_EQ(RenderAt(unit, 512, 512, output), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(unit.Initialize(), noErr);
    // Silence into new kernels gives silence: nothing rings on from before.
    input.channels.assign(1, std::vector<float>(512));
    ASSERT_EQ(RenderAt(unit, 512, 512, output), noErr);
    // Exact zeros are required, so even a very faint tail fails the test.
    EXPECT_EQ(Channel(output, 0, 512), std::vector<float>(512));
}

// Reset and Uninitialize concern the rendering state, not the settings. The value 440 differs from
// this parameter's default of 200, so a fall back to the default at either step would be noticed.
TEST(Initialize, ParameterValuesSurviveUninitializeAndReset) {
    OpenUnit unit;
    TestInput input;
    input.channels.assign(2, Noise(64, 2));
    Prepare(unit, input, 2);
    ASSERT_EQ(unit.SetParameter(0, kAudioUnitScope_Global, 0, 440.0f), noErr);
    ASSERT_EQ(unit.Reset(), noErr);
    ASSERT_EQ(unit.Uninitialize(), noErr);
    ASSERT_EQ(unit.Initialize(), noErr);
    AudioUnitParameterValue value = 0;
    ASSERT_EQ(unit.GetParameter(0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 440.0f);
}

// The whole record is compared byte by byte, including its reserved field. That works because the
// structure has no padding: one Float64 and eight UInt32 fill its 40 bytes.
TEST(StreamFormat, ANewUnitHasTwoFloatChannelsAt44100OnBothBuses) {
    OpenUnit unit;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioStreamBasicDescription format{};
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_StreamFormat, scope, 0, format), noErr);
        const auto expected = MakeFloat32StreamFormat(44100.0, 2);
        EXPECT_EQ(std::memcmp(&format, &expected, sizeof(format)), 0) << scope;
    }
}

// On an initialized unit the answer depends on the value: the format already in force is accepted,
// 48000 Hz is refused. The same 48000 Hz record is accepted after Uninitialize, which shows that
// the unit's state and not the format caused the refusal.
TEST(StreamFormat, CannotChangeWhileInitializedButTheSameFormatIsAccepted) {
    OpenUnit unit;
    TestInput input;
    input.channels.assign(2, Noise(64, 3));
    Prepare(unit, input, 2);
    const auto same = MakeFloat32StreamFormat(44100.0, 2);
    const auto other = MakeFloat32StreamFormat(48000.0, 2);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, same),
        noErr);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, other),
        kAudioUnitErr_PropertyNotWritable);
    ASSERT_EQ(unit.Uninitialize(), noErr);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, other),
        noErr);
}

// Starts from a valid format and replaces the fields under test. The byte count covers one
// buffer's frame: 4 for separate float channels, but 2 * 4 = 8 for interleaved stereo. Packet and
// frame get the same size, as fits one frame per packet.
AudioStreamBasicDescription With(Float64 inRate, UInt32 inChannels, UInt32 inFlags, UInt32 inBits,
                                 UInt32 inBytesPerFrame) {
    auto format = MakeFloat32StreamFormat(inRate, inChannels);
    format.mFormatFlags = inFlags;
    format.mBitsPerChannel = inBits;
    format.mBytesPerFrame = format.mBytesPerPacket = inBytesPerFrame;
    return format;
}

TEST(StreamFormat, OnlyFiniteRateFloat32LayoutsAreAccepted) {
    // Native packed float with one buffer per channel. Rows built on it vary only the sample width
    // or the byte order.
    constexpr UInt32 kFloat = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    constexpr UInt32 kInt16 = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                              kAudioFormatFlagIsNonInterleaved;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One row: the text identifies it in a failure message, and the status also decides which
    // format the unit must hold afterwards.
    struct Case {
        const char* what;
        AudioStreamBasicDescription format;
        OSStatus status;
    };
    // These two records alter a field for which With has no argument, so they are changed by hand.
    auto notLinearPcm = MakeFloat32StreamFormat(44100.0, 2);
    notLinearPcm.mFormatID = 0x61616320; // 'aac '
    auto twoFramesPerPacket = MakeFloat32StreamFormat(44100.0, 2);
    twoFramesPerPacket.mFramesPerPacket = 2;
    // Some rows mark a border. 64 channels pass and 65 do not. Interleaved mono passes where
    // interleaved stereo fails, since a single channel is laid out the same either way. Zero
    // channels can be set here and are turned down only at Initialize, as the {0, 0} rule above
    // shows.
    const Case cases[] = {
        {"16-bit integer", With(44100.0, 2, kInt16, 16, 2), kAudioUnitErr_FormatNotSupported},
        {"64-bit float", With(44100.0, 2, kFloat, 64, 8), kAudioUnitErr_FormatNotSupported},
        {"big-endian float", With(44100.0, 2, kFloat | kAudioFormatFlagIsBigEndian, 32, 4),
         kAudioUnitErr_FormatNotSupported},
        {"interleaved stereo", With(44100.0, 2, kAudioFormatFlagsNativeFloatPacked, 32, 8),
         kAudioUnitErr_FormatNotSupported},
        {"not packed",
         With(44100.0, 2, kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved, 32, 4),
         kAudioUnitErr_FormatNotSupported},
        {"not linear PCM", notLinearPcm, kAudioUnitErr_FormatNotSupported},
        {"two frames per packet", twoFramesPerPacket, kAudioUnitErr_FormatNotSupported},
        {"zero rate", MakeFloat32StreamFormat(0.0, 2), kAudioUnitErr_FormatNotSupported},
        {"negative rate", MakeFloat32StreamFormat(-44100.0, 2), kAudioUnitErr_FormatNotSupported},
        {"infinite rate", MakeFloat32StreamFormat(inf, 2), kAudioUnitErr_FormatNotSupported},
        {"NaN rate", MakeFloat32StreamFormat(nan, 2), kAudioUnitErr_FormatNotSupported},
        {"65 channels", MakeFloat32StreamFormat(44100.0, 65), kAudioUnitErr_FormatNotSupported},
        {"interleaved mono", With(48000.0, 1, kAudioFormatFlagsNativeFloatPacked, 32, 4), noErr},
        {"64 channels at 8 kHz", MakeFloat32StreamFormat(8000.0, 64), noErr},
        {"zero channels", MakeFloat32StreamFormat(96000.0, 0), noErr},
    };
    for (const Case& c : cases) {
        // A new unit for each row, so that every row starts from the opening format and a refusal
        // can be checked against it.
        OpenUnit unit;
        EXPECT_EQ(unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                        c.format),
                  c.status)
            << c.what;
        AudioStreamBasicDescription now{};
        ASSERT_EQ(
            unit.GetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, now),
            noErr);
        // A refused format must leave the opening one in place. An accepted one must come back as
        // it was set: interleaved mono keeps its flags and is not rewritten as non-interleaved.
        const auto expected = c.status == noErr ? c.format : MakeFloat32StreamFormat(44100.0, 2);
        EXPECT_EQ(std::memcmp(&now, &expected, sizeof(now)), 0) << c.what;
    }
}

// Each call has one thing wrong with it, and the status tells which: the size, the scope, the
// element or a pointer.
TEST(StreamFormat, BadAddressesAndShortValuesAreRefused) {
    OpenUnit unit;
    const auto format = MakeFloat32StreamFormat(44100.0, 1);
    EXPECT_EQ(unit.SetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                               sizeof(format) - 1),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, format),
        kAudioUnitErr_InvalidScope);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, format),
        kAudioUnitErr_InvalidElement);
    EXPECT_EQ(unit.SetPropertyValue(kAudioUnitProperty_StreamFormat, 9, 0, format),
              kAudioUnitErr_InvalidScope);
    // 40 is the full size of the record, so the null pointer is the only reason to refuse.
    EXPECT_EQ(
        unit.SetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, nullptr, 40),
        kAudio_ParamError);
    // Reading into too little room is refused without writing.
    AudioStreamBasicDescription into{};
    UInt32 size = sizeof(into) - 4;
    EXPECT_EQ(
        unit.GetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &into, &size),
        kAudio_ParamError);
    // The sample rate is the first field, so even a copy cut to 36 bytes would have changed it
    // from 0 to 44100.
    EXPECT_EQ(into.mSampleRate, 0.0);
    EXPECT_EQ(
        unit.GetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &into, nullptr),
        kAudio_ParamError);
}

// The loop runs past both ends of the set and over its gaps at 8, 12 and 13, so it catches an
// extra selector as well as a missing one. A selector from -5 to 40 that the unit newly answers
// has to be entered here too.
TEST(Lookup, AnswersExactlyTheSelectorsOfThePlugInInterface) {
    OpenUnit unit;
    const std::set<SInt16> answered{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18};
    for (SInt16 selector = -5; selector <= 40; ++selector) {
        EXPECT_EQ(unit.Lookup(selector) != nullptr, answered.count(selector) == 1) << selector;
    }
}

TEST(Lookup, OperationsCalledWithoutARecordAreRefused) {
    OpenUnit unit;
    // Lookup returns a general function pointer. The type it is cast to must belong to the
    // selector asked for, because a call through a mismatched function type is undefined.
    const auto initialize =
        reinterpret_cast<AudioUnitInitializeProc>(unit.Lookup(kAudioUnitInitializeSelect));
    const auto render = reinterpret_cast<AudioUnitRenderProc>(unit.Lookup(kAudioUnitRenderSelect));
    // The unit serves only to obtain the pointers; the calls themselves get no instance. The
    // status must come back before anything is read through the null record.
    EXPECT_EQ(initialize(nullptr), kAudio_ParamError);
    EXPECT_EQ(render(nullptr, nullptr, nullptr, 0, 64, nullptr), kAudio_ParamError);
}

// Four threads open ten units each, 40 in all. An open counts only if parameter 3 already reads
// its default of 36, so an instance that came out incomplete is missing from the total.
TEST(Open, ConcurrentOpensAllSucceed) {
    // Construction is serialised by the open lock; every instance comes out whole.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&good] {
            for (int i = 0; i < 10; ++i) {
                OpenUnit unit;
                AudioUnitParameterValue value = 0;
                if (unit.GetParameter(3, kAudioUnitScope_Global, 0, &value) == noErr &&
                    value == 36.0f)
                    ++good;
            }
        });
    }
    // The threads hold a reference to the counter, so all of them must have ended before it is
    // read and before it goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 40);
}

// Two failures at different stages: first there is no file at the path, then the real module is
// named but the factory name is one it does not offer. Both must reach the caller as HostError
// from the constructor.
TEST(Open, AModuleThatIsNotThereIsReportedNotCrashed) {
    EXPECT_THROW(corvane::host::PlugInModule("/nonexistent/Corvane.so", "CorvaneFactory"),
                 corvane::host::HostError);
    EXPECT_THROW(corvane::host::PlugInModule(CORVANE_MODULE_PATH, "CorvaneEntry"),
                 corvane::host::HostError);
}

} // namespace
