// The eight parameters as a host reads them from the loaded unit: values, info records, menus.
#include "CaseNames.h"
#include "UnitRig.h"

#include <bit>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Checks what a host learns by asking the unit about its parameters: info records, the identifier
// list, menu texts and current values, and the status for addresses that hold nothing. kExpected
// is the reference for the info records, and the ParameterInfo test runs once for each of its rows
// on a new unit; the other tests state their expected values in place. Menu arrays arrive with a
// reference that the test must release. The last test reads the same facts through the host
// library instead of property by property.
constexpr UInt32 kReadWrite = 0xC0000000;
// Each constant contains the one before it: this adds 0x08000000 to kReadWrite, and the next adds
// 0x00800000 to this. kReadWrite on its own is what a refused info request leaves in the flags.
constexpr UInt32 kNamed = 0xC8000000;
constexpr UInt32 kNamedHighResolution = 0xC8800000;

// CFStringGetCStringPtr may return null when the string has no directly readable bytes in this
// encoding. That becomes an empty text, which fails a comparison, while building a std::string
// from null would be undefined.
std::string Text(CFStringRef inString) {
    const char* text = CFStringGetCStringPtr(inString, kCFStringEncodingUTF8);
    return text ? text : "";
}

// Rows are filled by position, so the order of these fields is the order of the values in the
// table.
struct ExpectedParameter {
    AudioUnitParameterID id;
    const char* name;
    AudioUnitParameterUnit unit;
    float minValue, maxValue, defaultValue;
    UInt32 flags;
};

// The published table: names, units, ranges, defaults and flags.
const ExpectedParameter kExpected[] = {
    {0, "Fundamental frequency", kAudioUnitParameterUnit_Hertz, 10, 20000, 200,
     kNamedHighResolution},
    {1, "Interpolation time", kAudioUnitParameterUnit_Seconds, 0, 60, 5, kNamedHighResolution},
    {2, "Scale", kAudioUnitParameterUnit_Indexed, 0, 12, 5, kNamed},
    {3, "Number of filters", kAudioUnitParameterUnit_Indexed, 1, 120, 36, kNamed},
    {4, "Bandwidth", kAudioUnitParameterUnit_Cents, 0.01f, 100, 10, kNamed},
    {5, "Filter type", kAudioUnitParameterUnit_Indexed, 0, 5, 1, kNamed},
    {6, "Wet/dry mix", kAudioUnitParameterUnit_Percent, 0, 100, 100, kNamed},
    {7, "Gain", kAudioUnitParameterUnit_Decibels, -30, 30, 0, kNamed},
};

// Names the case in test output.
void PrintTo(const ExpectedParameter& inParameter, std::ostream* ioStream) {
    *ioStream << inParameter.id << " (" << inParameter.name << ")";
}

// Carries one table row into the test body and adds no set-up of its own.
class ParameterInfo : public testing::TestWithParam<ExpectedParameter> {};

TEST_P(ParameterInfo, DescribesTheParameterAsPublished) {
    const ExpectedParameter& expected = GetParam();
    OpenUnit unit;
    AudioUnitParameterInfo info;
    // Filling the record with a pattern and keeping a copy makes it possible to tell a field the
    // unit left alone from one it set to zero.
    std::memset(&info, 0xAB, sizeof(info));
    const AudioUnitParameterInfo before = info;
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                    expected.id, info),
              noErr);
    EXPECT_EQ(info.flags, expected.flags);
    // The record carries the name twice, as a CFString and as a character array, and both must
    // agree with the table.
    EXPECT_EQ(Text(info.cfNameString), expected.name);
    EXPECT_STREQ(info.name, expected.name);
    EXPECT_EQ(info.unit, expected.unit);
    EXPECT_EQ(info.minValue, expected.minValue);
    EXPECT_EQ(info.maxValue, expected.maxValue);
    EXPECT_EQ(info.defaultValue, expected.defaultValue);
    // The unit-name and clump fields are not written.
    EXPECT_EQ(std::memcmp(&info.unitName, &before.unitName, sizeof(info.unitName)), 0);
    EXPECT_EQ(info.clumpID, before.clumpID);

    // A new instance holds the default as its current value.
    AudioUnitParameterValue value = -1.0f;
    // No default in the table is -1, so the starting value cannot pass for an answer.
    EXPECT_EQ(unit.GetParameter(expected.id, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, expected.defaultValue);
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, ParameterInfo, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<ExpectedParameter>& inInfo) {
                             // Names such as "Wet/dry mix" hold characters that GoogleTest does
                             // not allow in a test name, so they are converted first.
                             return case_names::FromText(inInfo.param.name);
                         });

// 0.01 has no exact float. The nearest one is about 0.00999999978, with the bits 0x3C23D70A, and
// comparing bits rules out a neighbouring value that would print the same.
TEST(ParameterInfoRecord, BandwidthMinimumIsTheFloatNearestOneHundredth) {
    OpenUnit unit;
    AudioUnitParameterInfo info{};
    ASSERT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 4u, info),
        noErr);
    EXPECT_EQ(std::bit_cast<UInt32>(info.minValue), 0x3C23D70Au);
}

// A refused request still writes to the record. The expected copy is the fill pattern with only
// the flags replaced, so comparing whole records catches a write to any other byte.
TEST(ParameterInfoRecord, RefusalsWriteOnlyTheFlagsWord) {
    struct Case {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    };
    // Identifier 8 is one past the last, while 0 and 3 exist only in the global scope. Even scope
    // 7 is answered with kAudioUnitErr_InvalidParameter here, whereas GetParameter reports scope 4
    // as an invalid scope.
    for (const Case& refused : {Case{kAudioUnitScope_Global, 8}, Case{kAudioUnitScope_Input, 0},
                                Case{kAudioUnitScope_Output, 3}, Case{7, 0}}) {
        OpenUnit unit;
        AudioUnitParameterInfo info;
        std::memset(&info, 0xAB, sizeof(info));
        AudioUnitParameterInfo expected = info;
        expected.flags = kReadWrite;
        EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterInfo, refused.scope, refused.id,
                                        info),
                  kAudioUnitErr_InvalidParameter)
            << refused.scope << "/" << refused.id;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0)
            << refused.scope << "/" << refused.id;
    }
}

TEST(ParameterList, ListsTheEightIdentifiersInOrder) {
    OpenUnit unit;
    UInt32 size = 0;
    // A null buffer asks for the size alone, 8 * 4 = 32 bytes. The same variable then goes back in
    // as the room available for the second call.
    ASSERT_EQ(unit.GetProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, nullptr,
                               &size),
              noErr);
    ASSERT_EQ(size, 8 * sizeof(AudioUnitParameterID));
    AudioUnitParameterID ids[8] = {};
    ASSERT_EQ(
        unit.GetProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
        noErr);
    for (UInt32 i = 0; i < 8; ++i)
        EXPECT_EQ(ids[i], i);

    // The buses hold no parameters.
    ASSERT_EQ(unit.GetProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, nullptr,
                               &size),
              noErr);
    // The variable still held the earlier size, so the zero must have been written by this call.
    EXPECT_EQ(size, 0u);
}

// In both menus the parameter's minimum is 0, so an entry's position is also the value that
// selects it: 5 in the second menu is "Goertzel".
struct ExpectedMenu {
    AudioUnitParameterID id;
    std::vector<std::string> entries;
};

// The entry counts must fit the ranges in kExpected: 13 entries for 0 to 12 and 6 for 0 to 5.
TEST(ValueStrings, TheTwoMenusListTheirEntriesInOrder) {
    const ExpectedMenu menus[] = {
        {2,
         {"Octaves", "Fifths", "Major triad", "Minor triad", "Major scale", "Dorian scale",
          "Lydian scale", "Mixolydian scale", "Aeolian scale", "Whole-tone scale",
          "Octatonic scale", "Hexatonic scale", "Acoustic scale"}},
        {5,
         {"Comb", "Second-order bandpass", "Butterworth", "Biquad", "Constant gain", "Goertzel"}}};
    OpenUnit unit;
    for (const ExpectedMenu& menu : menus) {
        UInt32 size = 0;
        Boolean writable = true;
        ASSERT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_ParameterValueStrings,
                                       kAudioUnitScope_Global, menu.id, &size, &writable),
                  noErr);
        EXPECT_EQ(size, sizeof(CFArrayRef));
        EXPECT_FALSE(writable);

        CFArrayRef strings = nullptr;
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterValueStrings,
                                        kAudioUnitScope_Global, menu.id, strings),
                  noErr);
        ASSERT_EQ(CFArrayGetCount(strings), CFIndex(menu.entries.size()));
        for (std::size_t i = 0; i < menu.entries.size(); ++i) {
            EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, CFIndex(i)))),
                      menu.entries[i]);
        }
        // A count of 1 means the unit kept no reference of its own, so the release that follows
        // frees the array.
        EXPECT_EQ(CFGetRetainCount(strings), 1);
        CFRelease(strings);
    }
}

TEST(ValueStrings, EveryCallHandsOutANewArray) {
    OpenUnit unit;
    CFArrayRef first = nullptr, second = nullptr;
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterValueStrings,
                                    kAudioUnitScope_Global, 2u, first),
              noErr);
    ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterValueStrings,
                                    kAudioUnitScope_Global, 2u, second),
              noErr);
    // Pointers are compared, not contents: the two arrays hold equal texts but must be separate
    // objects, because each caller releases its own.
    EXPECT_NE(first, second);
    // Releasing one array leaves the other's strings intact.
    CFRelease(first);
    EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(second, 0))), "Octaves");
    CFRelease(second);
}

TEST(ValueStrings, OtherParametersAndScopesHaveNone) {
    struct Case {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    };
    OpenUnit unit;
    // Parameter 3 is indexed like the two with menus, but its values are plain numbers and it has
    // no texts. Parameters 2 and 5 have theirs in the global scope only.
    for (const Case& refused : {Case{kAudioUnitScope_Global, 3}, Case{kAudioUnitScope_Global, 0},
                                Case{kAudioUnitScope_Global, 8}, Case{kAudioUnitScope_Input, 2},
                                Case{kAudioUnitScope_Output, 5}}) {
        UInt32 size = 0;
        EXPECT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_ParameterValueStrings, refused.scope,
                                       refused.id, &size, nullptr),
                  kAudioUnitErr_InvalidProperty);
        CFArrayRef strings = nullptr;
        EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ParameterValueStrings, refused.scope,
                                        refused.id, strings),
                  kAudioUnitErr_InvalidProperty);
        EXPECT_EQ(strings, nullptr);
    }
}

// The published range describes a parameter but does not limit what is stored. 50000, 7 and -100
// lie outside their ranges; 2.5 lies inside but is not a whole number. Code that uses a stored
// value therefore cannot count on the range.
TEST(ParameterValues, OutOfRangeValuesAreStoredUnchanged) {
    OpenUnit unit;
    for (auto [id, value] : {std::pair{0u, 50000.0f}, {5u, 7.0f}, {3u, 2.5f}, {7u, -100.0f}}) {
        ASSERT_EQ(unit.SetParameter(id, kAudioUnitScope_Global, 0, value), noErr);
        AudioUnitParameterValue read = 0.0f;
        ASSERT_EQ(unit.GetParameter(id, kAudioUnitScope_Global, 0, &read), noErr);
        EXPECT_EQ(read, value) << id;
    }
}

// The status names the part of the address that failed. The input scope is a known scope without
// parameters, so there it is the parameter that is invalid, not the scope.
TEST(ParameterValues, UnknownAddressesAreRefusedWithTheirStatus) {
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
    };
    OpenUnit unit;
    for (const Case& refused :
         {Case{8, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
          Case{1000, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
          Case{0, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement},
          Case{0, 4, 0, kAudioUnitErr_InvalidScope},
          Case{0, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidParameter}}) {
        AudioUnitParameterValue value = 0.0f;
        EXPECT_EQ(unit.GetParameter(refused.id, refused.scope, refused.element, &value),
                  refused.status)
            << refused.id << "/" << refused.scope << "/" << refused.element;
        if (refused.scope != kAudioUnitScope_Input) {
            EXPECT_EQ(unit.SetParameter(refused.id, refused.scope, refused.element, 1.0f),
                      refused.status);
        }
    }
    // The address used with this pointer is a valid one, so the missing destination is the only
    // reason to refuse.
    AudioUnitParameterValue* nowhere = nullptr;
    EXPECT_EQ(unit.GetParameter(0, kAudioUnitScope_Global, 0, nowhere), kAudio_ParamError);
}

// Positions can stand for identifiers because the unit lists them in order from 0. A parameter
// without a menu, such as 3, must come back with an empty list and not make the whole read fail.
TEST(HostParameterSummary, ReadsEveryParameterWithItsMenu) {
    OpenUnit unit;
    const auto parameters = unit.ReadParameters();
    ASSERT_EQ(parameters.size(), 8u);
    EXPECT_EQ(parameters[0].name, "Fundamental frequency");
    EXPECT_EQ(parameters[2].valueStrings.size(), 13u);
    EXPECT_EQ(parameters[5].valueStrings.at(1), "Second-order bandpass");
    EXPECT_TRUE(parameters[3].valueStrings.empty());
}

} // namespace
