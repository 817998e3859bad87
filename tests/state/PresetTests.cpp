// The present preset, the factory presets the unit does not have, and the component description
// of the running instance.
#include "StateRig.h"

#include <cstring>

namespace corvane_state_test {
namespace {

TEST(Preset, ANewInstanceHoldsUntitledNumberMinusOne) {
    StateUnit unit;
    EXPECT_EQ(unit.PresetNumber(), -1);
    EXPECT_EQ(unit.PresetName(), "Untitled");
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(AUPreset));
    // On a 64-bit platform the 4-byte number is followed by 4 bytes of padding, then the 8-byte
    // name reference.
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(writable);
}

TEST(Preset, AUserPresetBecomesPresentWithANoticeEachTimeItIsSet) {
    StateUnit unit;
    const CFOwned<CFStringRef> name = String("Shimmer");
    // The second pass writes the very same preset. The unit must not compare it with the present
    // one and skip the notice.
    for (int time = 0; time < 2; ++time) {
        ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                        AUPreset{-12, name.get()}),
                  noErr);
    }
    EXPECT_EQ(unit.PresetNumber(), -12);
    EXPECT_EQ(unit.PresetName(), "Shimmer");
    EXPECT_EQ(unit.notices, (std::vector<Notice>{kPresentPresetNotice, kPresentPresetNotice}));
}

TEST(Preset, TheUnitRetainsThePresentNameReleasesThePreviousAndAddsOneForAReader) {
    StateUnit unit;
    const CFOwned<CFStringRef> first = String("First");
    const CFOwned<CFStringRef> second = String("Second");
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                    AUPreset{-1, first.get()}),
              noErr);
    // One reference is the test's own, the other is the unit's. Without the second, the name would
    // die with the caller's reference.
    EXPECT_EQ(CFGetRetainCount(first.get()), 2);
    AUPreset read{0, nullptr};
    ASSERT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, read),
        noErr);
    // The reader gets the very object that was set, not a copy, which is why its retain count can
    // be followed here.
    EXPECT_EQ(read.presetName, first.get());
    EXPECT_EQ(CFGetRetainCount(first.get()), 3);
    // A read hands its reference to the caller, who has to release it. Without this line the count
    // after the next write would be 2 instead of 1.
    CFRelease(read.presetName);
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                    AUPreset{-2, second.get()}),
              noErr);
    // Only the test's reference is left, so the unit let go of the old name when it took the new
    // one.
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
    EXPECT_EQ(CFGetRetainCount(second.get()), 2);
}

TEST_F(RestoreTest, APresentPresetWriteThatBreaksARuleIsRefusedAndChangesNothing) {
    const CFOwned<CFStringRef> name = String("Refused");
    // Passed below as if it were a string. The reference looks like any other, and only the
    // object's type ID gives it away.
    const CFOwned<CFNumberRef> notAString = Int32Number(3);
    // The size is kept apart from the preset so that a case can announce a length other than the
    // 16 bytes of the structure.
    struct Case {
        const char* what;
        AudioUnitScope scope;
        AUPreset preset;
        UInt32 size;
        OSStatus status;
    };
    // Each row breaks one rule, except the last, which also has no name. Preset 5 without a name
    // answers InvalidProperty where preset -1 without a name answers InvalidPropertyValue, so a
    // number of zero or more is turned down before the name is examined.
    const Case cases[] = {
        {"15 bytes",
         kAudioUnitScope_Global,
         {-1, name.get()},
         15,
         kAudioUnitErr_InvalidPropertyValue},
        {"17 bytes",
         kAudioUnitScope_Global,
         {-1, name.get()},
         17,
         kAudioUnitErr_InvalidPropertyValue},
        {"the input scope",
         kAudioUnitScope_Input,
         {-1, name.get()},
         16,
         kAudioUnitErr_InvalidScope},
        {"no name", kAudioUnitScope_Global, {-1, nullptr}, 16, kAudioUnitErr_InvalidPropertyValue},
        {"a name that is a number",
         kAudioUnitScope_Global,
         {-1, reinterpret_cast<CFStringRef>(notAString.get())},
         16,
         kAudioUnitErr_InvalidPropertyValue},
        {"factory preset 0",
         kAudioUnitScope_Global,
         {0, name.get()},
         16,
         kAudioUnitErr_InvalidProperty},
        {"factory preset 5",
         kAudioUnitScope_Global,
         {5, nullptr},
         16,
         kAudioUnitErr_InvalidProperty},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        // Room for the 17-byte case: the preset followed by zeros.
        std::uint8_t bytes[sizeof(AUPreset) + 1] = {};
        // Copies the bare bytes of the structure, reference included, without retaining the name.
        // The locals above own the names for the whole loop.
        std::memcpy(bytes, &refused.preset, sizeof(AUPreset));
        EXPECT_EQ(unit.SetProperty(kAudioUnitProperty_PresentPreset, refused.scope, 0, bytes,
                                   refused.size),
                  refused.status);
        // The unit is not reset between cases, so a change let through by one case would also fail
        // the ones after it.
        EXPECT_EQ(Snapshot(unit), before);
        EXPECT_TRUE(unit.notices.empty());
    }
}

TEST(Preset, TheUnitHasNoFactoryPresets) {
    StateUnit unit;
    UInt32 size = 0;
    EXPECT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                   &size, nullptr),
              kAudioUnitErr_InvalidProperty);
    CFArrayRef presets = nullptr;
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                    presets),
              kAudioUnitErr_InvalidProperty);
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(presets, nullptr);
}

TEST(Preset, TheComponentDescriptionIsTheOneTheInstanceWasOpenedUnder) {
    // The second description has another subtype and manufacturer, so a unit that reported a
    // built-in constant instead of its own instance's codes would fail on it.
    for (const AudioComponentDescription& description :
         {kCorvaneComponentDescription,
          AudioComponentDescription{FourCharCode("aufx"), FourCharCode("Tst1"),
                                    FourCharCode("Demo"), 0, 0}}) {
        StateUnit unit(description);
        // Zeroed first, so a read that succeeds without filling the structure cannot match by
        // accident.
        AudioComponentDescription reported{};
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ComponentDescription,
                                        kAudioUnitScope_Global, 0, reported),
                  noErr);
        EXPECT_EQ(reported.componentType, description.componentType);
        EXPECT_EQ(reported.componentSubType, description.componentSubType);
        EXPECT_EQ(reported.componentManufacturer, description.componentManufacturer);
        // Even writing back the description the unit already has is refused, since the property is
        // read-only whatever the value.
        EXPECT_EQ(unit.SetPropertyValue(kAudioUnitProperty_ComponentDescription,
                                        kAudioUnitScope_Global, 0, description),
                  kAudioUnitErr_PropertyNotWritable);
    }
}

TEST(Preset, AStateIsRestoredOnlyByAnInstanceOfTheSameSubtypeAndManufacturer) {
    StateUnit source;
    source.SetValues(kRestoredValues);
    const CFOwned<CFDictionaryRef> state = source.Save();
    // Type and manufacturer match those of the source, so the refusal rests on the subtype alone.
    StateUnit other(
        AudioComponentDescription{kCorvaneComponentDescription.componentType, FourCharCode("Tst1"),
                                  kCorvaneComponentDescription.componentManufacturer, 0, 0});
    EXPECT_EQ(other.Restore(state.get()), kAudioUnitErr_InvalidPropertyValue);
    // The other unit was never given values, so the defaults it started with must still be there.
    EXPECT_EQ(other.Bits(), BitsOf(kDefaultValues));
}

} // namespace
} // namespace corvane_state_test
