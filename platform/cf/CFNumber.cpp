// Numbers: an integer is kept as a 64-bit integer, a float as a double (exact for 32-bit floats).
#include "cf/CFObject.h"

#include <cmath>
#include <cstring>
#include <limits>

// Holds one number in one of two fields, chosen by its type, and converts it on request. Creation
// widens the caller's value to 64 bits; reading narrows it to the type asked for and reports
// whether the value survived unchanged. Equality and hashing work on the value, not the type, so
// an integer and a float of the same value are equal and hash alike. IsExactly decides when a
// double and an integer match, and reading and equality both rely on it.
struct CFNumberObject {
    CFObjectHeader header;
    CFNumberType type;
    std::int64_t integer; // the value, for the integer types
    double real;          // the value, for the floating-point types
};

namespace corvane_cf {
namespace {

const CFNumberObject* NumberOf(CFNumberRef number) noexcept {
    return HeaderOf(number, kCFObjectTypeNumber) != nullptr ? number : nullptr;
}

// Create and get both check this first, so the default branches of the switches below can treat
// what is left as a double.
bool IsKnownType(CFNumberType type) noexcept {
    return type >= kCFNumberSInt8Type && type <= kCFNumberFloat64Type;
}

bool IsFloatType(CFNumberType type) noexcept {
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type;
}

// -2^63 and 2^63 as doubles: the bounds of the doubles that convert to a 64-bit integer.
constexpr double kInt64Low = -9223372036854775808.0;
// An exclusive bound: the largest 64-bit integer, 2^63 - 1, has no double of its own and rounds up
// to this value. The low bound is itself a valid integer, so it is inclusive.
constexpr double kInt64High = 9223372036854775808.0;

// Whether the double is exactly the integer.
bool IsExactly(double real, std::int64_t integer) noexcept {
    // The range tests come before the cast, which is undefined for a double outside the 64-bit
    // range; NaN fails the first comparison. An integer of 2^53 + 1 becomes 2^53 as a double, so
    // comparing back gives false.
    return real >= kInt64Low && real < kInt64High && std::trunc(real) == real &&
           static_cast<std::int64_t>(real) == integer;
}

// Copies bytes, so the destination need not be aligned for the type.
template <typename Integer> void Store(void* destination, Integer value) noexcept {
    std::memcpy(destination, &value, sizeof value);
}

// Writes an integer as the sized integer type Integer, clamped to its range.
template <typename Integer> bool StoreInteger(std::int64_t value, void* destination) noexcept {
    constexpr std::int64_t low = std::numeric_limits<Integer>::min();
    constexpr std::int64_t high = std::numeric_limits<Integer>::max();
    // For an 8-bit target 300 is stored as 127 and -200 as -128, both reported as false; 100 is
    // stored unchanged and reported as true.
    const std::int64_t clamped = value < low ? low : (value > high ? high : value);
    Store(destination, static_cast<Integer>(clamped));
    return clamped == value;
}

// Writes a double as the sized integer type Integer: cut toward zero, clamped, NaN as 0.
template <typename Integer> bool StoreRealAsInteger(double value, void* destination) noexcept {
    if (std::isnan(value)) {
        Store(destination, Integer{0});
        return false;
    }
    const double whole = std::trunc(value);
    // Clamped to 64 bits first, because casting a larger double is undefined; StoreInteger then
    // clamps to the narrower type.
    std::int64_t integer = 0;
    if (whole < kInt64Low)
        integer = std::numeric_limits<std::int64_t>::min();
    else if (whole >= kInt64High)
        integer = std::numeric_limits<std::int64_t>::max();
    else
        integer = static_cast<std::int64_t>(whole);
    const bool inRange = StoreInteger<Integer>(integer, destination);
    // Three ways to lose the value: outside the target type, a fraction cut off (3.7 is stored as
    // 3), or outside 64 bits. The last needs IsExactly: 1e300 stored as a 64-bit integer is
    // clamped to the maximum, which StoreInteger alone would accept.
    return inRange && whole == value && IsExactly(whole, integer);
}

bool StoreInteger(std::int64_t value, CFNumberType type, void* destination) noexcept {
    switch (type) {
    case kCFNumberSInt8Type:
        return StoreInteger<std::int8_t>(value, destination);
    case kCFNumberSInt16Type:
        return StoreInteger<std::int16_t>(value, destination);
    case kCFNumberSInt32Type:
        return StoreInteger<std::int32_t>(value, destination);
    case kCFNumberSInt64Type:
        return StoreInteger<std::int64_t>(value, destination);
    case kCFNumberFloat32Type: {
        // A float has 24 significant bits, so 16777217 is stored as 16777216 and reported as
        // inexact.
        const float real = static_cast<float>(value);
        Store(destination, real);
        return IsExactly(real, value);
    }
    default: {
        const double real = static_cast<double>(value);
        Store(destination, real);
        return IsExactly(real, value);
    }
    }
}

bool StoreReal(double value, CFNumberType type, void* destination) noexcept {
    switch (type) {
    case kCFNumberSInt8Type:
        return StoreRealAsInteger<std::int8_t>(value, destination);
    case kCFNumberSInt16Type:
        return StoreRealAsInteger<std::int16_t>(value, destination);
    case kCFNumberSInt32Type:
        return StoreRealAsInteger<std::int32_t>(value, destination);
    case kCFNumberSInt64Type:
        return StoreRealAsInteger<std::int64_t>(value, destination);
    case kCFNumberFloat32Type: {
        const float real = static_cast<float>(value);
        Store(destination, real);
        // True when widening the float gives the double back: 0.5 passes, 0.1 does not. NaN is
        // tested apart because it never equals itself.
        return std::isnan(value) || static_cast<double>(real) == value;
    }
    default:
        Store(destination, value);
        return true;
    }
}

// Widening keeps the sign, so an 8-bit -1 loads as a 64-bit -1. The copy allows an unaligned
// source.
template <typename Integer> std::int64_t LoadInteger(const void* source) noexcept {
    Integer value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

} // namespace

bool NumbersEqual(const CFNumberObject& first, const CFNumberObject& second) noexcept {
    const bool firstReal = IsFloatType(first.type);
    const bool secondReal = IsFloatType(second.type);
    if (!firstReal && !secondReal) return first.integer == second.integer;
    if (firstReal && secondReal) // NaN equals NaN, so that a NaN key can be found again
        return first.real == second.real || (std::isnan(first.real) && std::isnan(second.real));
    // A mixed pair is compared as integers; turning the integer into a double could round it and
    // make 2^53 + 1 equal to 2^53.
    return firstReal ? IsExactly(first.real, second.integer)
                     : IsExactly(second.real, first.integer);
}

// Must agree with NumbersEqual, or equal numbers used as dictionary keys would not find each
// other.
CFHashCode HashNumber(const CFNumberObject& number) noexcept {
    // A whole-number float hashes as the integer it equals.
    std::int64_t integer = number.integer;
    if (IsFloatType(number.type)) {
        const double real = number.real;
        // One fixed hash for NaN whatever its bits, since NumbersEqual treats all NaNs as equal.
        if (std::isnan(real)) return 0x7ff8000000000000u;
        // Fractions, infinities and doubles beyond 64 bits equal no integer, so their bits can be
        // hashed. Zero and negative zero are equal but differ in bits; both pass as whole numbers
        // and hash as integer 0.
        if (!(real >= kInt64Low && real < kInt64High && std::trunc(real) == real)) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &real, sizeof bits);
            return HashBytes(&bits, sizeof bits);
        }
        integer = static_cast<std::int64_t>(real);
    }
    return HashBytes(&integer, sizeof integer);
}

} // namespace corvane_cf

using namespace corvane_cf;

CFTypeID CFNumberGetTypeID() noexcept {
    return kCFObjectTypeNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type,
                           const void* value) noexcept {
    if (!IsKnownType(type) || value == nullptr) return nullptr;
    auto* number = static_cast<CFNumberObject*>(Allocate(allocator, sizeof(CFNumberObject)));
    if (number == nullptr) return nullptr;
    InitHeader(number->header, kCFObjectTypeNumber, 0, allocator);
    number->type = type;
    // Both fields get a value, so the one the type does not use is never left uninitialized.
    number->integer = 0;
    number->real = 0.0;
    switch (type) {
    case kCFNumberSInt8Type:
        number->integer = LoadInteger<std::int8_t>(value);
        break;
    case kCFNumberSInt16Type:
        number->integer = LoadInteger<std::int16_t>(value);
        break;
    case kCFNumberSInt32Type:
        number->integer = LoadInteger<std::int32_t>(value);
        break;
    case kCFNumberSInt64Type:
        number->integer = LoadInteger<std::int64_t>(value);
        break;
    case kCFNumberFloat32Type: {
        float real;
        std::memcpy(&real, value, sizeof real);
        number->real = real;
        break;
    }
    default:
        std::memcpy(&number->real, value, sizeof number->real);
        break;
    }
    return number;
}

// False does not always mean nothing was written: a conversion that loses something still stores
// the nearest result it could make. Only a bad number, type or pointer leaves the destination
// untouched.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) noexcept {
    const CFNumberObject* object = NumberOf(number);
    if (object == nullptr || !IsKnownType(type) || value == nullptr) return false;
    if (IsFloatType(object->type)) return StoreReal(object->real, type, value);
    return StoreInteger(object->integer, type, value);
}

CFNumberType CFNumberGetType(CFNumberRef number) noexcept {
    const CFNumberObject* object = NumberOf(number);
    return object != nullptr ? object->type : CFNumberType{0};
}

Boolean CFNumberIsFloatType(CFNumberRef number) noexcept {
    const CFNumberObject* object = NumberOf(number);
    return object != nullptr && IsFloatType(object->type);
}
