/*
 * Checks the byte strings: appending, changing the length, copying, the empty case and the refusal
 * of bad arguments. Most tests build the expected bytes in a std::vector beside the CFData and
 * compare the whole content through BytesOf. Calls that return nothing are judged by the length
 * and bytes they leave behind.
 */
#include "CountingAllocator.h"
#include "cf/CFData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes, so the result stays good after the data changes or is released. It builds a
// range from the byte pointer, which is why that pointer matters even at length 0.
std::vector<UInt8> BytesOf(CFDataRef data) {
    const UInt8* bytes = CFDataGetBytePtr(data);
    return std::vector<UInt8>(bytes, bytes + CFDataGetLength(data));
}

TEST(Data, AppendedRecordsComeOutInOrder) {
    CountingAllocator allocator;
    CFMutableDataRef blob = CFDataCreateMutable(allocator.Get(), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(CFDataGetLength(blob), 0);
    // Big-endian words as a parameter record writes them: scope, element, count.
    const UInt8 header[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    std::vector<UInt8> expected(header, header + sizeof header);
    CFDataAppendBytes(blob, header, sizeof header);
    for (UInt8 id = 0; id < 8; ++id) { // past the first buffer, so it has to grow
        const UInt8 entry[] = {0, 0, 0, id, 0x43, 0x48, 0, 0};
        CFDataAppendBytes(blob, entry, sizeof entry);
        expected.insert(expected.end(), entry, entry + sizeof entry);
    }
    // 12 header bytes and 8 entries of 8 bytes: 12 + 64 = 76.
    EXPECT_EQ(CFDataGetLength(blob), 76);
    EXPECT_EQ(BytesOf(blob), expected);
    CFRelease(blob);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

// The source pointer lies inside the buffer being replaced, so the old bytes must stay readable
// until they are copied. The result is 1 to 16, twice.
TEST(Data, AppendingBytesFromItselfSurvivesTheBufferMoving) {
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    const UInt8 start[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CFDataAppendBytes(data, start, 16);
    // The buffer holds exactly 16 bytes, so this append moves it while reading from it.
    CFDataAppendBytes(data, CFDataGetBytePtr(data), 16);
    std::vector<UInt8> expected(start, start + 16);
    expected.insert(expected.end(), start, start + 16);
    EXPECT_EQ(BytesOf(data), expected);
    CFRelease(data);
}

TEST(Data, SetLengthZeroFillsGrowthAndDropsTheTail) {
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 4);
    const UInt8 bytes[] = {9, 9, 9};
    CFDataAppendBytes(data, bytes, 3);
    CFDataSetLength(data, 1);
    // The bytes at 1 and 2 held 9 before the cut. They must read as 0 now, so growing has to clear
    // old bytes as well as new memory.
    CFDataSetLength(data, 40);
    std::vector<UInt8> expected(40, 0);
    expected[0] = 9;
    EXPECT_EQ(BytesOf(data), expected);
    // 39 is the last valid index at length 40.
    CFDataGetMutableBytePtr(data)[39] = 7;
    EXPECT_EQ(CFDataGetBytePtr(data)[39], 7);
    CFRelease(data);
}

TEST(Data, ImmutableCopyIsIndependentAndRefusesChanges) {
    UInt8 source[] = {1, 2, 3};
    CFDataRef data = CFDataCreate(nullptr, source, 3);
    // Changing the source after creation shows that the data took a copy.
    source[0] = 42;
    EXPECT_EQ(BytesOf(data), (std::vector<UInt8>{1, 2, 3}));
    auto* asMutable = const_cast<CFMutableDataRef>(data);
    CFDataAppendBytes(asMutable, source, 3);
    CFDataSetLength(asMutable, 0);
    // A null pointer here keeps callers from writing into immutable bytes.
    EXPECT_EQ(CFDataGetMutableBytePtr(asMutable), nullptr);
    EXPECT_EQ(CFDataGetLength(data), 3);
    CFRelease(data);
}

TEST(Data, EmptyByteStringsStillHaveABytePointer) {
    // A reader may memcpy zero bytes from it; that needs a valid pointer.
    CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
    CFMutableDataRef growing = CFDataCreateMutable(nullptr, 0);
    EXPECT_NE(CFDataGetBytePtr(empty), nullptr);
    EXPECT_NE(CFDataGetBytePtr(growing), nullptr);
    // Being mutable plays no part in equality; only the content counts.
    EXPECT_TRUE(CFEqual(empty, growing));
    CFRelease(empty);
    CFRelease(growing);
}

// Creation answers bad arguments with null; the append and length calls have no result, so they
// must leave the data as it was, at length 0.
TEST(Data, RefusesInvalidArguments) {
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, -1), nullptr);
    EXPECT_EQ(CFDataCreateMutable(nullptr, -1), nullptr);
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    const UInt8 byte = 1;
    CFDataAppendBytes(data, nullptr, 4);
    CFDataAppendBytes(data, &byte, -1);
    CFDataSetLength(data, -1);
    // Only one byte stands behind the pointer, so the length must be refused before anything is
    // read.
    CFDataAppendBytes(data, &byte, INT64_MAX); // no memory can hold it
    EXPECT_EQ(CFDataGetLength(data), 0);
    CFRelease(data);
}

} // namespace
