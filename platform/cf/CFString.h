// Immutable strings of Unicode text, held as UTF-8 without any U+0000 inside.
//
// CFSTR("text") names a constant string: an immortal object built entirely at compile time in
// the binary that uses it (no allocation, no registration, no initialisation at load), so it can
// initialise namespace-scope constants anywhere: `static const CFStringRef kName = CFSTR("Gain");`.
// Retaining or releasing it does nothing. Two CFSTR of the same text in different modules may be
// different objects: compare strings with CFEqual or CFStringCompare, never by address. A
// constant string lives in the binary that names it: a module's constants, and containers that
// hold them, must not be used after the module is unloaded.
//
// Lengths count UTF-16 code units, as property-list strings do; the UTF-8 form of a string of
// length n takes at most 3n bytes plus the terminating NUL.
//
// Threads: any thread may call any function here (strings are immutable).
#pragma once

#include "cf/CFBase.h"

#include <cstddef>

enum CFStringEncoding : std::uint32_t {
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
};

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1u << 0, // folds ASCII letters only
};

// The layout of every string, public for CFSTR only.
struct CFStringObject {
    CFObjectHeader header;
    const char* bytes;  // UTF-8, NUL-terminated
    CFIndex byteLength; // without the terminating NUL
    CFIndex length;     // in UTF-16 code units
};
using CFStringRef = const CFStringObject*;

namespace corvane_cf {

// The text of a string literal as a template argument.
template <std::size_t Size> struct StringLiteral {
    char chars[Size];
    consteval StringLiteral(const char (&text)[Size]) {
        for (std::size_t i = 0; i < Size; ++i)
            chars[i] = text[i];
    }
};

// Reads one UTF-8 sequence at text[index] of a text of byteLength bytes; returns the number of
// bytes it takes and stores its code point, or returns 0 when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates, code points above U+10FFFF and U+0000 included).
constexpr std::size_t DecodeUtf8(const char* text, std::size_t byteLength, std::size_t index,
                                 char32_t& codePoint) noexcept {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(index);
    std::size_t size = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead == 0) return 0;
    if (lead < 0x80)
        size = 1, value = lead, smallest = 0;
    else if ((lead & 0xE0u) == 0xC0u)
        size = 2, value = lead & 0x1Fu, smallest = 0x80;
    else if ((lead & 0xF0u) == 0xE0u)
        size = 3, value = lead & 0x0Fu, smallest = 0x800;
    else if ((lead & 0xF8u) == 0xF0u)
        size = 4, value = lead & 0x07u, smallest = 0x10000;
    else
        return 0;
    if (size > byteLength - index) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned char next = byteAt(index + i);
        if ((next & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return size;
}

// The length in UTF-16 code units of well-formed UTF-8 text, or -1 when it is not well-formed.
constexpr CFIndex Utf16Length(const char* text, std::size_t byteLength) noexcept {
    CFIndex units = 0;
    for (std::size_t index = 0; index < byteLength;) {
        char32_t codePoint = 0;
        const std::size_t size = DecodeUtf8(text, byteLength, index, codePoint);
        if (size == 0) return -1;
        units += codePoint >= 0x10000 ? 2 : 1;
        index += size;
    }
    return units;
}

consteval CFIndex ConstantStringLength(const char* text, std::size_t byteLength) {
    const CFIndex length = Utf16Length(text, byteLength);
    if (length < 0) throw "CFSTR needs well-formed UTF-8 text without NUL"; // stops compilation
    return length;
}

template <StringLiteral Text>
inline constexpr CFStringObject kConstantString{
    {kCFObjectSignature, kCFObjectTypeString, kCFObjectImmortal, kCFImmortalRetainCount, nullptr},
    Text.chars,
    static_cast<CFIndex>(sizeof(Text.chars) - 1),
    ConstantStringLength(Text.chars, sizeof(Text.chars) - 1)};

} // namespace corvane_cf

// A constant string of the literal's text (see the top of this header).
#define CFSTR(literal) (&::corvane_cf::kConstantString<literal>)

extern "C" {

// The type identifier of strings.
CORVANE_CF_API CFTypeID CFStringGetTypeID() noexcept;

// A new string with the text of a NUL-terminated C string in the given encoding (UTF-8 or
// ASCII); the caller owns the one reference. Null when the text is null or not valid in that
// encoding, the encoding is another, or memory runs out.
CORVANE_CF_API CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                                     CFStringEncoding encoding) noexcept;

// A new string with the text of byteCount bytes in the given encoding (UTF-8 or ASCII). With
// isExternalRepresentation a leading UTF-8 byte-order mark is dropped. Null on the same grounds
// as CFStringCreateWithCString, and also when the bytes hold a NUL.
CORVANE_CF_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes,
                                                   CFIndex byteCount, CFStringEncoding encoding,
                                                   Boolean isExternalRepresentation) noexcept;

// The length in UTF-16 code units; 0 for anything that is not a string.
CORVANE_CF_API CFIndex CFStringGetLength(CFStringRef string) noexcept;

// The largest number of bytes that length UTF-16 code units take in the encoding, without the
// terminating NUL; -1 for an unsupported encoding or a negative length.
CORVANE_CF_API CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length,
                                                         CFStringEncoding encoding) noexcept;

// Copies the text with its terminating NUL into buffer of bufferSize bytes. Returns
// false, writing nothing past the buffer, when the text does not fit, cannot be written in the
// encoding or the arguments are invalid; a buffer of at least one byte then holds "".
CORVANE_CF_API Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                                          CFStringEncoding encoding) noexcept;

// The string's own NUL-terminated text when it can be handed out in the encoding
// without conversion (always for UTF-8, for ASCII when all the text is ASCII), else null. The
// pointer lives as long as the string.
CORVANE_CF_API const char* CFStringGetCStringPtr(CFStringRef string,
                                                 CFStringEncoding encoding) noexcept;

// Orders two strings by code point (kCFCompareCaseInsensitive folds ASCII letters).
// Anything that is not a string orders before every string and equal to anything else that is
// not a string.
CORVANE_CF_API CFComparisonResult CFStringCompare(CFStringRef first, CFStringRef second,
                                                  CFStringCompareFlags options) noexcept;

} // extern "C"
