// Ordered arrays of values, immutable or growing.
//
// What an array does with its elements is set by its callbacks, copied when it is created:
// with &kCFTypeArrayCallBacks it retains every element it takes, releases it when it is freed
// and compares elements with CFEqual; with a null callbacks pointer the elements are plain
// pointers that it neither retains nor releases (menus of constant strings) and compares by
// address.
//
// Threads: any thread may call any function here; a mutable array must not be changed while
// another thread uses it.
#pragma once

#include "cf/CFBase.h"

// Element handling. version must be 0; a null function means "do nothing" for retain and
// release and "compare addresses" for equal.
struct CFArrayCallBacks {
    CFIndex version;
    const void* (*retain)(CFAllocatorRef allocator, const void* value);
    void (*release)(CFAllocatorRef allocator, const void* value);
    Boolean (*equal)(const void* first, const void* second);
};

struct CFArrayObject;
using CFArrayRef = const CFArrayObject*;
using CFMutableArrayRef = CFArrayObject*;

extern "C" {

// Retains with CFRetain, releases with CFRelease, compares with CFEqual.
CORVANE_CF_API extern const CFArrayCallBacks kCFTypeArrayCallBacks;

// The type identifier of arrays.
CORVANE_CF_API CFTypeID CFArrayGetTypeID() noexcept;

// A new immutable array of count values, taken through the callbacks; the caller owns the one
// reference. Null when count is negative, values is null with count above 0, the callbacks'
// version is not 0, or memory runs out.
CORVANE_CF_API CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values,
                                        CFIndex count, const CFArrayCallBacks* callBacks) noexcept;

// A new empty array that grows as values are appended; capacity is only a hint of how many will
// come. Null when capacity is negative, the callbacks' version is not 0, or memory runs out.
CORVANE_CF_API CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                      const CFArrayCallBacks* callBacks) noexcept;

// Appends a value, taking it through the array's callbacks. Does nothing to an immutable array,
// to anything that is not an array, or when memory runs out (the value is then not retained).
CORVANE_CF_API void CFArrayAppendValue(CFMutableArrayRef array, const void* value) noexcept;

// The number of values; 0 for anything that is not an array.
CORVANE_CF_API CFIndex CFArrayGetCount(CFArrayRef array) noexcept;

// The value at index, not retained for the caller; null when index is out of range or the
// argument is not an array.
CORVANE_CF_API const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) noexcept;

} // extern "C"
