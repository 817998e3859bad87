// Restoring: what writing the class-info property does with a dictionary, and what it refuses.
#include "StateRig.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace corvane_state_test {
namespace {

// kBeforeValues with IDs 0 to inCount - 1 taken from kRestoredValues.
ParameterBits FirstRestored(std::size_t inCount) {
    // Gives the values expected when a restore stops part of the way. With a count of 4, IDs 0 to
    // 3 are new and IDs 4 to 7 are old. The count must not exceed the eight parameters.
    ParameterValues values = kBeforeValues;
    for (std::size_t id = 0; id < inCount; ++id)
        values[id] = kRestoredValues[id];
    return BitsOf(values);
}

// The state unit saves is restored by another instance, with one present-preset notice.
TEST_F(RestoreTest, AnotherInstancesSaveGivesTheSameValuesAndNameWithOneNotice) {
    StateUnit source;
    source.SetValues(kRestoredValues);
    source.SetPreset(-3, "Warm bells");
    const CFOwned<CFDictionaryRef> state = source.Save();
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
    EXPECT_EQ(unit.PresetName(), "Warm bells");
    // A saved dictionary has a key for the name but none for the number, so the source's -3 is
    // lost and the restored preset is number -1.
    EXPECT_EQ(unit.PresetNumber(), -1);
    EXPECT_EQ(unit.notices, std::vector<Notice>{kPresentPresetNotice});
    // A save of the restored instance is the same dictionary.
    EXPECT_TRUE(CFEqual(unit.Save().get(), state.get()));
}

TEST_F(RestoreTest, EveryRestoreNotifiesThePresentPresetEvenWithTheSameName) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "Before");
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    // By now the values and the name are already those of the state. Nothing changes any more, but
    // a second notice is still due.
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.notices, (std::vector<Notice>{kPresentPresetNotice, kPresentPresetNotice}));
    EXPECT_EQ(unit.PresetName(), "Before");
    EXPECT_EQ(unit.PresetNumber(), -1);
}

// The maker yields an untyped reference because some cases are not dictionaries at all, and one is
// null.
struct RefusedCase {
    const char* what;
    std::function<CFOwned<CFTypeRef>()> make;
};

// Starts from a state that would be restored and applies one change, so a refusal can be put down
// to that change. The values and the name both differ from the unit's present ones, which makes a
// partial restore visible.
CFOwned<CFTypeRef> ValidWith(const std::function<void(CFMutableDictionaryRef)>& inChange) {
    CFOwned<CFMutableDictionaryRef> state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    inChange(state.get());
    // Ownership moves to the untyped owner; the retain count stays the same.
    return CFOwned<CFTypeRef>(state.release());
}

// The key is a new string, found because it equals the stored one and not because it is the same
// object. It lives until the call returns.
void Remove(CFMutableDictionaryRef ioState, const char* inKey) {
    CFDictionaryRemoveValue(ioState, String(inKey).get());
}

TEST_F(RestoreTest, ADictionaryThatFailsAnExaminingCheckIsRefusedAndChangesNothing) {
    // Component codes are unsigned 32-bit values while the dictionary holds signed numbers. The
    // bit cast keeps all 32 bits, where a range check or a rounding conversion could not.
    const SInt32 subtype = std::bit_cast<SInt32>(kCorvaneComponentDescription.componentSubType);
    const SInt32 manufacturer =
        std::bit_cast<SInt32>(kCorvaneComponentDescription.componentManufacturer);
    // The \"part\" case holds a plain 0 in an otherwise good state, so having the key is enough
    // for a refusal. The versions on both sides of 0 are refused, which leaves 0 as the accepted
    // one here.
    const std::vector<RefusedCase> cases{
        {"a null reference", [] { return CFOwned<CFTypeRef>(); }},
        {"a string", [] { return CFOwned<CFTypeRef>(String("version").release()); }},
        {"a byte string",
         [] { return CFOwned<CFTypeRef>(Data(GlobalBlob(kRestoredValues)).release()); }},
        {"\"part\"",
         [] { return ValidWith([](auto s) { Set(s, "part", Int32Number(0).get()); }); }},
        {"no \"version\"", [] { return ValidWith([](auto s) { Remove(s, "version"); }); }},
        {"no \"subtype\"", [] { return ValidWith([](auto s) { Remove(s, "subtype"); }); }},
        {"no \"manufacturer\"",
         [] { return ValidWith([](auto s) { Remove(s, "manufacturer"); }); }},
        {"version 1",
         [] { return ValidWith([](auto s) { Set(s, "version", Int32Number(1).get()); }); }},
        {"version -1",
         [] { return ValidWith([](auto s) { Set(s, "version", Int32Number(-1).get()); }); }},
        {"another subtype",
         [=] {
             // The nearest other number: the codes must match exactly.
             return ValidWith([=](auto s) { Set(s, "subtype", Int32Number(subtype + 1).get()); });
         }},
        {"another manufacturer",
         [=] {
             // Flips a single bit of the code, so a comparison that overlooked any part of that
             // byte would let it pass.
             return ValidWith(
                 [=](auto s) { Set(s, "manufacturer", Int32Number(manufacturer ^ 0x20).get()); });
         }},
        {"subtype and manufacturer swapped",
         [=] {
             // Both codes are present but each is under the other's key. A check that merely
             // looked for the two values somewhere would accept this state.
             return ValidWith([=](auto s) {
                 Set(s, "subtype", Int32Number(manufacturer).get());
                 Set(s, "manufacturer", Int32Number(subtype).get());
             });
         }},
    };
    // The unit is shared and never reset here, which works only as long as every refusal leaves it
    // untouched.
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.what);
        const CFOwned<CFTypeRef> state = refused.make();
        EXPECT_EQ(unit.Restore(state.get()), kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(Snapshot(unit), before);
        EXPECT_TRUE(unit.notices.empty());
    }
}

TEST_F(RestoreTest, TheTypeIsNotCompared) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    // The code for an instrument, where a saved state has the unit's own type. Subtype and
    // manufacturer still match, and they decide.
    Set(state.get(), "type", Int32Number(std::bit_cast<SInt32>(FourCharCode("aumu"))).get());
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
    EXPECT_EQ(unit.PresetName(), "After");
}

TEST_F(RestoreTest, WithoutDataOrWithEmptyDataTheValuesStayAndTheNameIsRestored) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty data" : "no data");
        const auto state = StateDictionary({}, "After");
        // StateDictionary puts in the data key even for an empty blob, so the case without data
        // has to take it out.
        if (!empty) Remove(state.get(), "data");
        // Both passes use one unit, so the notice of the first would otherwise be counted in the
        // second.
        unit.notices.clear();
        ASSERT_EQ(unit.Restore(state.get()), noErr);
        // Compared with the snapshot's bits alone, because the preset has changed and a whole
        // snapshot would no longer match.
        EXPECT_EQ(unit.Bits(), before.bits);
        EXPECT_EQ(unit.PresetName(), "After");
        EXPECT_EQ(unit.PresetNumber(), -1);
        EXPECT_EQ(unit.notices, std::vector<Notice>{kPresentPresetNotice});
    }
}

TEST_F(RestoreTest, WithoutANameThePresetBecomesUntitledNumberMinusOne) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "unused");
    // Taking the name out tells three outcomes apart: \"Untitled\" is the default wanted here,
    // \"Before\" would mean that the old name was kept, and \"unused\" that the removal failed.
    Remove(state.get(), "name");
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.PresetName(), "Untitled");
    EXPECT_EQ(unit.PresetNumber(), -1);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
    EXPECT_EQ(unit.notices, std::vector<Notice>{kPresentPresetNotice});
}

// Contrast this with a scope that does not exist, which is an error. Here the scope is known but
// has no such element, so the walk through the records ends, the status is noErr and the name is
// still restored.
TEST_F(RestoreTest, ARecordForAMissingElementStopsTheWalkWithoutError) {
    struct Case {
        const char* what;
        std::uint32_t scope, element;
    };
    for (const Case& missing : {Case{"global element 1", 0, 1}, Case{"input element 1", 1, 1},
                                Case{"group element 0", 3, 0}}) {
        SCOPED_TRACE(missing.what);
        // What follows the missing element is ignored, even a record cut short.
        std::vector<std::uint8_t> blob;
        AppendRecord(blob, missing.scope, missing.element, {{0, 1.0f}});
        const std::vector<std::uint8_t> global = GlobalBlob(kRestoredValues);
        // Thirty bytes hold the 12-byte header, two whole entries and 2 bytes of a third. At the
        // start of a blob this record would be refused, so acceptance shows that the length check
        // also ends at the missing element.
        blob.insert(blob.end(), global.begin(), global.begin() + 30);
        ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
        EXPECT_EQ(unit.Bits(), before.bits);
        EXPECT_EQ(unit.PresetName(), "After");
    }
}

TEST_F(RestoreTest, RecordsBeforeAMissingElementStayApplied) {
    std::vector<std::uint8_t> blob = GlobalBlob(kRestoredValues);
    // A record without entries has nothing to store, yet its missing element still ends the walk.
    AppendRecord(blob, kAudioUnitScope_Output, 4, {});
    // Would change parameter 0 if it were reached. Its absence from the result shows that the walk
    // does not resume at the next good record.
    AppendRecord(blob, kAudioUnitScope_Global, 0, {{0, 1.0f}});
    ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
}

// Unlike a bad length, an unknown ID is not found before values are stored. The entries ahead of
// it stay applied, and the error ends the restore before the preset is touched.
TEST_F(RestoreTest, ID8AfterIDs0To3SetsThoseFourThenFailsWithTheNameUnchanged) {
    std::vector<BlobEntry> entries;
    for (std::uint32_t id = 0; id < 4; ++id)
        entries.push_back({id, kRestoredValues[id]});
    // The global IDs run from 0 to 7, so 8 is the first one past the end.
    entries.push_back({8, 1.0f});
    // A valid entry after the bad one, which must not be stored: ID 4 keeps its old value in the
    // result.
    entries.push_back({4, kRestoredValues[4]});
    std::vector<std::uint8_t> blob;
    AppendRecord(blob, kAudioUnitScope_Global, 0, entries);
    EXPECT_EQ(unit.Restore(StateDictionary(blob, "After").get()), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(unit.Bits(), FirstRestored(4));
    EXPECT_EQ(unit.PresetName(), "Before");
    EXPECT_EQ(unit.PresetNumber(), -7);
    EXPECT_TRUE(unit.notices.empty());
}

TEST_F(RestoreTest, ARecordForScope4EndsTheRestoreAfterTheRecordsBeforeIt) {
    std::vector<std::uint8_t> blob = GlobalBlob(kRestoredValues);
    // The record is well formed, so the length check lets it through and the failure comes while
    // the records are being applied, after the global one.
    AppendRecord(blob, 4, 0, {{0, 1.0f}});
    const auto state = StateDictionary(blob, "After");
    // A valid name for an element that exists, so its absence afterwards is due to the failure and
    // not to the name itself.
    Set(state.get(), "element-name", OneElementName("1", "0", String("In").get()).get());
    EXPECT_EQ(unit.Restore(state.get()), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
    // Neither the name nor the element names come after the failure.
    EXPECT_EQ(unit.PresetName(), "Before");
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 0), "");
    EXPECT_TRUE(unit.notices.empty());
}

// A restored value outside its parameter's range is held to the range, a NaN becomes the
// default: the kernel relies on the ranges, and a hostile preset must not make it render inf.
struct HeldCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* what;
    AudioUnitParameterID id;
    Float32 restored;
    // What the unit must hold afterwards, compared bit for bit.
    Float32 held;
};

// GoogleTest finds this function through the argument's namespace and prints the label in failure
// messages, in place of the bytes of the structure.
void PrintTo(const HeldCase& inCase, std::ostream* outStream) {
    *outStream << inCase.what;
}

// Adds the parameter to the fixture, so each case gets its own unit in the fixture's starting
// state.
class RestoredValueHeld : public RestoreTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(RestoredValueHeld, ToTheParametersRangeWithTheOthersRestoredAsTheyAre) {
    ParameterValues values = kRestoredValues;
    // One value is out of range and seven are good. All eight are compared below, so holding one
    // must neither reject the blob nor disturb its neighbours.
    values[GetParam().id] = GetParam().restored;
    ASSERT_EQ(unit.Restore(StateDictionary(GlobalBlob(values), "After").get()), noErr);
    ParameterValues expected = kRestoredValues;
    expected[GetParam().id] = GetParam().held;
    EXPECT_EQ(unit.Bits(), BitsOf(expected));
}

constexpr Float32 kInfinity = std::numeric_limits<Float32>::infinity();

// Infinities go to the nearer end: +inf for ID 1 becomes 60 and -inf for ID 3 becomes 1. A NaN
// compares false with both limits, so plain clamping could let it through; it becomes the default
// instead, 200 for ID 0. The NaNs include one with extra payload bits and one with the sign set.
// The smallest denormal is above zero but below 0.01, so a mere test for positive values would
// miss it.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, RestoredValueHeld,
    testing::Values(
        HeldCase{"FundamentalAboveTheRange", 0, 50000.0f, 20000.0f},
        HeldCase{"FundamentalZero", 0, 0.0f, 10.0f},
        HeldCase{"FundamentalNaN", 0, std::bit_cast<Float32>(0x7fc01234u), 200.0f},
        HeldCase{"InterpolationTimeNegative", 1, -3.0f, 0.0f},
        HeldCase{"InterpolationTimeInfinite", 1, kInfinity, 60.0f},
        HeldCase{"ScaleBetweenEntriesAboveTheLast", 2, 12.5f, 12.0f},
        HeldCase{"FilterCount500", 3, 500.0f, 120.0f},
        HeldCase{"FilterCountMinusInfinity", 3, -kInfinity, 1.0f},
        HeldCase{"BandwidthNaN", 4, std::numeric_limits<Float32>::quiet_NaN(), 10.0f},
        HeldCase{"BandwidthNegative", 4, -1.0f, 0.01f},
        HeldCase{"BandwidthTheSmallestDenormal", 4, std::bit_cast<Float32>(0x00000001u), 0.01f},
        HeldCase{"FilterType7", 5, 7.0f, 5.0f}, HeldCase{"MixPlusInfinity", 6, kInfinity, 100.0f},
        HeldCase{"MixMinusInfinity", 6, -kInfinity, 0.0f}, HeldCase{"Gain1e6", 7, 1e6f, 30.0f},
        HeldCase{"GainNegativeNaN", 7, -std::numeric_limits<Float32>::quiet_NaN(), 0.0f}),
    [](const testing::TestParamInfo<HeldCase>& inInfo) { return std::string(inInfo.param.what); });

TEST_F(RestoreTest, ValuesAtTheEdgesOfTheRangesAreStoredBitForBit) {
    // -0 is inside the mix's range and stays -0.
    const ParameterValues edges{10.0f, 60.0f, 0.0f, 120.0f, 0.01f, 5.0f, -0.0f, -30.0f};
    ASSERT_EQ(unit.Restore(StateDictionary(GlobalBlob(edges), "After").get()), noErr);
    // Bits are compared because -0.0f == 0.0f is true for floats, and a lost sign would go
    // unnoticed.
    EXPECT_EQ(unit.Bits(), BitsOf(edges));
}

TEST_F(RestoreTest, AnInputElementsValuesAreStoredAsTheyAre) {
    // Only the eight global parameters have ranges; a host's own values elsewhere are its own.
    std::vector<std::uint8_t> blob;
    // In the global scope ID 3 is held to at most 120, as the FilterCount500 case shows. The same
    // ID in the input element keeps 1e6, so the range must be chosen by scope as well as by ID.
    AppendRecord(blob, kAudioUnitScope_Input, 0, {{3, 1e6f}});
    ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
    Float32 value = 0.0f;
    ASSERT_EQ(unit.GetParameter(3, kAudioUnitScope_Input, 0, &value), noErr);
    EXPECT_EQ(value, 1e6f);
}

TEST_F(RestoreTest, RenderQualityAndCPULoadKeysSucceedAndChangeNothingElse) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    Set(state.get(), "render-quality", Int32Number(127).get());
    Set(state.get(), "cpu-load", FloatNumber(0.5f).get());
    // Both keys hold numbers here, the kind they call for, and still have no effect. They must not
    // turn a good state into an error either.
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
    EXPECT_EQ(unit.notices, std::vector<Notice>{kPresentPresetNotice});
    // The unit answers neither property, so its saves never carry them.
    const CFOwned<CFDictionaryRef> saved = unit.Save();
    EXPECT_FALSE(CFDictionaryContainsKey(saved.get(), String("render-quality").get()));
    EXPECT_FALSE(CFDictionaryContainsKey(saved.get(), String("cpu-load").get()));
    UInt32 quality = 0;
    EXPECT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, quality),
        kAudioUnitErr_InvalidProperty);
}

// The input element has no fixed set of IDs. Before initialization a restored record can add one;
// afterwards it can only change those already there.
TEST_F(RestoreTest, AKeyedListTakesNewIDsOnlyWhileTheUnitIsUninitialized) {
    std::vector<std::uint8_t> blob;
    AppendRecord(blob, kAudioUnitScope_Input, 0, {{5, 0.75f}});
    ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
    Float32 value = 0.0f;
    ASSERT_EQ(unit.GetParameter(5, kAudioUnitScope_Input, 0, &value), noErr);
    EXPECT_EQ(value, 0.75f);

    // From here on the set of IDs in the input element is fixed at what the first restore left:
    // just ID 5.
    ASSERT_EQ(unit.Initialize(), noErr);
    blob.clear();
    // The unknown ID 6 comes first on purpose. It is passed over without an error and the entry
    // for ID 5 after it is still applied, whereas an unknown ID in the global element ends the
    // restore with InvalidParameter.
    AppendRecord(blob, kAudioUnitScope_Input, 0, {{6, 2.0f}, {5, -1.0f}});
    ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
    EXPECT_EQ(unit.GetParameter(6, kAudioUnitScope_Input, 0, &value),
              kAudioUnitErr_InvalidParameter);
    ASSERT_EQ(unit.GetParameter(5, kAudioUnitScope_Input, 0, &value), noErr);
    EXPECT_EQ(value, -1.0f);
}

TEST_F(RestoreTest, TheElementNumberOfAClassInfoWriteIsNotExamined) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    // The property's value is the reference itself, so the write passes the address and size of
    // this variable and not the dictionary's contents.
    const CFPropertyListRef reference = state.get();
    // The global scope has no element 9, and the write succeeds all the same. Reading the property
    // is stricter and refuses element 1 with InvalidElement.
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 9, reference),
        noErr);
    EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
}

TEST_F(RestoreTest, AClassInfoWriteOfAnotherSizeOrScopeIsRefusedBeforeTheDictionaryIsRead) {
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    const CFPropertyListRef reference = state.get();
    // Four bytes are half of a 64-bit reference. Reading a whole one from such a buffer would run
    // past the size the caller gave.
    EXPECT_EQ(
        unit.SetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &reference, 4),
        kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(
        unit.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, reference),
        kAudioUnitErr_InvalidScope);
    EXPECT_EQ(Snapshot(unit), before);
    // The write itself announces nothing.
    EXPECT_TRUE(unit.notices.empty());
}

} // namespace
} // namespace corvane_state_test
