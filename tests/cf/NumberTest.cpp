/*
 * Checks that numbers keep the type and bits they were created with, convert to other types with a
 * flag saying whether the result is exact, compare and hash by numeric value, and turn down bad
 * arguments. A small wrapper owns one created value for a scope, so tests borrow its pointer and
 * never release it themselves. The conversion test sends a table of cases through a reader that
 * turns whatever type was written into a double, so one comparison serves the whole table.
 */
#include "cf/CFNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A number made from a C value of the given type, released at the end of the scope.
class Number {
public:
    // T is deduced from the argument and not checked against the type code, so the caller must
    // pass a value of matching size. That is why call sites spell out std::int8_t{-128} or 0.25f.
    template <typename T>
    Number(CFNumberType type, T value) : mNumber(CFNumberCreate(nullptr, type, &value)) {}
    // Gives up the one reference obtained from creation. If creation failed, this passes null,
    // which the reference counting tests require CFRelease to ignore.
    ~Number() { CFRelease(mNumber); }
    // A copy would release the same reference a second time, because copying the pointer takes no
    // retain.
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    // Lends the pointer without a retain, so it must not be used after the wrapper's scope ends.
    CFNumberRef Get() const { return mNumber; }

private:
    CFNumberRef mNumber;
};

TEST(Number, RoundTripsEveryTypeExactly) {
    const Number int8(kCFNumberSInt8Type, std::int8_t{-128});
    const Number int16(kCFNumberSInt16Type, std::int16_t{32767});
    // 2147483648 does not fit an int, so the minimum is built by a subtraction that stays within
    // int.
    const Number int32(kCFNumberSInt32Type, std::int32_t{-2147483647 - 1});
    const Number int64(kCFNumberSInt64Type, std::int64_t{0x7FFFFFFFFFFFFFFF});
    // The bandwidth minimum: the float nearest 0.01, which a double must not replace.
    const Number float32(kCFNumberFloat32Type, std::bit_cast<float>(0x3C23D70Au));
    // 0.1 has no finite binary form, so a detour through float would change it and fail the
    // comparison below.
    const Number float64(kCFNumberFloat64Type, 0.1);

    std::int8_t i8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    EXPECT_TRUE(CFNumberGetValue(int8.Get(), kCFNumberSInt8Type, &i8));
    EXPECT_TRUE(CFNumberGetValue(int16.Get(), kCFNumberSInt16Type, &i16));
    EXPECT_TRUE(CFNumberGetValue(int32.Get(), kCFNumberSInt32Type, &i32));
    EXPECT_TRUE(CFNumberGetValue(int64.Get(), kCFNumberSInt64Type, &i64));
    EXPECT_TRUE(CFNumberGetValue(float32.Get(), kCFNumberFloat32Type, &f32));
    EXPECT_TRUE(CFNumberGetValue(float64.Get(), kCFNumberFloat64Type, &f64));
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(i16, 32767);
    EXPECT_EQ(i32, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f32), 0x3C23D70Au);
    EXPECT_EQ(f64, 0.1);

    // The reported type is the one given at creation, so a 32-bit float must not come back as a
    // 64-bit one.
    EXPECT_EQ(CFNumberGetType(int32.Get()), kCFNumberSInt32Type);
    EXPECT_EQ(CFNumberGetType(float32.Get()), kCFNumberFloat32Type);
    EXPECT_FALSE(CFNumberIsFloatType(int64.Get()));
    EXPECT_TRUE(CFNumberIsFloatType(float64.Get()));
}

TEST(Number, CTypeNamesAreTheSizedTypes) {
    EXPECT_EQ(kCFNumberIntType, kCFNumberSInt32Type);
    EXPECT_EQ(kCFNumberFloatType, kCFNumberFloat32Type);
    EXPECT_EQ(kCFNumberDoubleType, kCFNumberFloat64Type);
    const Number cpuLoad(kCFNumberFloatType, 0.25f);
    // A number created under a C type name reports the sized type, so a switch over
    // CFNumberGetType needs no separate case for the alias.
    EXPECT_EQ(CFNumberGetType(cpuLoad.Get()), kCFNumberFloat32Type);
}

// Reads a number as a type and gives back the written value as a double, with the result flag.
struct Reading {
    bool exact;
    double value;
};

// The buffer has room for the widest type handled, 8 bytes, and starts zeroed, so a conversion
// that wrote nothing would read as 0. Copying with memcpy avoids reading the bytes through a
// pointer of another type, which would break the aliasing rules.
Reading Read(CFNumberRef number, CFNumberType type) {
    unsigned char buffer[8] = {};
    const bool exact = CFNumberGetValue(number, type, buffer);
    switch (type) {
    case kCFNumberSInt8Type: {
        std::int8_t v;
        std::memcpy(&v, buffer, sizeof v);
        return {exact, double(v)};
    }
    case kCFNumberSInt16Type: {
        std::int16_t v;
        std::memcpy(&v, buffer, sizeof v);
        return {exact, double(v)};
    }
    case kCFNumberSInt32Type: {
        std::int32_t v;
        std::memcpy(&v, buffer, sizeof v);
        return {exact, double(v)};
    }
    case kCFNumberSInt64Type: {
        std::int64_t v;
        std::memcpy(&v, buffer, sizeof v);
        // Above 2^53 this cast may round: 2^53+1 becomes 2^53, and the table's literal
        // 9007199254740993.0 rounds the same way. For such rows the exact flag carries the check.
        return {exact, double(v)};
    }
    case kCFNumberFloat32Type: {
        float v;
        std::memcpy(&v, buffer, sizeof v);
        return {exact, double(v)};
    }
    // Any type without its own case is read as a double. In the table only kCFNumberFloat64Type
    // arrives here; a further type of another size would need a case of its own.
    default: {
        double v;
        std::memcpy(&v, buffer, sizeof v);
        return {exact, v};
    }
    }
}

TEST(Number, ConversionsSayWhetherTheyWereExactAndWriteTheNearestValue) {
    // A double has 53 significant bits and a float 24, so these are the smallest positive integers
    // each cannot hold. Both lie halfway between two neighbours, and rounding to even gives 2^53
    // and 2^24.
    const std::int64_t twoTo53Plus1 = (std::int64_t{1} << 53) + 1;
    const std::int64_t twoTo24Plus1 = (std::int64_t{1} << 24) + 1;
    const Number fiveHundred(kCFNumberSInt32Type, std::int32_t{500});
    const Number minusOne(kCFNumberSInt32Type, std::int32_t{-1});
    const Number big(kCFNumberSInt64Type, twoTo53Plus1);
    // Without the cast T would be std::int64_t while the type code says 32 bits.
    const Number float24(kCFNumberSInt32Type, std::int32_t(twoTo24Plus1));
    const Number fraction(kCFNumberFloat64Type, 2.75);
    const Number negativeFraction(kCFNumberFloat64Type, -2.75);
    const Number whole(kCFNumberFloat32Type, 36.0f);
    const Number huge(kCFNumberFloat64Type, 1e300);
    const Number tenth(kCFNumberFloat64Type, 0.1);
    const Number notANumber(kCFNumberFloat64Type, std::nan(""));
    // The 64-bit range is lopsided: 2^63 is one too large, while -2^63 is its minimum and converts
    // exactly. A bound written as a comparison with double(INT64_MAX) would wrongly admit 2^63,
    // because that cast rounds up to 2^63.
    const Number twoTo63(kCFNumberFloat64Type, 9223372036854775808.0);
    const Number minusTwoTo63(kCFNumberFloat64Type, -9223372036854775808.0);

    // The written value is checked even where exact is false: out-of-range integers are clamped,
    // fractions cut, and a float overflow becomes infinity.
    const struct {
        const char* what;
        CFNumberRef number;
        CFNumberType type;
        bool exact;
        double written;
    } cases[] = {
        {"500 fits 16 bits", fiveHundred.Get(), kCFNumberSInt16Type, true, 500},
        {"500 is clamped to 8 bits", fiveHundred.Get(), kCFNumberSInt8Type, false, 127},
        {"-1 widens", minusOne.Get(), kCFNumberSInt64Type, true, -1},
        {"2^53+1 is not a double", big.Get(), kCFNumberFloat64Type, false, 9007199254740992.0},
        {"2^53+1 fits 64 bits", big.Get(), kCFNumberSInt64Type, true, 9007199254740993.0},
        {"2^24+1 is not a float", float24.Get(), kCFNumberFloat32Type, false, 16777216.0},
        {"2^24+1 is a double", float24.Get(), kCFNumberFloat64Type, true, 16777217.0},
        {"2.75 is cut toward zero", fraction.Get(), kCFNumberSInt32Type, false, 2},
        {"-2.75 is cut toward zero", negativeFraction.Get(), kCFNumberSInt32Type, false, -2},
        {"36.0f is a whole number", whole.Get(), kCFNumberSInt32Type, true, 36},
        {"36.0f widens", whole.Get(), kCFNumberFloat64Type, true, 36},
        {"1e300 overflows a float", huge.Get(), kCFNumberFloat32Type, false, INFINITY},
        {"1e300 is clamped to 32 bits", huge.Get(), kCFNumberSInt32Type, false, 2147483647},
        {"0.1 is rounded to a float", tenth.Get(), kCFNumberFloat32Type, false, double(0.1f)},
        {"NaN as an integer is 0", notANumber.Get(), kCFNumberSInt32Type, false, 0},
        {"2^63 is beyond 64 bits", twoTo63.Get(), kCFNumberSInt64Type, false,
         9223372036854775807.0},
        {"-2^63 fits 64 bits", minusTwoTo63.Get(), kCFNumberSInt64Type, true,
         -9223372036854775808.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading reading = Read(c.number, c.type);
        EXPECT_EQ(reading.exact, c.exact);
        EXPECT_EQ(reading.value, c.written);
    }
    // NaN is unequal to itself, so this case cannot go through the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Read(notANumber.Get(), kCFNumberFloat32Type).value));
}

TEST(Number, EqualityIsByNumericValueAcrossTypes) {
    const Number int36(kCFNumberSInt32Type, std::int32_t{36});
    const Number int64Of36(kCFNumberSInt64Type, std::int64_t{36});
    const Number float36(kCFNumberFloat32Type, 36.0f);
    const Number double36_5(kCFNumberFloat64Type, 36.5);
    const Number float0_1(kCFNumberFloat32Type, 0.1f);
    const Number double0_1(kCFNumberFloat64Type, 0.1);
    const Number minusZero(kCFNumberFloat64Type, -0.0);
    const Number zero(kCFNumberSInt8Type, std::int8_t{0});

    EXPECT_TRUE(CFEqual(int36.Get(), int64Of36.Get()));
    EXPECT_TRUE(CFEqual(int36.Get(), float36.Get()));
    EXPECT_TRUE(CFEqual(minusZero.Get(), zero.Get()));
    EXPECT_EQ(CFHash(int36.Get()), CFHash(float36.Get()));
    // -0.0 and 0 differ in the sign bit, so hashing the raw bits would separate two values that
    // compare equal.
    EXPECT_EQ(CFHash(minusZero.Get()), CFHash(zero.Get()));
    EXPECT_FALSE(CFEqual(int36.Get(), double36_5.Get()));
    EXPECT_FALSE(CFEqual(float0_1.Get(), double0_1.Get())); // 0.1f is not the double 0.1
}

TEST(Number, CreationRefusesUnknownTypesAndMissingValues) {
    const std::int32_t value = 1;
    EXPECT_EQ(CFNumberCreate(nullptr, CFNumberType(0), &value), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, CFNumberType(99), &value), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
    const Number number(kCFNumberSInt32Type, value);
    std::int32_t out = 7;
    // An inexact conversion also returns false but does write a value; an unknown type must leave
    // the output alone, so out keeps its 7.
    EXPECT_FALSE(CFNumberGetValue(number.Get(), CFNumberType(99), &out));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(CFNumberGetValue(number.Get(), kCFNumberSInt32Type, nullptr));
}

} // namespace
