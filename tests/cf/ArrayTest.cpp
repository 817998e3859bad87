/*
 * Checks the array functions: what an array retains and releases, the order and lookup of its
 * elements, growth, equality, and the arguments that creation refuses. The fixture tests read
 * retain counts of two strings before and after an array holds them, so a missing or extra retain
 * shows at once. Blocks drawn from a CountingAllocator must all be back at the end, which catches
 * leaks that retain counts cannot show.
 */
#include "CountingAllocator.h"
#include "cf/CFArray.h"
#include "cf/CFNumber.h"
#include "cf/CFString.h"

#include <gtest/gtest.h>

namespace {

// Two created strings whose retain counts the tests watch.
class ArrayOfCreatedStrings : public testing::Test {
protected:
    void SetUp() override {
        mFirst = CFStringCreateWithCString(mAllocator.Get(), "Comb", kCFStringEncodingUTF8);
        mSecond = CFStringCreateWithCString(mAllocator.Get(), "Biquad", kCFStringEncodingUTF8);
        ASSERT_NE(mFirst, nullptr);
        ASSERT_NE(mSecond, nullptr);
    }
    // Each test must have released its array by now. An array still holding blocks from mAllocator
    // makes the count below nonzero, even if the test's own checks passed.
    void TearDown() override {
        CFRelease(mFirst);
        CFRelease(mSecond);
        EXPECT_EQ(mAllocator.LiveBlocks(), 0);
    }

    // The strings and the arrays give their memory back to this allocator, so it has to outlive
    // them; as a member it is destroyed only after TearDown.
    CountingAllocator mAllocator;
    CFStringRef mFirst = nullptr;
    CFStringRef mSecond = nullptr;
};

// The same string fills two slots, and each slot holds a reference of its own: 1 from creation
// plus 2 makes 3 for mFirst, 1 plus 1 makes 2 for mSecond.
TEST_F(ArrayOfCreatedStrings, WithTypeCallBacksRetainsElementsAndReleasesThemWhenFreed) {
    const void* values[] = {mFirst, mSecond, mFirst};
    CFArrayRef array = CFArrayCreate(mAllocator.Get(), values, 3, &kCFTypeArrayCallBacks);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(CFGetRetainCount(mFirst), 3);
    EXPECT_EQ(CFGetRetainCount(mSecond), 2);
    EXPECT_EQ(CFArrayGetCount(array), 3);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), mSecond);

    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(mFirst), 1);
    EXPECT_EQ(CFGetRetainCount(mSecond), 1);
}

// With null callbacks the array stores bare pointers, so whoever fills it must keep the elements
// alive for as long as the array is used.
TEST_F(ArrayOfCreatedStrings, WithoutCallBacksNeitherRetainsNorReleases) {
    const void* values[] = {mFirst, mSecond};
    CFArrayRef array = CFArrayCreate(mAllocator.Get(), values, 2, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(CFGetRetainCount(mFirst), 1);
    EXPECT_EQ(CFGetRetainCount(mSecond), 1);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(mFirst), 1);
    EXPECT_EQ(CFGetRetainCount(mSecond), 1);
}

// Capacity 0 sets no limit: both appends are kept, in order, and each takes one reference that
// freeing the array gives back.
TEST_F(ArrayOfCreatedStrings, MutableArrayRetainsEachAppendedValue) {
    CFMutableArrayRef array = CFArrayCreateMutable(mAllocator.Get(), 0, &kCFTypeArrayCallBacks);
    ASSERT_NE(array, nullptr);
    CFArrayAppendValue(array, mFirst);
    CFArrayAppendValue(array, mSecond);
    EXPECT_EQ(CFGetRetainCount(mFirst), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), mFirst);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), mSecond);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(mFirst), 1);
    EXPECT_EQ(CFGetRetainCount(mSecond), 1);
}

// The cast only gets the call past the compiler. The array itself must know that it is immutable
// and drop the append without retaining mSecond, whose count stays 1.
TEST_F(ArrayOfCreatedStrings, ImmutableArrayIgnoresAppends) {
    const void* values[] = {mFirst};
    CFArrayRef array = CFArrayCreate(mAllocator.Get(), values, 1, &kCFTypeArrayCallBacks);
    ASSERT_NE(array, nullptr);
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(array), mSecond);
    EXPECT_EQ(CFArrayGetCount(array), 1);
    EXPECT_EQ(CFGetRetainCount(mSecond), 1);
    CFRelease(array);
}

// A menu's index is its value, so every entry must come back at the position it was given.
TEST(Array, MenuOfConstantStringsKeepsItsOrder) {
    const void* entries[] = {CFSTR("Comb"),   CFSTR("Second-order bandpass"), CFSTR("Butterworth"),
                             CFSTR("Biquad"), CFSTR("Constant gain"),         CFSTR("Goertzel")};
    CFArrayRef menu = CFArrayCreate(kCFAllocatorDefault, entries, 6, nullptr);
    ASSERT_NE(menu, nullptr);
    // A fatal check, as the loop below reads six entries.
    ASSERT_EQ(CFArrayGetCount(menu), 6);
    for (CFIndex i = 0; i < 6; ++i)
        EXPECT_EQ(CFArrayGetValueAtIndex(menu, i), entries[i]);
    CFRelease(menu); // frees the array only: the constant strings stay
    EXPECT_STREQ(CFStringGetCStringPtr(CFSTR("Goertzel"), kCFStringEncodingUTF8), "Goertzel");
}

TEST(Array, OutOfRangeIndexGivesNull) {
    const void* entries[] = {CFSTR("Octaves"), CFSTR("Fifths")};
    CFArrayRef menu = CFArrayCreate(nullptr, entries, 2, nullptr);
    // 2 is the first index past the end. Both 1 << 40 and INT64_MIN have 32 zero low bits, so an
    // index cut to 32 bits would wrongly find entry 0.
    for (CFIndex index : {CFIndex{-1}, CFIndex{2}, CFIndex{1} << 40, INT64_MIN})
        EXPECT_EQ(CFArrayGetValueAtIndex(menu, index), nullptr) << index;
    CFRelease(menu);
}

// Refusal is a null result: for a positive count without values, a negative count, or callbacks of
// a version other than 0.
TEST(Array, RefusesInvalidCreationArguments) {
    const CFArrayCallBacks laterVersion{1, nullptr, nullptr, nullptr};
    EXPECT_EQ(CFArrayCreate(nullptr, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(CFArrayCreate(nullptr, nullptr, -1, nullptr), nullptr);
    // Zero elements need no values, so the callbacks' version is the only reason left to refuse.
    EXPECT_EQ(CFArrayCreate(nullptr, nullptr, 0, &laterVersion), nullptr);
    EXPECT_EQ(CFArrayCreateMutable(nullptr, -1, nullptr), nullptr);
    // A count that no memory can hold must fail cleanly rather than overflow a size.
    const void* one[] = {CFSTR("x")};
    EXPECT_EQ(CFArrayCreate(nullptr, one, INT64_MAX, nullptr), nullptr);
}

TEST(Array, GrowsThroughManyAppendsKeepingEveryValue) {
    CountingAllocator allocator;
    // Room for 2 is asked for and 1000 values follow, so the storage has to move with its contents
    // intact.
    CFMutableArrayRef array = CFArrayCreateMutable(allocator.Get(), 2, &kCFTypeArrayCallBacks);
    constexpr std::int32_t kCount = 1000;
    for (std::int32_t i = 0; i < kCount; ++i) {
        CFNumberRef number = CFNumberCreate(allocator.Get(), kCFNumberSInt32Type, &i);
        CFArrayAppendValue(array, number);
        // The array now holds the only reference to the number, and releasing the array must free
        // it.
        CFRelease(number);
    }
    ASSERT_EQ(CFArrayGetCount(array), kCount);
    for (std::int32_t i = 0; i < kCount; ++i) {
        // No stored number is -1, so a read that fails cannot pass for a match.
        std::int32_t value = -1;
        CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(array, i)),
                         kCFNumberSInt32Type, &value);
        ASSERT_EQ(value, i);
    }
    CFRelease(array);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

// created is a different object from the constant with the same text, so a and b are equal only if
// their elements are compared by content. Equal arrays must also hash alike, while a changed order
// or a missing last element makes them unequal.
TEST(Array, EqualArraysCompareElementByElement) {
    CFStringRef created = CFStringCreateWithCString(nullptr, "Fifths", kCFStringEncodingUTF8);
    const void* left[] = {CFSTR("Octaves"), CFSTR("Fifths")};
    const void* right[] = {CFSTR("Octaves"), created};
    const void* reversed[] = {CFSTR("Fifths"), CFSTR("Octaves")};
    CFArrayRef a = CFArrayCreate(nullptr, left, 2, &kCFTypeArrayCallBacks);
    CFArrayRef b = CFArrayCreate(nullptr, right, 2, &kCFTypeArrayCallBacks);
    CFArrayRef c = CFArrayCreate(nullptr, reversed, 2, &kCFTypeArrayCallBacks);
    CFArrayRef shorter = CFArrayCreate(nullptr, left, 1, &kCFTypeArrayCallBacks);
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, c));
    EXPECT_FALSE(CFEqual(a, shorter));
    for (CFArrayRef array : {a, b, c, shorter})
        CFRelease(array);
    CFRelease(created);
}

} // namespace
