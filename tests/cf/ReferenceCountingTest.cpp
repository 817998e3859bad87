/*
 * Checks the ownership and identity rules common to strings, arrays, dictionaries, numbers and
 * data: counts, release through containers, tolerance of pointers that are not values, type
 * identifiers, and agreement of equality with hashing. Tests about freeing create their values
 * through a counting allocator and expect its live block count to return to zero. That allocator
 * is declared first in each such test, so it outlives the values made from it.
 */
#include "CountingAllocator.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ReferenceCounting, RetainedValueSurvivesOneReleaseAndIsFreedAtZero) {
    CountingAllocator allocator;
    CFStringRef string =
        CFStringCreateWithCString(allocator.Get(), "Untitled", kCFStringEncodingUTF8);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(CFGetRetainCount(string), 1);
    // CFRetain hands back its argument, so a retain can be used inside an expression.
    EXPECT_EQ(CFRetain(string), string);
    EXPECT_EQ(CFGetRetainCount(string), 2);

    CFRelease(string);
    // One live block means the object and its characters share a single allocation; storing the
    // text separately would change this number.
    EXPECT_EQ(allocator.LiveBlocks(), 1);
    EXPECT_EQ(CFGetRetainCount(string), 1);
    EXPECT_STREQ(CFStringGetCStringPtr(string, kCFStringEncodingUTF8), "Untitled");

    CFRelease(string);
    // After the last release the pointer is dangling, so only the allocator can be asked whether
    // the string is gone.
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(ReferenceCounting, ReleasingAContainerReleasesWhatItHoldsDownToTheLeaves) {
    CountingAllocator allocator;
    const CFAllocatorRef a = allocator.Get();
    // These callbacks make the containers retain what is inserted and release it on destruction,
    // which lets the test drop its own references early.
    CFMutableDictionaryRef state = CFDictionaryCreateMutable(a, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
    CFMutableArrayRef list = CFArrayCreateMutable(a, 0, &kCFTypeArrayCallBacks);
    const std::int32_t zero = 0;
    CFNumberRef version = CFNumberCreate(a, kCFNumberSInt32Type, &zero);
    CFMutableDataRef blob = CFDataCreateMutable(a, 0);
    CFDataAppendBytes(blob, reinterpret_cast<const UInt8*>("abcd"), 4);
    CFArrayAppendValue(list, version);
    CFDictionarySetValue(state, CFSTR("version"), version);
    CFDictionarySetValue(state, CFSTR("data"), blob);
    CFDictionarySetValue(state, CFSTR("list"), list);
    // From here the containers are the only owners: version is held by both list and state, blob
    // and list by state alone. Releasing state must therefore free list first before version can
    // reach zero.
    CFRelease(version);
    CFRelease(blob);
    CFRelease(list);
    // The number of blocks per container is left open, but it must not be zero, or the final check
    // would pass even if nothing had used this allocator.
    EXPECT_GT(allocator.LiveBlocks(), 0);

    CFRelease(state);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(ReferenceCounting, NullAndForeignPointersAreIgnored) {
    CFRelease(nullptr);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
    EXPECT_EQ(CFGetTypeID(nullptr), kCFNotATypeID);
    EXPECT_EQ(CFHash(nullptr), 0u);

    // A plain C string where a value was expected: a classic slip that must not crash, and a
    // block of zeros, as a freshly cleared record.
    const char* text = "Octaves";
    // The alignment keeps a misaligned address from being the reason this block is turned down;
    // its zero contents have to be.
    alignas(16) const unsigned char zeros[64] = {};
    // Of text and text + 1, one is at an odd address, so a misaligned pointer is tried wherever
    // the literal lands.
    for (const void* foreign : {static_cast<const void*>(text), static_cast<const void*>(zeros),
                                static_cast<const void*>(text + 1)}) {
        SCOPED_TRACE(foreign);
        EXPECT_EQ(CFRetain(foreign), foreign);
        CFRelease(foreign);
        EXPECT_EQ(CFGetRetainCount(foreign), 0);
        EXPECT_EQ(CFGetTypeID(foreign), kCFNotATypeID);
        EXPECT_FALSE(CFEqual(foreign, CFSTR("Octaves")));
    }
    EXPECT_STREQ(text, "Octaves");
}

TEST(ReferenceCounting, EachKindReportsItsOwnTypeIdentifier) {
    const double half = 0.5;
    CFStringRef string = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
    // A null value list is valid here because the count is 0; the dictionary and data below rely
    // on the same rule.
    CFArrayRef array = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    CFDictionaryRef dictionary =
        CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
    CFDataRef data = CFDataCreate(nullptr, nullptr, 0);

    // A constant and a created string both appear, since they must report the same identifier
    // although they come about differently.
    const struct {
        CFTypeRef value;
        CFTypeID expected;
    } cases[] = {
        {CFSTR("constant"), CFStringGetTypeID()},
        {string, CFStringGetTypeID()},
        {array, CFArrayGetTypeID()},
        {dictionary, CFDictionaryGetTypeID()},
        {number, CFNumberGetTypeID()},
        {data, CFDataGetTypeID()},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.value, nullptr);
        EXPECT_EQ(CFGetTypeID(c.value), c.expected);
    }
    const CFTypeID ids[] = {CFStringGetTypeID(), CFArrayGetTypeID(), CFDictionaryGetTypeID(),
                            CFNumberGetTypeID(), CFDataGetTypeID()};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_NE(ids[i], kCFNotATypeID);
        // Starting at i + 1 compares each pair once, 10 comparisons for five identifiers.
        for (std::size_t j = i + 1; j < std::size(ids); ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
    // The casts give the list one element type. The constant string is left out because the test
    // holds no reference to it.
    for (CFTypeRef value : {CFTypeRef(string), CFTypeRef(array), CFTypeRef(dictionary),
                            CFTypeRef(number), CFTypeRef(data)})
        CFRelease(value);
}

TEST(ReferenceCounting, RetainsAndReleasesFromManyThreadsBalanceExactly) {
    CountingAllocator allocator;
    CFStringRef shared =
        CFStringCreateWithCString(allocator.Get(), "shared", kCFStringEncodingUTF8);
    ASSERT_NE(shared, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([shared] {
            // Both retains precede both releases, so the count never drops below the main thread's
            // 1 and peaks at 1 + 4 * 2 = 9. A lost update among the 800000 retains and as many
            // releases would leave a wrong count or free the string early.
            for (int i = 0; i < kRounds; ++i) {
                CFRetain(shared);
                CFRetain(shared);
                CFRelease(shared);
                CFRelease(shared);
            }
        });
    // The count is settled only once every thread has ended, and destroying a thread that is still
    // joinable would terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(CFGetRetainCount(shared), 1);
    EXPECT_EQ(allocator.LiveBlocks(), 1);
    CFRelease(shared);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(ReferenceCounting, EqualValuesHashAlike) {
    CFStringRef created = CFStringCreateWithCString(nullptr, "Gain", kCFStringEncodingUTF8);
    const std::int32_t whole = 36;
    const float wholeAsFloat = 36.0f;
    CFNumberRef integer = CFNumberCreate(nullptr, kCFNumberSInt32Type, &whole);
    CFNumberRef real = CFNumberCreate(nullptr, kCFNumberFloatType, &wholeAsFloat);
    const UInt8 bytes[] = {1, 2, 3};
    CFDataRef first = CFDataCreate(nullptr, bytes, 3);
    CFDataRef second = CFDataCreate(nullptr, bytes, 3);

    const std::pair<CFTypeRef, CFTypeRef> pairs[] = {
        {CFSTR("Gain"), created}, {integer, real}, {first, second}};
    // Equality is tried in both orders because a comparison chosen by the first argument's kind
    // could be right one way round and wrong the other.
    for (const auto& [a, b] : pairs) {
        EXPECT_TRUE(CFEqual(a, b));
        EXPECT_TRUE(CFEqual(b, a));
        EXPECT_EQ(CFHash(a), CFHash(b));
    }
    EXPECT_FALSE(CFEqual(CFSTR("36"), integer)); // different kinds are never equal
    for (CFTypeRef value : {CFTypeRef(created), CFTypeRef(integer), CFTypeRef(real),
                            CFTypeRef(first), CFTypeRef(second)})
        CFRelease(value);
}

} // namespace
