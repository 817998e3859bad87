// Saving: the class-info dictionary that reading the property builds.
#include "StateRig.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace corvane_state_test {
namespace {

// Copies the bytes out, so the result stays valid after the dictionary that held them is released.
// The cast checks nothing: the argument must be a CFData.
std::vector<std::uint8_t> BytesOf(CFTypeRef inData) {
    const auto data = static_cast<CFDataRef>(inData);
    const UInt8* bytes = CFDataGetBytePtr(data);
    return std::vector<std::uint8_t>(bytes, bytes + CFDataGetLength(data));
}

// A key's number, which must have been made as a signed 32-bit integer.
SInt32 Int32Under(CFDictionaryRef inState, const char* inKey) {
    // The stored type is checked as well as the value, because CFNumberGetValue converts between
    // types and would also accept a 64-bit number holding the same value. The checks are EXPECTs
    // since GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    const auto number = static_cast<CFNumberRef>(Get(inState, inKey));
    EXPECT_EQ(CFGetTypeID(number), CFNumberGetTypeID()) << inKey;
    EXPECT_EQ(CFNumberGetType(number), kCFNumberSInt32Type) << inKey;
    SInt32 value = 0;
    EXPECT_TRUE(CFNumberGetValue(number, kCFNumberSInt32Type, &value)) << inKey;
    return value;
}

TEST(Save, ANewInstanceSavesVersionCodesThe76ByteBlobAndUntitled) {
    StateUnit unit;
    const CFOwned<CFDictionaryRef> state = unit.Save();
    ASSERT_TRUE(state);
    EXPECT_EQ(Int32Under(state.get(), "version"), 0);
    EXPECT_EQ(Int32Under(state.get(), "type"), SInt32(0x61756678)); // 'aufx'
    EXPECT_EQ(Int32Under(state.get(), "subtype"),
              std::bit_cast<SInt32>(kCorvaneComponentDescription.componentSubType));
    EXPECT_EQ(Int32Under(state.get(), "manufacturer"),
              std::bit_cast<SInt32>(kCorvaneComponentDescription.componentManufacturer));
    ASSERT_EQ(CFGetTypeID(Get(state.get(), "data")), CFDataGetTypeID());
    // Scope 0, element 0, eight entries: IDs 0 to 7 with 200, 5, 5, 36, 10, 1, 100, 0.
    const std::vector<std::uint32_t> words{
        0x00000000, 0x00000000, 0x00000008, 0x00000000, 0x43480000, 0x00000001, 0x40a00000,
        0x00000002, 0x40a00000, 0x00000003, 0x42100000, 0x00000004, 0x41200000, 0x00000005,
        0x3f800000, 0x00000006, 0x42c80000, 0x00000007, 0x00000000};
    // Nineteen words of 4 bytes make the 76 bytes. After the three header words, IDs alternate
    // with the bit patterns of their floats: 0x43480000 is 200, 0x42100000 is 36. The words are
    // written out so that a change in the format cannot change the expectation along with it.
    std::vector<std::uint8_t> expected;
    for (std::uint32_t word : words)
        AppendWord(expected, word);
    EXPECT_EQ(BytesOf(Get(state.get(), "data")), expected);
    EXPECT_EQ(Text(Get(state.get(), "name")), "Untitled");
    for (const char* absent : {"render-quality", "cpu-load", "element-name", "part"})
        EXPECT_FALSE(CFDictionaryContainsKey(state.get(), String(absent).get())) << absent;
    // Version, type, subtype, manufacturer, data and name make six, so a key added by mistake
    // fails here even if the list above does not mention it.
    EXPECT_EQ(CFDictionaryGetCount(state.get()), 6);
}

TEST(Save, TheCallerHoldsTheOnlyReferenceToTheSavedDictionary) {
    StateUnit unit;
    const CFOwned<CFDictionaryRef> state = unit.Save();
    // A count of 1 means that the unit keeps no reference of its own, so the caller's release
    // frees the dictionary.
    EXPECT_EQ(CFGetRetainCount(state.get()), 1);
    // A second save is a new dictionary.
    const CFOwned<CFDictionaryRef> again = unit.Save();
    // Different objects with equal contents: a caller may hold on to one save while the unit makes
    // another.
    EXPECT_NE(state.get(), again.get());
    EXPECT_TRUE(CFEqual(state.get(), again.get()));
}

TEST(Save, TheSavedValuesAndNameAreTheCurrentOnes) {
    StateUnit unit;
    unit.SetValues(kRestoredValues);
    unit.SetPreset(-4, "Glass harp");
    const CFOwned<CFDictionaryRef> state = unit.Save();
    EXPECT_EQ(BytesOf(Get(state.get(), "data")), GlobalBlob(kRestoredValues));
    EXPECT_EQ(Text(Get(state.get(), "name")), "Glass harp");
}

TEST(Save, ParametersAHostStoredInTheInputElementFollowTheGlobalRecordInAscendingIDs) {
    StateUnit unit;
    // The input element keeps a keyed list, which takes new IDs while uninitialized.
    ASSERT_EQ(unit.SetParameter(7, kAudioUnitScope_Input, 0, 1.5f), noErr);
    // Set after ID 7 but expected before it, so the order in the blob comes from the IDs and not
    // from the order of the calls.
    ASSERT_EQ(unit.SetParameter(2, kAudioUnitScope_Input, 0, 0.25f), noErr);
    std::vector<std::uint8_t> expected = GlobalBlob(kDefaultValues);
    AppendRecord(expected, kAudioUnitScope_Input, 0, {{2, 0.25f}, {7, 1.5f}});
    // The temporary dictionary lives until the comparison's argument is complete, by which time
    // BytesOf has copied the bytes.
    EXPECT_EQ(BytesOf(Get(unit.Save().get(), "data")), expected);
}

TEST(Save, TheComponentCodesAreThoseTheInstanceWasOpenedUnder) {
    // Codes with the top bit set are stored as negative numbers of the same bit pattern.
    const AudioComponentDescription description{FourCharCode("aumf"), 0xF0E0D0C0u,
                                                FourCharCode("Wxyz"), 0, 0};
    // The codes differ from the component's usual ones, so a save that wrote constants would fail.
    StateUnit unit(description);
    const CFOwned<CFDictionaryRef> state = unit.Save();
    EXPECT_EQ(Int32Under(state.get(), "type"), std::bit_cast<SInt32>(FourCharCode("aumf")));
    EXPECT_EQ(Int32Under(state.get(), "subtype"), std::bit_cast<SInt32>(0xF0E0D0C0u));
    // 0xF0E0D0C0 has its top bit set and reads back below zero. Together with the line before,
    // this shows that no wider number type was used to keep it positive.
    EXPECT_LT(Int32Under(state.get(), "subtype"), 0);
    EXPECT_EQ(Int32Under(state.get(), "manufacturer"), std::bit_cast<SInt32>(FourCharCode("Wxyz")));
}

TEST(Save, ElementNamesAreSavedByScopeAndElementNumber) {
    StateUnit unit;
    const CFOwned<CFStringRef> name = String("Main out");
    ASSERT_EQ(unit.SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0,
                                    name.get()),
              noErr);
    const CFOwned<CFDictionaryRef> state = unit.Save();
    const auto names = static_cast<CFDictionaryRef>(Get(state.get(), "element-name"));
    ASSERT_EQ(CFGetTypeID(names), CFDictionaryGetTypeID());
    // Only the output scope has an entry. The input element exists too but has no name, so its
    // scope is left out altogether.
    EXPECT_EQ(CFDictionaryGetCount(names), 1);
    // Keys are decimal strings at both levels: \"2\" is the number of the output scope and \"0\"
    // its element. Restoring reads the same form and refuses an element key such as \"in\".
    const auto output = static_cast<CFDictionaryRef>(Get(names, "2"));
    ASSERT_EQ(CFGetTypeID(output), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(output), 1);
    EXPECT_EQ(Text(Get(output, "0")), "Main out");
}

TEST(Save, TheClassInfoPropertyIsOneWritableReferenceOfTheGlobalElement) {
    StateUnit unit;
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(unit.GetPropertyInfo(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &size,
                                   &writable),
              noErr);
    // The value is one reference, 8 bytes on a 64-bit platform, however large the dictionary
    // behind it is.
    EXPECT_EQ(size, sizeof(CFPropertyListRef));
    EXPECT_TRUE(writable);
    CFPropertyListRef state = nullptr;
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, state),
              kAudioUnitErr_InvalidScope);
    // The element is examined on a read, though a write accepts any number there.
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 1, state),
              kAudioUnitErr_InvalidElement);
    // Neither refusal may store a reference, since a caller who gets an error has nothing to
    // release.
    EXPECT_EQ(state, nullptr);
}

TEST(Save, TheSavedDictionaryAndPresetNameStayReadableAfterTheModuleIsUnloaded) {
    // A private copy of the module, so that unloading it is not held back by another test's load.
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("corvane-state-" + std::to_string(getpid()) + ".so");
    // Overwriting allows for a file left behind by an earlier process that had the same ID.
    std::filesystem::copy_file(CORVANE_MODULE_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    // Both owners are declared outside the block below, so they outlive the module and are still
    // held when its memory is gone.
    CFOwned<CFDictionaryRef> state;
    CFOwned<CFStringRef> presentName;
    {
        // Declared before the instance, so it is destroyed after it: the unit must be closed while
        // the code that closes it is still loaded.
        PlugInModule module(copy.string(), kCorvaneFactoryName);
        AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
        CFPropertyListRef saved = nullptr;
        ASSERT_EQ(
            unit.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, saved),
            noErr);
        // Takes over the reference that the read handed out, without a further retain.
        state.reset(static_cast<CFDictionaryRef>(saved));
        AUPreset preset{};
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                        preset),
                  noErr);
        presentName.reset(preset.presetName); // the caller holds one reference
    }
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still in the process.
    // Such a handle counts as one more reference, which the next line gives back.
    void* stillLoaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (stillLoaded) dlclose(stillLoaded);
    // Comes before the skip, which returns from the test and would leave the copy on disk.
    std::filesystem::remove(copy);
    // With the module still mapped, the reads below would succeed even for strings inside it and
    // prove nothing.
    if (stillLoaded) GTEST_SKIP() << "the loader kept the module mapped";
    // Keys or a name that lived in the module's memory would be read from unmapped pages here.
    EXPECT_EQ(Text(Get(state.get(), "name")), "Untitled");
    EXPECT_EQ(Text(presentName.get()), "Untitled");
    // Sized from the count beforehand, because CFDictionaryGetKeysAndValues is given no length and
    // writes one pointer for each entry. The values are not wanted, so null is passed for them.
    std::vector<const void*> keys(std::size_t(CFDictionaryGetCount(state.get())));
    CFDictionaryGetKeysAndValues(state.get(), keys.data(), nullptr);
    for (const void* key : keys)
        EXPECT_NE(Text(key), "<not a string>");
}

} // namespace
} // namespace corvane_state_test
