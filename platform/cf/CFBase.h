// Property-list values that cross between a host and a plug-in module: the common base.
//
// Every value is a reference-counted object made by this one shared library, so a value made in
// one module can be read, kept and released in another. The functions have C linkage and C
// argument types; the headers themselves need C++20 (for CFSTR). Nothing throws out of the
// library: every function is noexcept and reports failure by a null or false result.
//
// Every function checks its arguments: a null reference, or a reference to a value of another
// kind, gives a null, zero or false result and changes nothing. Type queries (CFGetTypeID and
// the per-kind CF...GetTypeID) are how a caller checks the kind of a value it was handed.
//
// Threads: retain and release are atomic, so one value may be retained and released from any
// number of threads, and an immutable value may be read from any number of threads. A mutable
// array, dictionary or byte string must not be changed while another thread uses it.
#pragma once

#include <cstdint>

#define CORVANE_CF_API __attribute__((visibility("default")))

using CFTypeRef = const void*;
using CFPropertyListRef = CFTypeRef;
using CFIndex = std::int64_t;
using CFTypeID = std::uint64_t;
using CFHashCode = std::uint64_t;
using CFOptionFlags = std::uint64_t;
using Boolean = unsigned char;
using UInt8 = std::uint8_t;

// Where a value's memory comes from. The record belongs to the caller and must outlive every
// value made through it; null (kCFAllocatorDefault) means the C library's malloc and free.
// allocate returns memory aligned as malloc's, or null when memory runs out.
struct CFAllocatorContext {
    void* info;
    void* (*allocate)(CFIndex size, void* info);
    void (*deallocate)(void* memory, void* info);
};
using CFAllocatorRef = const CFAllocatorContext*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// The type identifier that no value has: what CFGetTypeID answers for null or a foreign pointer.
inline constexpr CFTypeID kCFNotATypeID = 0;

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

// The header that every value starts with. It is public only so that CFSTR can build constant
// strings at compile time; callers never touch its fields.
struct CFObjectHeader {
    std::uint32_t signature; // kCFObjectSignature: tells the library's values from stray pointers
    std::uint16_t typeID;
    std::uint16_t flags;      // CFObjectFlag bits
    std::int64_t retainCount; // changed only through atomic operations; never for immortals
    CFAllocatorRef allocator; // the allocator that frees the value
};

namespace corvane_cf {
inline constexpr std::uint32_t kCFObjectSignature = 0x43765046u; // "CvPF" read as big-endian

enum CFObjectFlag : std::uint16_t {
    kCFObjectImmortal = 1u << 0, // constant: never retained, released, freed or written
    kCFObjectMutable = 1u << 1,  // made by a ...CreateMutable function
};

// The type identifiers, as the per-kind CF...GetTypeID functions answer them.
enum CFObjectType : std::uint16_t {
    kCFObjectTypeString = 1,
    kCFObjectTypeArray = 2,
    kCFObjectTypeDictionary = 3,
    kCFObjectTypeNumber = 4,
    kCFObjectTypeData = 5,
};

// The retain count that an immortal value reports.
inline constexpr std::int64_t kCFImmortalRetainCount = INT64_MAX;
} // namespace corvane_cf

extern "C" {

// Adds one reference and returns the value. Any thread. Null, a foreign pointer and an immortal
// value are returned unchanged and nothing is counted.
CORVANE_CF_API CFTypeRef CFRetain(CFTypeRef value) noexcept;

// Drops one reference; the value is freed when the last one goes (a container then releases what
// it holds through its callbacks). Any thread. Null, a foreign pointer and an immortal value are
// ignored, so CFRelease(nullptr) does nothing.
CORVANE_CF_API void CFRelease(CFTypeRef value) noexcept;

// The number of references held: kCFImmortalRetainCount for an immortal value, 0 for null or a
// foreign pointer. A snapshot only, for tests and diagnostics.
CORVANE_CF_API CFIndex CFGetRetainCount(CFTypeRef value) noexcept;

// The kind of a value, to compare with CFStringGetTypeID() and its siblings; kCFNotATypeID for
// null or a foreign pointer.
CORVANE_CF_API CFTypeID CFGetTypeID(CFTypeRef value) noexcept;

// Whether two values are equal: the same reference, or two values of the same kind with equal
// content (strings by text, numbers by numeric value, byte strings by bytes, arrays element by
// element and dictionaries key by key through their callbacks). Values of different kinds are
// never equal; a null is equal only to another null.
CORVANE_CF_API Boolean CFEqual(CFTypeRef first, CFTypeRef second) noexcept;

// A hash consistent with CFEqual: equal values hash alike. 0 for null or a foreign pointer.
CORVANE_CF_API CFHashCode CFHash(CFTypeRef value) noexcept;

} // extern "C"
