// A reader handed a value of the wrong kind, or memory that runs out, must get a null or false
// answer and never crash.
#include "CountingAllocator.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// One value of every kind, each to be handed to the functions of all the other kinds.
class EveryKind : public testing::Test {
protected:
    // The container kinds are made mutable, so that a call that wrongly accepts one has something
    // it could change. The test owns each value until TearDown.
    void SetUp() override {
        const std::int32_t one = 1;
        mValues = {
            CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8),
            CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks),
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks),
            CFNumberCreate(nullptr, kCFNumberSInt32Type, &one),
            CFDataCreateMutable(nullptr, 0),
        };
        // A failed creation stops here: googletest does not run the test body after a fatal
        // failure in SetUp.
        for (CFTypeRef value : mValues)
            ASSERT_NE(value, nullptr);
    }
    // These releases also touch each object after the wrong functions have had it, so damage done
    // to its memory may show here.
    void TearDown() override {
        for (CFTypeRef value : mValues)
            CFRelease(value);
    }

    // Null always comes first, followed by the values of the four other kinds, so each test tries
    // five arguments. The pointers are borrowed from mValues and must not be released.
    std::vector<CFTypeRef> OtherThan(CFTypeID kind) const {
        std::vector<CFTypeRef> others{nullptr};
        for (CFTypeRef value : mValues)
            if (CFGetTypeID(value) != kind) others.push_back(value);
        return others;
    }

    std::vector<CFTypeRef> mValues;
};

// Each question has a fixed answer for a wrong kind or null: length 0, false, or a null pointer.
TEST_F(EveryKind, StringFunctionsRefuseOtherKinds) {
    for (CFTypeRef value : OtherThan(CFStringGetTypeID())) {
        const auto string = static_cast<CFStringRef>(value);
        char buffer[8] = "intact";
        EXPECT_EQ(CFStringGetLength(string), 0);
        EXPECT_FALSE(CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8));
        // The refusal still writes a terminator, so a caller that ignores the false result reads
        // an empty text and not what the buffer held before.
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(CFStringGetCStringPtr(string, kCFStringEncodingUTF8), nullptr);
        // A value that is no string sorts before a real one, so the comparison has an answer
        // without reading any text.
        EXPECT_EQ(CFStringCompare(string, CFSTR("name"), 0), kCFCompareLessThan);
    }
}

TEST_F(EveryKind, ArrayFunctionsRefuseOtherKinds) {
    for (CFTypeRef value : OtherThan(CFArrayGetTypeID())) {
        // CFTypeRef is a pointer to const, so const has to be cast away to reach the functions
        // that change an array.
        auto* array = static_cast<CFMutableArrayRef>(const_cast<void*>(value));
        // The append comes before the count, so an append that was wrongly taken would show there.
        CFArrayAppendValue(array, CFSTR("x"));
        EXPECT_EQ(CFArrayGetCount(array), 0);
        EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), nullptr);
    }
}

TEST_F(EveryKind, DictionaryFunctionsRefuseOtherKinds) {
    for (CFTypeRef value : OtherThan(CFDictionaryGetTypeID())) {
        auto* dictionary = static_cast<CFMutableDictionaryRef>(const_cast<void*>(value));
        // The three changing calls run first, and the lookups after them must find nothing.
        CFDictionarySetValue(dictionary, CFSTR("k"), CFSTR("v"));
        CFDictionaryAddValue(dictionary, CFSTR("k"), CFSTR("v"));
        CFDictionaryRemoveValue(dictionary, CFSTR("k"));
        // A marker that is not null: it shows that the output was left alone, where a null start
        // could not be told from a null written by the call.
        const void* found = CFSTR("unchanged");
        EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("k")), nullptr);
        EXPECT_FALSE(CFDictionaryGetValueIfPresent(dictionary, CFSTR("k"), &found));
        EXPECT_EQ(found, CFSTR("unchanged"));
        EXPECT_FALSE(CFDictionaryContainsKey(dictionary, CFSTR("k")));
        EXPECT_EQ(CFDictionaryGetCount(dictionary), 0);
        const void* keys[1] = {CFSTR("unchanged")};
        CFDictionaryGetKeysAndValues(dictionary, keys, nullptr);
        EXPECT_EQ(keys[0], CFSTR("unchanged"));
        // No entries means no calls, so the callback never sees a key from a foreign object.
        int calls = 0;
        CFDictionaryApplyFunction(
            dictionary, [](const void*, const void*, void* c) { ++*static_cast<int*>(c); }, &calls);
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(EveryKind, NumberFunctionsRefuseOtherKinds) {
    for (CFTypeRef value : OtherThan(CFNumberGetTypeID())) {
        const auto number = static_cast<CFNumberRef>(value);
        // The failed read must leave 7 in place, so a caller can set a default beforehand.
        std::int32_t out = 7;
        EXPECT_FALSE(CFNumberGetValue(number, kCFNumberSInt32Type, &out));
        EXPECT_EQ(out, 7);
        // 0 is not one of the CFNumberType constants, which start at 1, so it cannot be mistaken
        // for a real type.
        EXPECT_EQ(CFNumberGetType(number), CFNumberType(0));
        EXPECT_FALSE(CFNumberIsFloatType(number));
    }
}

TEST_F(EveryKind, DataFunctionsRefuseOtherKinds) {
    const UInt8 bytes[] = {1, 2, 3, 4};
    for (CFTypeRef value : OtherThan(CFDataGetTypeID())) {
        auto* data = static_cast<CFMutableDataRef>(const_cast<void*>(value));
        CFDataAppendBytes(data, bytes, 4);
        CFDataSetLength(data, 100);
        EXPECT_EQ(CFDataGetLength(data), 0);
        // A true data object has a byte pointer even when empty, so null here means that the value
        // is no data at all.
        EXPECT_EQ(CFDataGetBytePtr(data), nullptr);
        EXPECT_EQ(CFDataGetMutableBytePtr(data), nullptr);
    }
}

// All 25 pairs are compared, and only a value and itself may be equal. The array, the dictionary
// and the data are all empty, so the kind must be compared before the content.
TEST_F(EveryKind, ValuesOfDifferentKindsAreNeverEqual) {
    for (CFTypeRef a : mValues)
        for (CFTypeRef b : mValues)
            EXPECT_EQ(CFEqual(a, b), a == b);
}

TEST(OutOfMemory, EveryCreationReturnsNullAndLeavesNothingBehind) {
    CountingAllocator allocator;
    // With 0 allowed, the very first allocation of each creation fails.
    allocator.FailAfter(0);
    const CFAllocatorRef a = allocator.Get();
    const std::int32_t one = 1;
    const UInt8 byte = 0;
    const void* values[] = {CFSTR("x")};
    EXPECT_EQ(CFStringCreateWithCString(a, "x", kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFArrayCreate(a, values, 1, &kCFTypeArrayCallBacks), nullptr);
    EXPECT_EQ(CFArrayCreateMutable(a, 0, nullptr), nullptr);
    // The one-element array serves as both keys and values; what it holds does not matter here.
    EXPECT_EQ(CFDictionaryCreate(a, values, values, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFDictionaryCreateMutable(a, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFNumberCreate(a, kCFNumberSInt32Type, &one), nullptr);
    EXPECT_EQ(CFDataCreate(a, &byte, 1), nullptr);
    EXPECT_EQ(CFDataCreateMutable(a, 0), nullptr);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(OutOfMemory, DictionaryCreatedFromArraysGivesBackWhatItTookWhenMemoryRunsOut) {
    CFStringRef value = CFStringCreateWithCString(nullptr, "v", kCFStringEncodingUTF8);
    const void* keys[] = {CFSTR("a"), CFSTR("b"), CFSTR("c"), CFSTR("d"), CFSTR("e"),
                          CFSTR("f"), CFSTR("g"), CFSTR("h"), CFSTR("i"), CFSTR("j")};
    const void* values[10];
    // All ten entries share one value, so each reference that is not given back would raise the
    // same retain count.
    std::fill(std::begin(values), std::end(values), value);
    // Enough for the object, its first entries and its first table, not for growing them.
    CountingAllocator allocator;
    allocator.FailAfter(3);
    EXPECT_EQ(CFDictionaryCreate(allocator.Get(), keys, values, 10, &kCFTypeDictionaryKeyCallBacks,
                                 &kCFTypeDictionaryValueCallBacks),
              nullptr);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
    // Entries stored before the failure had retained the value, and the failed creation must undo
    // each of those. Only the test's own reference is left.
    EXPECT_EQ(CFGetRetainCount(value), 1);
    CFRelease(value);
}

TEST(OutOfMemory, FailedAppendOrSetTakesNoReference) {
    // The containers are made while memory is still available; value comes from the default
    // allocator, so it is neither refused nor counted here.
    CountingAllocator allocator;
    CFMutableArrayRef array = CFArrayCreateMutable(allocator.Get(), 0, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
        allocator.Get(), 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef value = CFStringCreateWithCString(nullptr, "v", kCFStringEncodingUTF8);
    allocator.FailAfter(0);
    // Both containers were made with capacity 0 and need memory for their first entry. The calls
    // cannot report the failure, so it shows only in the counts below.
    CFArrayAppendValue(array, value);
    CFDictionarySetValue(dictionary, CFSTR("k"), value);
    EXPECT_EQ(CFArrayGetCount(array), 0);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 0);
    // Retaining before the storage is secured, without undoing it, would leave this above 1.
    EXPECT_EQ(CFGetRetainCount(value), 1);
    allocator.FailAfter(-1);
    CFArrayAppendValue(array, value); // and the containers still work afterwards
    CFDictionarySetValue(dictionary, CFSTR("k"), value);
    // One reference each for the test, the array and the dictionary.
    EXPECT_EQ(CFGetRetainCount(value), 3);
    CFRelease(array);
    CFRelease(dictionary);
    CFRelease(value);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

} // namespace
