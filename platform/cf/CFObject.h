// What the library's sources share: object headers, memory, and the per-kind hooks that
// CFRelease, CFEqual and CFHash dispatch to. Private to the library.
#pragma once

#if !defined(CORVANE_CF_BUILDING)
#error "cf/CFObject.h is private to the property-list library"
#endif

#include "cf/PropertyList.h"

#include <cstddef>

namespace corvane_cf {

// The largest block the library asks for, in bytes: far beyond any real property list, and
// small enough that no size computed below it overflows.
inline constexpr CFIndex kMaxAllocationSize = CFIndex{1} << 48;

// Memory from the allocator (kCFAllocatorDefault: malloc); null when it runs out or size is not
// in 1 ... kMaxAllocationSize.
void* Allocate(CFAllocatorRef allocator, CFIndex size) noexcept;
void Deallocate(CFAllocatorRef allocator, void* memory) noexcept;

// Makes room for at least needed elements of elementSize bytes in a buffer of capacity
// elements holding count of them: a larger buffer gets the count elements and replaces the old
// one. False, leaving the buffer as it was, when memory runs out.
bool Reserve(CFAllocatorRef allocator, void*& buffer, CFIndex& capacity, CFIndex count,
             CFIndex needed, CFIndex elementSize) noexcept;

// Fills the header of a newly allocated object: one reference.
void InitHeader(CFObjectHeader& header, CFObjectType type, std::uint16_t flags,
                CFAllocatorRef allocator) noexcept;

// The header of a value of the given kind, or null for null, a foreign pointer or another kind.
const CFObjectHeader* HeaderOf(CFTypeRef value, CFObjectType type) noexcept;

// The header of a value of the given kind that may be changed: made mutable, not immortal.
CFObjectHeader* MutableHeaderOf(CFTypeRef value, CFObjectType type) noexcept;

// 64-bit FNV-1a over bytes, mixed into seed.
CFHashCode HashBytes(const void* bytes, CFIndex length,
                     CFHashCode seed = 0xcbf29ce484222325u) noexcept;

// Per kind: frees what the object holds besides its own block (CFRelease frees that).
void ReleaseArrayContents(CFArrayObject& array) noexcept;
void ReleaseDictionaryContents(CFDictionaryObject& dictionary) noexcept;
void ReleaseDataContents(CFDataObject& data) noexcept;

// Per kind: content equality of two values of that kind, and a hash that agrees with it.
bool StringsEqual(const CFStringObject& first, const CFStringObject& second) noexcept;
bool ArraysEqual(const CFArrayObject& first, const CFArrayObject& second) noexcept;
bool DictionariesEqual(const CFDictionaryObject& first, const CFDictionaryObject& second) noexcept;
bool NumbersEqual(const CFNumberObject& first, const CFNumberObject& second) noexcept;
bool DataEqual(const CFDataObject& first, const CFDataObject& second) noexcept;
CFHashCode HashString(const CFStringObject& string) noexcept;
CFHashCode HashArray(const CFArrayObject& array) noexcept;
CFHashCode HashDictionary(const CFDictionaryObject& dictionary) noexcept;
CFHashCode HashNumber(const CFNumberObject& number) noexcept;
CFHashCode HashData(const CFDataObject& data) noexcept;

} // namespace corvane_cf
