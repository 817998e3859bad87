// Properties of the loaded unit that a host reads and writes besides formats and parameters:
// element counts and names, listeners, and bad addresses (the present preset is with the saved
// state, in tests/state).
#include "UnitRig.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

// Opens a unit, calls its property functions as a host would, and compares the returned status and
// value with what is expected. Each test declares its own OpenUnit, so a name, format or listener
// set in one does not carry over to the next. The listener test passes a vector of Notice as user
// data; Listen appends one record per call, and the test judges by the count and order of the
// records. ASSERT guards steps that later lines build on, since it ends the test at once, while
// EXPECT lets the remaining checks run.
struct Notice {
    AudioUnit unit;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
};

// The cast is unchecked: the user data registered with this procedure must point to a
// std::vector<Notice> that outlives the registration.
void Listen(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
            AudioUnitElement inElement) {
    static_cast<std::vector<Notice>*>(inRefCon)->push_back({inUnit, inID, inScope, inElement});
}

TEST(ElementCount, OneGlobalOneInputOneOutputNoGroup) {
    OpenUnit unit;
    for (auto [scope, count] : {std::pair{kAudioUnitScope_Global, 1u},
                                {kAudioUnitScope_Input, 1u},
                                {kAudioUnitScope_Output, 1u},
                                {kAudioUnitScope_Group, 0u}}) {
        // 99 matches none of the expected counts, so a getter that returned noErr without writing
        // would be caught, even for the group scope, where 0 is right.
        UInt32 elements = 99;
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ElementCount, scope, 0, elements),
                  noErr);
        EXPECT_EQ(elements, count) << scope;
    }
    UInt32 elements = 0;
    // The group scope exists with 0 elements and answers noErr; scope 4 is refused. An empty scope
    // and an unsupported one must stay distinct.
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ElementCount, 4u, 0, elements),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, UInt32{2}),
        kAudioUnitErr_PropertyNotWritable);
}

TEST(ElementName, AHostsNameIsKeptAndHandedBackRetained) {
    OpenUnit unit;
    CFStringRef name = CFStringCreateWithCString(nullptr, "Left in", kCFStringEncodingUTF8);
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, name),
              noErr);
    CFRelease(name); // the unit holds its own reference
    CFStringRef read = nullptr;
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, read),
              noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(read, kCFStringEncodingUTF8), "Left in");
    // The getter hands over a reference of its own, which this release balances. Were the string
    // returned unretained, this would drop the reference the unit still counts on.
    CFRelease(read);

    CFStringRef unnamed = nullptr;
    // Output element 0 exists but was never named, hence "not in use" and not "invalid element".
    // No string comes back, so there is nothing to release.
    EXPECT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, unnamed),
        kAudioUnitErr_PropertyNotInUse);
    // Anything but a string is refused.
    CFArrayRef notAString = CFArrayCreate(nullptr, nullptr, 0, nullptr);
    // An empty array is a valid object and its reference is as large as a string's, so a size
    // check alone would let it in; the unit has to look at the object's type.
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, notAString),
        kAudioUnitErr_InvalidPropertyValue);
    CFRelease(notAString);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 5, CFSTR("x")),
        kAudioUnitErr_InvalidElement);
}

TEST(PropertyListeners, HearChangesWithTheInstanceHandleUntilRemoved) {
    OpenUnit unit;
    // Two vectors let the same procedure be registered twice, told apart only by user data.
    std::vector<Notice> notices, other;
    ASSERT_EQ(unit.AddPropertyListener(kAudioUnitProperty_StreamFormat, &Listen, &notices), noErr);
    ASSERT_EQ(unit.AddPropertyListener(kAudioUnitProperty_StreamFormat, &Listen, &other), noErr);
    ASSERT_EQ(unit.SetStreamFormat(48000.0, 1), noErr);
    // One format call yields two notices, input scope first and then output. The count is asserted
    // because the lines below index into the vector.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].unit, unit.Handle());
    EXPECT_EQ(std::tie(notices[0].id, notices[0].scope, notices[0].element),
              std::tuple(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0u));
    EXPECT_EQ(notices[1].scope, kAudioUnitScope_Output);

    // Removal by procedure and user data takes off one registration and leaves the one for other
    // in place.
    ASSERT_EQ(
        unit.RemovePropertyListenerWithUserData(kAudioUnitProperty_StreamFormat, &Listen, &notices),
        noErr);
    ASSERT_EQ(unit.SetStreamFormat(96000.0, 1), noErr);
    EXPECT_EQ(notices.size(), 2u);
    // Two notices from 48000 and two from 96000 make 4, while notices stopped at its first 2.
    EXPECT_EQ(other.size(), 4u);
    // Without user data the procedure alone is matched, so the registration for other goes too.
    ASSERT_EQ(unit.RemovePropertyListener(kAudioUnitProperty_StreamFormat, &Listen), noErr);
    ASSERT_EQ(unit.SetStreamFormat(44100.0, 1), noErr);
    EXPECT_EQ(other.size(), 4u);
    EXPECT_EQ(unit.AddPropertyListener(kAudioUnitProperty_StreamFormat, nullptr, nullptr),
              kAudio_ParamError);
}

TEST(Properties, UnknownOnesAndBadAddressesGetAStatus) {
    OpenUnit unit;
    UInt32 size = 0;
    Boolean writable = false;
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
    };
    // The cases go wrong in one part of the address at a time: the property, the scope, then the
    // element. The size query and the read must agree on the status.
    for (const Case& c :
         {Case{9999, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
          Case{kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0,
               kAudioUnitErr_InvalidProperty},
          Case{kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0,
               kAudioUnitErr_InvalidProperty},
          Case{kAudioUnitProperty_Latency, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope},
          Case{kAudioUnitProperty_BypassEffect, kAudioUnitScope_Output, 0,
               kAudioUnitErr_InvalidScope},
          Case{kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 3,
               kAudioUnitErr_InvalidElement},
          Case{kAudioUnitProperty_ParameterList, 17, 0, kAudioUnitErr_InvalidScope},
          Case{kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
               kAudioUnitErr_InvalidScope}}) {
        EXPECT_EQ(unit.GetPropertyInfo(c.id, c.scope, c.element, &size, &writable), c.status)
            << c.id;
        std::byte room[64] = {};
        // Set anew for each case, because GetProperty takes the size by pointer and may change it.
        UInt32 roomSize = sizeof(room);
        EXPECT_EQ(unit.GetProperty(c.id, c.scope, c.element, room, &roomSize), c.status) << c.id;
    }
    // Either out pointer of GetPropertyInfo may be null.
    EXPECT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, nullptr,
                                   nullptr),
              noErr);
    // Too little room for a fixed-size value.
    UInt32 frames = 0;
    // 2 bytes cannot hold the 4-byte frame count; the read is refused, not cut short.
    UInt32 tooSmall = 2;
    EXPECT_EQ(unit.GetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                               &frames, &tooSmall),
              kAudio_ParamError);
    const UInt16 shortCallback = 0;
    // A write of the wrong size reports an invalid value, unlike the short read above, which
    // reports a parameter error.
    EXPECT_EQ(unit.SetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                               &shortCallback, sizeof(shortCallback)),
              kAudioUnitErr_InvalidPropertyValue);
}

// The Rendering fixture in RenderTests.cpp relies on this default: it renders 1156 frames and
// expects 1157 to be refused.
TEST(Properties, MaximumFramesPerSliceDefaultsTo1156) {
    OpenUnit unit;
    UInt32 frames = 0;
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, frames),
              noErr);
    EXPECT_EQ(frames, 1156u);
}

// The in-place render test leaves this property unset on its first unit, so it depends on this
// default.
TEST(Properties, InPlaceProcessingIsOnForANewUnit) {
    OpenUnit unit;
    UInt32 inPlace = 0;
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0,
                                    inPlace),
              noErr);
    EXPECT_EQ(inPlace, 1u);
}

} // namespace
