/*
 * Writes and reads the words of saved element records. Writing appends a head and then its
 * entries; reading takes the place, then the count, then that many entries, and each step moves
 * the cursor only when it succeeds. Words are put together byte by byte, so neither the
 * processor's byte order nor the alignment of the data matters.
 */
#include "sdk/StateBlob.h"

#include <bit>

namespace {

constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kEntryBytes = 2 * kWordBytes;

// A cursor beyond the end counts as zero bytes left; the bare unsigned subtraction would wrap to a
// huge number.
std::size_t Remaining(const BlobCursor& inCursor) noexcept {
    return inCursor.position < inCursor.length ? inCursor.length - inCursor.position : 0;
}

// The word at the cursor; the caller has checked that four bytes remain.
UInt32 WordAt(const BlobCursor& inCursor, std::size_t inOffset) noexcept {
    const std::uint8_t* word = inCursor.bytes + inCursor.position + inOffset;
    // Widening to UInt32 before the shift keeps a top byte of 0x80 or more out of an int's sign
    // bit. The bytes 00 00 01 02 give 258.
    return UInt32(word[0]) << 24 | UInt32(word[1]) << 16 | UInt32(word[2]) << 8 | UInt32(word[3]);
}

// Appends inWord as four bytes, the most significant first.
void AppendBigEndianWord(std::vector<std::uint8_t>& ioBlob, UInt32 inWord) {
    for (int shift = 24; shift >= 0; shift -= 8)
        ioBlob.push_back(std::uint8_t(inWord >> shift));
}

} // namespace

void AppendRecordHead(std::vector<std::uint8_t>& ioBlob, AudioUnitScope inScope,
                      AudioUnitElement inElement, UInt32 inEntryCount) {
    AppendBigEndianWord(ioBlob, inScope);
    AppendBigEndianWord(ioBlob, inElement);
    AppendBigEndianWord(ioBlob, inEntryCount);
}

void AppendRecordEntry(std::vector<std::uint8_t>& ioBlob, AudioUnitParameterID inID,
                       AudioUnitParameterValue inValue) {
    AppendBigEndianWord(ioBlob, inID);
    // The bit pattern is stored, not a converted number: 1.0 becomes 3F 80 00 00.
    AppendBigEndianWord(ioBlob, std::bit_cast<UInt32>(inValue));
}

bool ReadRecordPlace(BlobCursor& ioCursor, AudioUnitScope& outScope,
                     AudioUnitElement& outElement) noexcept {
    if (Remaining(ioCursor) < 2 * kWordBytes) return false;
    outScope = WordAt(ioCursor, 0);
    outElement = WordAt(ioCursor, kWordBytes);
    ioCursor.position += 2 * kWordBytes;
    return true;
}

bool ReadRecordCount(BlobCursor& ioCursor, UInt32& outEntryCount) noexcept {
    const std::size_t remaining = Remaining(ioCursor);
    if (remaining < kWordBytes) return false;
    // The count stays local until it is known to fit. With 28 bytes left, 24 follow the count: 3
    // entries fit exactly, while 4 would need 32 and are refused.
    const UInt32 count = WordAt(ioCursor, 0);
    // In 64 bits: 8 * n cannot overflow for any 32-bit n.
    if (std::uint64_t(count) * kEntryBytes > remaining - kWordBytes) return false;
    outEntryCount = count;
    ioCursor.position += kWordBytes;
    return true;
}

bool ReadRecordEntry(BlobCursor& ioCursor, AudioUnitParameterID& outID,
                     AudioUnitParameterValue& outValue) noexcept {
    if (Remaining(ioCursor) < kEntryBytes) return false;
    outID = WordAt(ioCursor, 0);
    outValue = std::bit_cast<AudioUnitParameterValue>(WordAt(ioCursor, kWordBytes));
    ioCursor.position += kEntryBytes;
    return true;
}
