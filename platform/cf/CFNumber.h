// Immutable numbers: a signed integer of up to 64 bits or a binary floating-point value.
//
// A number remembers the type it was made with (the C type names are aliases of the sized types
// on this LP64 platform). Reading it as another type converts, and says whether the conversion
// was exact.
//
// Threads: any thread may call any function here (numbers are immutable).
#pragma once

#include "cf/CFBase.h"

enum CFNumberType : CFIndex {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = kCFNumberSInt8Type,
    kCFNumberShortType = kCFNumberSInt16Type,
    kCFNumberIntType = kCFNumberSInt32Type,
    kCFNumberLongType = kCFNumberSInt64Type,
    kCFNumberLongLongType = kCFNumberSInt64Type,
    kCFNumberCFIndexType = kCFNumberSInt64Type,
    kCFNumberFloatType = kCFNumberFloat32Type,
    kCFNumberDoubleType = kCFNumberFloat64Type,
};

struct CFNumberObject;
using CFNumberRef = const CFNumberObject*;

extern "C" {

// The type identifier of numbers.
CORVANE_CF_API CFTypeID CFNumberGetTypeID() noexcept;

// A new number of the given type, read from the C object at value (any alignment); the caller
// owns the one reference. Null when the type is unknown, value is null, or memory runs out.
CORVANE_CF_API CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type,
                                          const void* value) noexcept;

// Writes the number, converted to the given type, into the C object at value (any alignment).
// Returns true when the conversion is exact. When it is not, the nearest value is still written
// and false returned: integers out of range are clamped to the type's range, fractions are cut
// toward zero, NaN becomes 0 as an integer, and a float is rounded to nearest. Returns false and
// writes nothing for an unknown type, a null value pointer or an argument that is not a number.
CORVANE_CF_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type,
                                        void* value) noexcept;

// The sized type the number was made with; 0 for anything that is not a number.
CORVANE_CF_API CFNumberType CFNumberGetType(CFNumberRef number) noexcept;

// Whether the number was made with a floating-point type.
CORVANE_CF_API Boolean CFNumberIsFloatType(CFNumberRef number) noexcept;

} // extern "C"
