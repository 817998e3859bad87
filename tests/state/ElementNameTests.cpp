// Element names in the saved state: naming existing elements, growing a scope, and the bound on
// that growth.
#include "StateRig.h"

namespace corvane_state_test {
namespace {

// Restores states whose "element-name" entry maps scope keys to element keys to names, then checks
// the unit's names, element counts and property notices. Naming an element beyond the current
// count grows its scope to that number plus one, up to 1024 elements, and sends one element-count
// notice for the scope. A key that is not a plain decimal number within that bound makes Restore
// fail and leaves the unit as it was.
const Notice kInputCountNotice{kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0};

// Builds a full state, with parameter values and a preset name besides the one element name. A
// refused name can therefore also show whether those other parts were applied.
CFOwned<CFMutableDictionaryRef> StateNaming(const char* inScopeKey, const char* inElementKey,
                                            const char* inName) {
    CFOwned<CFMutableDictionaryRef> state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    Set(state.get(), "element-name",
        OneElementName(inScopeKey, inElementKey, String(inName).get()).get());
    return state;
}

// Input element 0 exists from the start, so the name needs no growth and only the preset notice is
// sent.
TEST_F(RestoreTest, ANameForInputElement0NamesItWithoutAnElementCountNotice) {
    ASSERT_EQ(unit.Restore(StateNaming("1", "0", "Left in").get()), noErr);
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 0), "Left in");
    EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Input), 1u);
    EXPECT_EQ(unit.notices, std::vector<Notice>{kPresentPresetNotice});
}

TEST_F(RestoreTest, ANameForInputElement2GrowsTheInputScopeToThreeWithOneNotice) {
    ASSERT_EQ(unit.Restore(StateNaming("1", "2", "Side chain").get()), noErr);
    EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Input), 3u);
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 2), "Side chain");
    // Element 1 was created only to reach element 2 and has an empty name.
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 1), "");
    EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Output), 1u);
    // Growing from one element to three sends a single notice, after the one for the preset.
    EXPECT_EQ(unit.notices, (std::vector<Notice>{kPresentPresetNotice, kInputCountNotice}));
    // The grown scope's new elements are input elements like the first: they take a format.
    AudioStreamBasicDescription format{};
    ASSERT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 2, format),
        noErr);
    EXPECT_EQ(format.mSampleRate, 44100.0);
}

TEST_F(RestoreTest, NamesOfSeveralScopesAndElementsAreAllGiven) {
    // Scope keys are the decimal scope numbers: "0" is global, "1" input, "2" output and "3"
    // group.
    const auto names = MutableDictionary();
    const auto global = MutableDictionary();
    Set(global.get(), "0", String("Everything").get());
    const auto output = MutableDictionary();
    Set(output.get(), "0", String("Out").get());
    // Leading zeros are still a decimal element number.
    Set(output.get(), "001", String("Second out").get());
    Set(names.get(), "0", global.get());
    Set(names.get(), "2", output.get());
    // A scope key the unit does not have is ignored.
    Set(names.get(), "7", String("not even a dictionary").get());
    const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
    Set(state.get(), "element-name", names.get());
    ASSERT_EQ(unit.Restore(state.get()), noErr);
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Global, 0), "Everything");
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Output, 0), "Out");
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Output, 1), "Second out");
    // The key "001" means element 1, so the output scope grows from one element to two. Global
    // element 0 was there already, which is why only the output scope has a count notice.
    EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Output), 2u);
    EXPECT_EQ(unit.notices,
              (std::vector<Notice>{kPresentPresetNotice,
                                   {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0}}));
}

TEST_F(RestoreTest, SavedElementNamesComeBackInAnotherInstance) {
    // A separate unit, so the name can reach the fixture's unit only through the saved state.
    StateUnit source;
    const CFOwned<CFStringRef> name = String("Main in");
    ASSERT_EQ(source.SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0,
                                      name.get()),
              noErr);
    ASSERT_EQ(unit.Restore(source.Save().get()), noErr);
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 0), "Main in");
}

TEST_F(RestoreTest, AScopeMayGrowUpTo1024Elements) {
    // Elements count from 0, so 1023 is the highest number allowed and gives exactly 1024
    // elements.
    ASSERT_EQ(unit.Restore(StateNaming("3", "1023", "Last group").get()), noErr);
    EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Group), 1024u);
    EXPECT_EQ(unit.ElementName(kAudioUnitScope_Group, 1023), "Last group");
}

TEST_F(RestoreTest, AHugeOrMalformedElementNumberIsRefusedAndChangesNothing) {
    // 1024 is the first number over the bound. The next three would slip through if the arithmetic
    // wrapped: 4294967295 plus one is 0 in 32 bits, 4294967296 cut to 32 bits is 0, and
    // 18446744073709551617 is 1 in 64 bits. The rest are forms that a lenient number parser might
    // take, such as signs, spaces, hex, exponents and digits outside ASCII.
    for (const char* key : {"1024", "4294967295", "4294967296", "18446744073709551617",
                            "99999999999999999999999", "-1", "+1", " 1", "1 ", "", "0x10", "1e3",
                            "1.0", "\xEF\xBC\x91" /* fullwidth digit one */}) {
        // Names the key in a failure message, since all keys share one test.
        SCOPED_TRACE(std::string("key \"") + key + "\"");
        EXPECT_EQ(unit.Restore(StateNaming("1", key, "Hostile").get()),
                  kAudioUnitErr_InvalidPropertyValue);
        // The same unit goes through all the keys, so a change left behind by one refusal would
        // show here and for the keys after it.
        EXPECT_EQ(Snapshot(unit), before);
        // Not even the preset notice is sent.
        EXPECT_TRUE(unit.notices.empty());
    }
}

} // namespace
} // namespace corvane_state_test
