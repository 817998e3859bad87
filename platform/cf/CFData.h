// Byte strings, immutable or growing.
//
// Threads: any thread may call any function here; a mutable byte string must not be changed
// while another thread uses it.
#pragma once

#include "cf/CFBase.h"

struct CFDataObject;
using CFDataRef = const CFDataObject*;
using CFMutableDataRef = CFDataObject*;

extern "C" {

// The type identifier of byte strings.
CORVANE_CF_API CFTypeID CFDataGetTypeID() noexcept;

// A new immutable byte string holding a copy of length bytes; the caller owns the one
// reference. Null when length is negative, bytes is null with length above 0, or memory runs
// out.
CORVANE_CF_API CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes,
                                      CFIndex length) noexcept;

// A new empty byte string that grows as bytes are appended; capacity is only a hint. Null when
// capacity is negative or memory runs out.
CORVANE_CF_API CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator,
                                                    CFIndex capacity) noexcept;

// Appends a copy of length bytes (which may lie inside the byte string itself). Does nothing to
// an immutable byte string, to anything that is not a byte string, for a negative length, a null
// bytes pointer with length above 0, or when memory runs out.
CORVANE_CF_API void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes,
                                      CFIndex length) noexcept;

// Sets the length: new bytes read 0, bytes past a shorter length are dropped. Does nothing in
// the same cases as CFDataAppendBytes.
CORVANE_CF_API void CFDataSetLength(CFMutableDataRef data, CFIndex length) noexcept;

// The number of bytes; 0 for anything that is not a byte string.
CORVANE_CF_API CFIndex CFDataGetLength(CFDataRef data) noexcept;

// The bytes, valid until the byte string is changed or freed; never null for a byte string,
// even an empty one; null for anything else.
CORVANE_CF_API const UInt8* CFDataGetBytePtr(CFDataRef data) noexcept;

// The bytes for writing in place, as CFDataGetBytePtr; null for an immutable byte string.
CORVANE_CF_API UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) noexcept;

} // extern "C"
