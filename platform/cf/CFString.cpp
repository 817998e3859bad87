// Strings: created strings keep their UTF-8 text in the same block, right after the object.
#include "cf/CFObject.h"

#include <cstring>

namespace corvane_cf {
namespace {

// Narrows a reference to a string, so null or a value of another kind takes the same path in every
// public function below.
const CFStringObject* StringOf(CFStringRef string) noexcept {
    return HeaderOf(string, kCFObjectTypeString) != nullptr ? string : nullptr;
}

bool IsAscii(const char* text, CFIndex byteLength) noexcept {
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass as ASCII.
    // An empty text counts as ASCII.
    for (CFIndex i = 0; i < byteLength; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Text in either encoding is stored byte for byte, since ASCII is a subset of UTF-8; a third
// encoding would need real conversion here and in the readers.
bool IsSupported(CFStringEncoding encoding) noexcept {
    return encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII;
}

// A new string of byteLength bytes of text, or null when the text is not valid in the encoding.
CFStringRef MakeString(CFAllocatorRef allocator, const char* text, CFIndex byteLength,
                       CFStringEncoding encoding) noexcept {
    // The object size and the NUL are subtracted from the limit instead of added to byteLength, so
    // a huge length cannot overflow the test.
    if (!IsSupported(encoding) || byteLength < 0 ||
        byteLength > kMaxAllocationSize - CFIndex{sizeof(CFStringObject)} - 1)
        return nullptr;
    if (encoding == kCFStringEncodingASCII && !IsAscii(text, byteLength)) return nullptr;
    // Counting also validates: "é" (C3 A9) gives 1, a four-byte sequence gives 2, and malformed
    // bytes or a NUL give -1. Doing it before Allocate leaves nothing to free on refusal.
    const CFIndex length = Utf16Length(text, static_cast<std::size_t>(byteLength));
    if (length < 0) return nullptr;
    // One block holds object, text and NUL, so "Gain" takes the object size plus 5 bytes and goes
    // away with a single deallocation.
    void* block = Allocate(allocator, CFIndex{sizeof(CFStringObject)} + byteLength + 1);
    if (block == nullptr) return nullptr;
    auto* string = static_cast<CFStringObject*>(block);
    char* ownText = static_cast<char*>(block) + sizeof(CFStringObject);
    if (byteLength > 0) std::memcpy(ownText, text, static_cast<std::size_t>(byteLength));
    ownText[byteLength] = '\0';
    InitHeader(string->header, kCFObjectTypeString, 0, allocator);
    string->bytes = ownText;
    string->byteLength = byteLength;
    string->length = length;
    return string;
}

// Bytes from 0x80 up pass unchanged, so folding cannot break a multi-byte sequence.
unsigned char FoldAscii(unsigned char byte) noexcept {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

} // namespace

// Compares bytes without Unicode normalisation: "é" as C3 A9 differs from e plus combining accent,
// 65 CC 81. The length test comes first and keeps memcmp inside both texts.
bool StringsEqual(const CFStringObject& first, const CFStringObject& second) noexcept {
    return first.byteLength == second.byteLength &&
           std::memcmp(first.bytes, second.bytes, static_cast<std::size_t>(first.byteLength)) == 0;
}

// Hashes exactly the bytes StringsEqual compares, so equal strings hash alike, whether constant or
// created.
CFHashCode HashString(const CFStringObject& string) noexcept {
    return HashBytes(string.bytes, string.byteLength);
}

} // namespace corvane_cf

using namespace corvane_cf;

CFTypeID CFStringGetTypeID() noexcept {
    return kCFObjectTypeString;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                      CFStringEncoding encoding) noexcept {
    if (text == nullptr) return nullptr;
    return MakeString(allocator, text, static_cast<CFIndex>(std::strlen(text)), encoding);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes, CFIndex byteCount,
                                    CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) noexcept {
    // Null bytes are accepted with a count of 0 and make an empty string.
    if (byteCount < 0 || (bytes == nullptr && byteCount > 0)) return nullptr;
    const auto* text = reinterpret_cast<const char*>(bytes);
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    // The count is tested before memcmp reads three bytes. EF BB BF 47 becomes "G" with a count of
    // 1; a lone mark becomes the empty string.
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF8 && byteCount >= 3 &&
        std::memcmp(text, kByteOrderMark, 3) == 0) {
        text += 3;
        byteCount -= 3;
    }
    return MakeString(allocator, byteCount > 0 ? text : "", byteCount, encoding);
}

CFIndex CFStringGetLength(CFStringRef string) noexcept {
    const CFStringObject* object = StringOf(string);
    return object != nullptr ? object->length : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) noexcept {
    // The upper limit keeps length * 3 within 64 bits.
    if (length < 0 || length > kMaxAllocationSize || !IsSupported(encoding)) return -1;
    // One UTF-16 unit takes at most 3 UTF-8 bytes (a pair of surrogates takes 4 for 2 units).
    return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) noexcept {
    if (buffer == nullptr || bufferSize <= 0) return false;
    // Emptied before the other checks, so each later failure leaves "" in the buffer.
    buffer[0] = '\0';
    const CFStringObject* object = StringOf(string);
    // Equality fails too, because the NUL needs a byte: "Gain" fits in 5 bytes but not in 4.
    if (object == nullptr || !IsSupported(encoding) || object->byteLength >= bufferSize)
        return false;
    if (encoding == kCFStringEncodingASCII && !IsAscii(object->bytes, object->byteLength))
        return false;
    std::memcpy(buffer, object->bytes, static_cast<std::size_t>(object->byteLength) + 1);
    return true;
}

// Asking for ASCII scans the whole text on each call; asking for UTF-8 does not.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) noexcept {
    const CFStringObject* object = StringOf(string);
    if (object == nullptr || !IsSupported(encoding)) return nullptr;
    if (encoding == kCFStringEncodingASCII && !IsAscii(object->bytes, object->byteLength))
        return nullptr;
    return object->bytes;
}

CFComparisonResult CFStringCompare(CFStringRef first, CFStringRef second,
                                   CFStringCompareFlags options) noexcept {
    const CFStringObject* a = StringOf(first);
    const CFStringObject* b = StringOf(second);
    if (a == nullptr || b == nullptr) {
        if (a == nullptr && b == nullptr) return kCFCompareEqualTo;
        return a == nullptr ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // UTF-8 byte order is code point order.
    const bool foldCase = (options & kCFCompareCaseInsensitive) != 0;
    const CFIndex common = a->byteLength < b->byteLength ? a->byteLength : b->byteLength;
    // The first differing byte decides. Bytes are compared unsigned so that non-ASCII text sorts
    // after ASCII. "Gain" precedes "gain" (0x47 < 0x67) unless folding makes them equal.
    for (CFIndex i = 0; i < common; ++i) {
        unsigned char x = static_cast<unsigned char>(a->bytes[i]);
        unsigned char y = static_cast<unsigned char>(b->bytes[i]);
        if (foldCase) {
            x = FoldAscii(x);
            y = FoldAscii(y);
        }
        if (x != y) return x < y ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // With the common part equal, the shorter string comes first: "Gain" before "Gains".
    if (a->byteLength == b->byteLength) return kCFCompareEqualTo;
    return a->byteLength < b->byteLength ? kCFCompareLessThan : kCFCompareGreaterThan;
}
