// The unit's own property kCorvaneProperty_ParameterDescriptions: every global parameter's
// symbol and tooltip sentence, which plug-in descriptions and the web page take from the unit.
#include "CorvaneProperties.h"
#include "UnitRig.h"
#include "cf/CFOwned.h"

#include <string>

namespace {

// Reads the unit's array of parameter descriptions as a property and checks its contents, its
// access rights and its address. The content test walks the identity table, picks each parameter's
// dictionary by identifier and uses TextUnder to turn its values into strings. TextUnder does not
// fail a test itself: for a value that is missing, is no string or does not fit its buffer it
// returns a text in parentheses, which then fails the caller's check and shows in the message.
std::string TextUnder(CFDictionaryRef inEntry, const char* inKey) {
    const CFOwned<CFStringRef> key(
        CFStringCreateWithCString(kCFAllocatorDefault, inKey, kCFStringEncodingUTF8));
    const void* value = CFDictionaryGetValue(inEntry, key.get());
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return "(none)";
    char text[512] = {};
    if (!CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text,
                            kCFStringEncodingUTF8))
        return "(not UTF-8 or too long)";
    return text;
}

TEST(PublishedDescriptions, HoldEveryParametersSymbolAndASentenceInIdentifierOrder) {
    OpenUnit unit;
    CFArrayRef descriptions = nullptr;
    ASSERT_EQ(unit.GetPropertyValue(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Global,
                                    0, descriptions),
              noErr);
    // Takes over the array before the next ASSERT, which returns from the test on failure, so it
    // is released on that path too.
    const CFOwned<CFArrayRef> owner(descriptions);
    ASSERT_EQ(CFArrayGetCount(descriptions), CFIndex(kNumberOfParameters));
    for (const ParameterIdentity& identity : kParameterIdentities) {
        // The identifier is used as the index, so the array's order matters; the count check above
        // comes first to bound it.
        const auto entry =
            static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(descriptions, identity.id));
        ASSERT_EQ(CFGetTypeID(entry), CFDictionaryGetTypeID()) << identity.symbol;
        EXPECT_EQ(TextUnder(entry, kCorvaneDescriptionSymbolKey), identity.symbol);
        const std::string comment = TextUnder(entry, kCorvaneDescriptionCommentKey);
        // The length test also guards back(), which is undefined on an empty string. The fallback
        // texts end in a parenthesis and so fail here.
        EXPECT_TRUE(comment.size() > 10 && comment.back() == '.')
            << identity.symbol << ": \"" << comment << "\" is not a sentence";
    }
}

TEST(PublishedDescriptions, AreReadOnlyAndLiveInTheGlobalElement) {
    OpenUnit unit;
    UInt32 size = 0;
    // Starts as true, so a call that left it untouched would fail the check below.
    Boolean writable = true;
    ASSERT_EQ(unit.GetPropertyInfo(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Global,
                                   0, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(CFArrayRef));
    EXPECT_FALSE(writable);
    const CFArrayRef none = nullptr;
    EXPECT_EQ(unit.SetPropertyValue(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Global,
                                    0, none),
              kAudioUnitErr_PropertyNotWritable);
    CFArrayRef read = nullptr;
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Input,
                                    0, read),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Global,
                                    1, read),
              kAudioUnitErr_InvalidElement);
}

} // namespace
