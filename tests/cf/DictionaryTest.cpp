/*
 * Checks the dictionary functions: lookup by equal key, replacing, adding and removing, the order
 * of entries, growth, creation from arrays and equality. The fixture's dictionary uses the
 * standard callbacks, so it retains keys and values and matches keys by content. Retain counts
 * show who owns what after each step, and the allocator's count of live blocks shows what was
 * freed. The tests outside the fixture cover immutable dictionaries and dictionaries without
 * callbacks.
 */
#include "CountingAllocator.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A mutable dictionary with the standard key and value handling, from a counting allocator.
class StateDictionary : public testing::Test {
protected:
    void SetUp() override {
        mDictionary = CFDictionaryCreateMutable(mAllocator.Get(), 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks);
        ASSERT_NE(mDictionary, nullptr);
    }
    // The dictionary goes first, as it may hold the last references to keys and values. After that
    // no block may be left, so a test must release every string and number it made.
    void TearDown() override {
        CFRelease(mDictionary);
        EXPECT_EQ(mAllocator.LiveBlocks(), 0);
    }

    // The caller owns the result and has to release it, also after storing it in the dictionary,
    // which takes a reference of its own.
    CFStringRef MakeString(const char* text) {
        return CFStringCreateWithCString(mAllocator.Get(), text, kCFStringEncodingUTF8);
    }
    CFNumberRef MakeNumber(std::int32_t value) {
        return CFNumberCreate(mAllocator.Get(), kCFNumberSInt32Type, &value);
    }

    CountingAllocator mAllocator;
    CFMutableDictionaryRef mDictionary = nullptr;
};

// A constant and a created string with the same text are different objects, so this works only if
// both hash alike and compare equal.
TEST_F(StateDictionary, ConstantAndCreatedStringKeysFindEachOther) {
    CFStringRef name = MakeString("Untitled");
    CFDictionarySetValue(mDictionary, CFSTR("name"), name);

    CFStringRef key = MakeString("name");
    EXPECT_EQ(CFDictionaryGetValue(mDictionary, key), name);
    EXPECT_TRUE(CFDictionaryContainsKey(mDictionary, key));

    CFNumberRef version = MakeNumber(0);
    // The entry was made with the constant key and is replaced through the created one, so the
    // count stays 1 and either key finds the new value.
    CFDictionarySetValue(mDictionary, key, version); // same key: replaces, does not add
    EXPECT_EQ(CFDictionaryGetCount(mDictionary), 1);
    EXPECT_EQ(CFDictionaryGetValue(mDictionary, CFSTR("name")), version);
    CFRelease(key);
    CFRelease(name);
    CFRelease(version);
}

TEST_F(StateDictionary, SettingAValueReplacesAndReleasesTheOldOne) {
    CFStringRef first = MakeString("first");
    CFStringRef second = MakeString("second");
    CFDictionarySetValue(mDictionary, CFSTR("name"), first);
    // One reference is the test's, the other the dictionary's.
    EXPECT_EQ(CFGetRetainCount(first), 2);

    CFDictionarySetValue(mDictionary, CFSTR("name"), second);
    EXPECT_EQ(CFGetRetainCount(first), 1);
    EXPECT_EQ(CFGetRetainCount(second), 2);

    // Setting the value it already holds, when the dictionary holds its only reference, must
    // not free it on the way.
    CFRelease(second);
    // Releasing the old value before retaining the new one would destroy the string here, since
    // both are the same object. After the call the dictionary's reference is still the only one,
    // so the count reads 1.
    CFDictionarySetValue(mDictionary, CFSTR("name"), second);
    EXPECT_EQ(CFGetRetainCount(second), 1);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(mDictionary, CFSTR("name")), CFSTR("second")));

    // The dictionary holds the only reference of the old value: it must be freed right away.
    const CFIndex liveBefore = mAllocator.LiveBlocks();
    // The key already exists and first is already made, so nothing new is allocated. Freeing
    // second gives back its one block, which makes the count drop by exactly 1.
    CFDictionarySetValue(mDictionary, CFSTR("name"), first);
    EXPECT_EQ(mAllocator.LiveBlocks(), liveBefore - 1);
    CFRelease(first);
}

// Adding under a key that is present does nothing: the old value stays, and the offered one is not
// retained, so its count remains 1.
TEST_F(StateDictionary, AddValueKeepsAnExistingValue) {
    CFStringRef kept = MakeString("kept");
    CFStringRef offered = MakeString("offered");
    CFDictionaryAddValue(mDictionary, CFSTR("name"), kept);
    CFDictionaryAddValue(mDictionary, CFSTR("name"), offered);
    EXPECT_EQ(CFDictionaryGetValue(mDictionary, CFSTR("name")), kept);
    EXPECT_EQ(CFGetRetainCount(offered), 1);
    CFRelease(kept);
    CFRelease(offered);
}

TEST_F(StateDictionary, RemovingAKeyReleasesKeyAndValue) {
    CFStringRef key = MakeString("subtype");
    CFNumberRef value = MakeNumber(1234);
    CFDictionarySetValue(mDictionary, key, value);
    CFDictionarySetValue(mDictionary, CFSTR("version"), value);
    EXPECT_EQ(CFGetRetainCount(key), 2);
    // The test's own reference plus one for each of the two entries that hold the number.
    EXPECT_EQ(CFGetRetainCount(value), 3);

    CFDictionaryRemoveValue(mDictionary, CFSTR("subtype")); // an equal key, not the same object
    // The dictionary releases the key object it stored, not the equal one passed in, so this count
    // falls from 2 to 1.
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    EXPECT_FALSE(CFDictionaryContainsKey(mDictionary, key));
    EXPECT_EQ(CFDictionaryGetValue(mDictionary, CFSTR("version")), value);
    // Removing an unknown key is harmless; the "version" entry is still there.
    CFDictionaryRemoveValue(mDictionary, CFSTR("absent"));
    EXPECT_EQ(CFDictionaryGetCount(mDictionary), 1);
    CFRelease(key);
    CFRelease(value);
}

// CFDictionaryGetValue answers null both for a stored null and for an absent key, so only the
// result of this function tells them apart. On an absent key the output is left untouched.
TEST_F(StateDictionary, GetValueIfPresentTellsAStoredNullFromAnAbsentKey) {
    const void* found = CFSTR("unchanged");
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(mDictionary, CFSTR("part"), &found));
    EXPECT_EQ(found, CFSTR("unchanged"));
    CFDictionarySetValue(mDictionary, CFSTR("part"), nullptr);
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(mDictionary, CFSTR("part"), &found));
    EXPECT_EQ(found, nullptr);
    // The output pointer may be null when only the presence of the key matters.
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(mDictionary, CFSTR("part"), nullptr));
}

// A null key is ignored by both ways of storing, so no entry appears and a lookup of null finds
// nothing.
TEST_F(StateDictionary, NullKeyIsNeverStored) {
    CFDictionarySetValue(mDictionary, nullptr, CFSTR("value"));
    CFDictionaryAddValue(mDictionary, nullptr, CFSTR("value"));
    EXPECT_EQ(CFDictionaryGetCount(mDictionary), 0);
    EXPECT_FALSE(CFDictionaryContainsKey(mDictionary, nullptr));
}

TEST_F(StateDictionary, KeysComeBackInTheOrderTheyWereAdded) {
    const char* const order[] = {"version", "type", "subtype", "manufacturer", "data", "name"};
    for (const char* text : order) {
        CFStringRef key = MakeString(text);
        CFDictionarySetValue(mDictionary, key, CFSTR("value"));
        // From here on the dictionary alone keeps the key alive, and the pointers read back below
        // are borrowed from it.
        CFRelease(key);
    }
    // "type" was added second, so its new value has to turn up at index 1 of the values below.
    CFDictionarySetValue(mDictionary, CFSTR("type"), CFSTR("replaced")); // keeps its place

    const void* keys[6] = {};
    const void* values[6] = {};
    CFDictionaryGetKeysAndValues(mDictionary, keys, values);
    std::vector<std::string> seen;
    CFDictionaryApplyFunction(
        mDictionary,
        [](const void* key, const void*, void* context) {
            // The callback is a plain function pointer and the lambda can capture nothing, so the
            // vector travels through the context argument. The text is copied into a std::string.
            static_cast<std::vector<std::string>*>(context)->push_back(
                CFStringGetCStringPtr(static_cast<CFStringRef>(key), kCFStringEncodingUTF8));
        },
        &seen);
    // Fatal on a mismatch, because the loop indexes seen up to 5.
    ASSERT_EQ(seen.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i], order[i]);
        EXPECT_STREQ(
            CFStringGetCStringPtr(static_cast<CFStringRef>(keys[i]), kCFStringEncodingUTF8),
            order[i]);
    }
    EXPECT_EQ(values[1], CFSTR("replaced"));
}

// Removing every other key leaves 1000 gaps between the survivors. The odd keys must still be
// found past those gaps, and the even ones must not come back.
TEST_F(StateDictionary, ManyKeysStayFindableThroughGrowthAndRemoval) {
    constexpr std::int32_t kCount = 2000;
    for (std::int32_t i = 0; i < kCount; ++i) {
        CFNumberRef key = MakeNumber(i);
        CFStringRef value = MakeString(std::to_string(i).c_str());
        CFDictionarySetValue(mDictionary, key, value);
        CFRelease(key);
        CFRelease(value);
    }
    for (std::int32_t i = 0; i < kCount; i += 2) { // remove the even keys
        CFNumberRef key = MakeNumber(i);
        CFDictionaryRemoveValue(mDictionary, key);
        CFRelease(key);
    }
    ASSERT_EQ(CFDictionaryGetCount(mDictionary), kCount / 2);
    for (std::int32_t i = 0; i < kCount; ++i) {
        // A float key equal to the integer finds the same entry.
        const double asDouble = i;
        // 3.0 must hash like the integer 3 as well as compare equal to it, or the lookup would
        // search in the wrong place.
        CFNumberRef key = CFNumberCreate(mAllocator.Get(), kCFNumberDoubleType, &asDouble);
        const auto* value = static_cast<CFStringRef>(CFDictionaryGetValue(mDictionary, key));
        if (i % 2 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            // Fatal, since the next check reads the string's text.
            ASSERT_NE(value, nullptr) << i;
            EXPECT_STREQ(CFStringGetCStringPtr(value, kCFStringEncodingUTF8),
                         std::to_string(i).c_str());
        }
        CFRelease(key);
    }
}

TEST_F(StateDictionary, ApplierThatRemovesEntriesStaysInBounds) {
    for (std::int32_t i = 0; i < 8; ++i) {
        CFNumberRef key = MakeNumber(i);
        // The number is both key and value of its entry, and once the loop releases it the entry
        // holds its last references.
        CFDictionarySetValue(mDictionary, key, key);
        CFRelease(key);
    }
    int calls = 0;
    struct Context {
        CFMutableDictionaryRef dictionary;
        int* calls;
    } context{mDictionary, &calls};
    CFDictionaryApplyFunction(
        mDictionary,
        [](const void* key, const void*, void* raw) {
            auto& c = *static_cast<Context*>(raw);
            ++*c.calls;
            // This frees the key, so the callback must not use it afterwards.
            CFDictionaryRemoveValue(c.dictionary, key);
        },
        &context);
    // Removing the visited entry moves the next one into its place, so every other one is
    // skipped; what matters is that the walk ends without reading past the entries.
    EXPECT_EQ(calls, 4);
    // With keys 0 to 7 the walk visits position 0 (key 0), 1 (key 2), 2 (key 4) and 3 (key 6).
    // Keys 1, 3, 5 and 7 are left, and position 4 is then past the end.
    EXPECT_EQ(CFDictionaryGetCount(mDictionary), 4);
}

// Three pairs with two equal names give two entries, and "last" wins over "first". The repeated
// name is a created string, so the match has to be by content.
TEST(Dictionary, CreateFromArraysKeepsTheLaterValueOfARepeatedKey) {
    CFStringRef repeated = CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8);
    const void* keys[] = {CFSTR("name"), CFSTR("version"), repeated};
    const void* values[] = {CFSTR("first"), CFSTR("0"), CFSTR("last")};
    CFDictionaryRef dictionary = CFDictionaryCreate(
        nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 2);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), CFSTR("last"));
    // An immutable dictionary refuses changes.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(dictionary), CFSTR("x"), CFSTR("y"));
    CFDictionaryRemoveValue(const_cast<CFMutableDictionaryRef>(dictionary), CFSTR("name"));
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 2);
    CFRelease(dictionary);
    CFRelease(repeated);

    // One null key, or a missing values array for a nonzero count, refuses the whole dictionary,
    // even without callbacks.
    const void* nullKey[] = {nullptr};
    EXPECT_EQ(CFDictionaryCreate(nullptr, nullKey, values, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFDictionaryCreate(nullptr, keys, nullptr, 1, nullptr, nullptr), nullptr);
}

// Null callbacks mean bare pointers: sameText has the same text as key but another address, so it
// finds nothing. The caller must keep keys and values alive while the dictionary is in use.
TEST(Dictionary, WithoutCallBacksKeysMatchByAddressAndNothingIsRetained) {
    CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
    CFStringRef sameText = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 4, nullptr, nullptr);
    CFDictionarySetValue(dictionary, key, sameText);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(sameText), 1);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, key), sameText);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, sameText), nullptr);
    CFRelease(dictionary);
    // Freeing the dictionary must not release what it never retained, so the test still owns its
    // reference.
    EXPECT_EQ(CFGetRetainCount(key), 1);
    CFRelease(key);
    CFRelease(sameText);
}

TEST(Dictionary, EqualDictionariesMatchKeyByKeyInAnyOrder) {
    const std::int32_t zero = 0;
    CFNumberRef version = CFNumberCreate(nullptr, kCFNumberSInt32Type, &zero);
    const void* keys[] = {CFSTR("version"), CFSTR("name")};
    const void* values[] = {version, CFSTR("Untitled")};
    const void* keysReversed[] = {CFSTR("name"), CFSTR("version")};
    const void* valuesReversed[] = {CFSTR("Untitled"), version};
    // The string "0" stands where a and b hold the number 0, so c differs from them in the kind of
    // one value only.
    const void* valuesOther[] = {CFSTR("Untitled"), CFSTR("0")};
    const auto make = [](const void** k, const void** v) {
        return CFDictionaryCreate(nullptr, k, v, 2, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks);
    };
    CFDictionaryRef a = make(keys, values);
    CFDictionaryRef b = make(keysReversed, valuesReversed);
    CFDictionaryRef c = make(keysReversed, valuesOther);
    EXPECT_TRUE(CFEqual(a, b));
    // Equal dictionaries have to hash alike, so the hash may not depend on the order in which
    // entries were added.
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, c));
    for (CFDictionaryRef dictionary : {a, b, c})
        CFRelease(dictionary);
    CFRelease(version);
}

} // namespace
