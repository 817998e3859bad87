/*
 * Checks constant and created strings: their lifetime, equality, length in UTF-16 code units,
 * validation on creation, copying out to a C buffer and ordering. Most tests run a table of
 * literals whose non-ASCII characters are spelled as UTF-8 byte escapes, so the expected results
 * do not depend on the source file's encoding. Created strings are released by the test that made
 * them, while constants need no release.
 */
#include "cf/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// constinit: compiling at all proves that a constant string needs no code to run at load time.
constinit const CFStringRef kScaleName = CFSTR("Scale");

// The ten releases have no matching retain, and neither they nor the later retain may move the
// count. Code can thus balance references without asking whether a string is a constant.
TEST(ConstantString, IsImmortalAndUntouchedByRetainAndRelease) {
    const CFIndex before = CFGetRetainCount(kScaleName);
    EXPECT_EQ(before, corvane_cf::kCFImmortalRetainCount);
    for (int i = 0; i < 10; ++i)
        CFRelease(kScaleName); // would free or underflow a counted value
    EXPECT_EQ(CFRetain(kScaleName), kScaleName);
    EXPECT_EQ(CFGetRetainCount(kScaleName), before);
    EXPECT_STREQ(CFStringGetCStringPtr(kScaleName, kCFStringEncodingUTF8), "Scale");
    EXPECT_EQ(CFStringGetLength(kScaleName), 5);
    EXPECT_EQ(CFSTR("Scale"), kScaleName); // one object per text within a binary
}

TEST(ConstantString, EqualsACreatedStringOfTheSameText) {
    CFStringRef created =
        CFStringCreateWithCString(nullptr, "Second-order bandpass", kCFStringEncodingUTF8);
    ASSERT_NE(created, nullptr);
    // Establishes that these are two objects, so the equality below has to come from the text and
    // not from a shared address.
    EXPECT_NE(static_cast<const void*>(created), CFSTR("Second-order bandpass"));
    EXPECT_TRUE(CFEqual(created, CFSTR("Second-order bandpass")));
    EXPECT_EQ(CFHash(created), CFHash(CFSTR("Second-order bandpass")));
    EXPECT_EQ(CFStringCompare(created, CFSTR("Second-order bandpass"), 0), kCFCompareEqualTo);
    // The texts differ only by a trailing space, so a comparison that stopped at the shorter
    // length would wrongly report them equal.
    EXPECT_FALSE(CFEqual(created, CFSTR("Second-order bandpass ")));
    CFRelease(created);
}

TEST(StringLength, CountsUtf16CodeUnits) {
    const struct {
        const char* text;
        CFIndex length;
    } cases[] = {
        {"", 0},
        {"Gain", 4},
        {"caf\xC3\xA9", 4},      // é: 2 bytes, one unit
        {"\xE2\x82\xAC", 1},     // €: 3 bytes, one unit
        {"\xF0\x9D\x84\x9E", 2}, // G clef, U+1D11E: 4 bytes, a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CFStringRef string = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(CFStringGetLength(string), c.length);
        const CFIndex bytes = static_cast<CFIndex>(std::strlen(c.text));
        // The estimate knows only the number of units, so it must allow for the worst case. That
        // is 3 bytes per unit, as in the euro row; a surrogate pair needs only 4 bytes for its two
        // units.
        EXPECT_GE(CFStringGetMaximumSizeForEncoding(c.length, kCFStringEncodingUTF8), bytes);
        CFRelease(string);
    }
    EXPECT_EQ(CFStringGetLength(CFSTR("\xF0\x9D\x84\x9E")), 2);
}

TEST(StringCreation, RefusesTextThatIsNotValidInItsEncoding) {
    // The surrogate entry would decode to U+D800 and the one after it to U+110000, one past the
    // last code point, so both are well formed in shape and fail only on a range check.
    const char* const invalidUtf8[] = {
        "\xC3",             // cut short
        "\x80",             // continuation byte first
        "\xC0\xAF",         // overlong '/'
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",
    };
    for (const char* text : invalidUtf8) {
        // PrintToString shows the bytes as escapes, which keeps invalid UTF-8 out of the test log.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8), nullptr);
    }
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingASCII), nullptr);
    // The text is plain ASCII, so only the unknown encoding can be the reason for refusal.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "Gain", CFStringEncoding(0x1234)), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(StringCreation, FromBytesDropsAByteOrderMarkOnlyFromAnExternalRepresentation) {
    // EF BB BF is the UTF-8 byte order mark. Dropping it leaves the 2 units of "OK"; keeping it
    // gives 3.
    const UInt8 marked[] = {0xEF, 0xBB, 0xBF, 'O', 'K'};
    CFStringRef external = CFStringCreateWithBytes(nullptr, marked, 5, kCFStringEncodingUTF8, true);
    CFStringRef internal =
        CFStringCreateWithBytes(nullptr, marked, 5, kCFStringEncodingUTF8, false);
    ASSERT_NE(external, nullptr);
    ASSERT_NE(internal, nullptr);
    EXPECT_TRUE(CFEqual(external, CFSTR("OK")));
    EXPECT_EQ(CFStringGetLength(internal), 3); // U+FEFF kept as text
    CFRelease(external);
    CFRelease(internal);

    // An embedded NUL is refused even with an explicit length, since a reader of the C string
    // would see only "a".
    const UInt8 withNul[] = {'a', 0, 'b'};
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, withNul, 3, kCFStringEncodingUTF8, false), nullptr);
    // Null bytes with a length of 0 make a valid empty string, unlike a null C string, which is
    // refused.
    CFStringRef empty = CFStringCreateWithBytes(nullptr, nullptr, 0, kCFStringEncodingUTF8, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(empty, kCFStringEncodingUTF8), "");
    CFRelease(empty);
}

TEST(StringGetCString, FailsWithoutWritingPastTheBufferWhenTheTextDoesNotFit) {
    // "Octaves" needs 8 bytes with its NUL. Bytes past bufferSize must keep the sentinel.
    for (CFIndex bufferSize = 1; bufferSize <= 9; ++bufferSize) {
        SCOPED_TRACE(bufferSize);
        char buffer[16];
        // Filling the whole array, not just bufferSize bytes, gives the loop below a known value
        // to look for.
        std::memset(buffer, '#', sizeof buffer);
        const bool copied =
            CFStringGetCString(CFSTR("Octaves"), buffer, bufferSize, kCFStringEncodingUTF8);
        EXPECT_EQ(copied, bufferSize >= 8);
        // A failed copy still leaves an empty C string, so sizes 1 to 7 must have a NUL in the
        // first byte.
        EXPECT_STREQ(buffer, copied ? "Octaves" : "");
        for (CFIndex i = bufferSize; i < CFIndex{sizeof buffer}; ++i)
            EXPECT_EQ(buffer[i], '#') << "written at " << i;
    }
    char untouched = '#';
    // With size 0 there is no room even for the terminator, so the byte must stay as it was.
    EXPECT_FALSE(CFStringGetCString(CFSTR("x"), &untouched, 0, kCFStringEncodingUTF8));
    EXPECT_EQ(untouched, '#');
}

TEST(StringGetCString, AsciiRefusesTextBeyondAscii) {
    char buffer[16];
    EXPECT_FALSE(CFStringGetCString(CFSTR("caf\xC3\xA9"), buffer, 16, kCFStringEncodingASCII));
    EXPECT_EQ(CFStringGetCStringPtr(CFSTR("caf\xC3\xA9"), kCFStringEncodingASCII), nullptr);
    // Pure ASCII text can be read as ASCII, so the refusals above depend on the characters and not
    // on the encoding asked for.
    EXPECT_TRUE(CFStringGetCString(CFSTR("cafe"), buffer, 16, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "cafe");
    EXPECT_TRUE(CFStringGetCString(CFSTR("caf\xC3\xA9"), buffer, 16, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "caf\xC3\xA9");
}

TEST(StringCompare, OrdersByCodePoint) {
    // 'Z' (0x5A) sorts before 'a' (0x61) until case is ignored, which reverses the Zeta row.
    // U+1D11E starts with the unit 0xD834 in UTF-16, below 0xFFFD, so comparing by units would
    // reverse that row; comparing UTF-8 bytes, EF against F0, agrees with code point order. Null
    // sorts before a string and equals null.
    const struct {
        CFStringRef first;
        CFStringRef second;
        CFStringCompareFlags options;
        CFComparisonResult expected;
    } cases[] = {
        {CFSTR("Biquad"), CFSTR("Comb"), 0, kCFCompareLessThan},
        {CFSTR("Comb"), CFSTR("Biquad"), 0, kCFCompareGreaterThan},
        {CFSTR("Gain"), CFSTR("Gain"), 0, kCFCompareEqualTo},
        {CFSTR("Gain"), CFSTR("Gains"), 0, kCFCompareLessThan},
        {CFSTR(""), CFSTR("a"), 0, kCFCompareLessThan},
        {CFSTR("Zeta"), CFSTR("alpha"), 0, kCFCompareLessThan},
        {CFSTR("Zeta"), CFSTR("alpha"), kCFCompareCaseInsensitive, kCFCompareGreaterThan},
        {CFSTR("GAIN"), CFSTR("gain"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {CFSTR("\xEF\xBF\xBD"), CFSTR("\xF0\x9D\x84\x9E"), 0,
         kCFCompareLessThan}, // U+FFFD < U+1D11E
        {nullptr, CFSTR("a"), 0, kCFCompareLessThan},
        {CFSTR("a"), nullptr, 0, kCFCompareGreaterThan},
        {nullptr, nullptr, 0, kCFCompareEqualTo},
    };
    for (const auto& c : cases) {
        // Some rows hold null, so the message must test each pointer before reading its bytes.
        SCOPED_TRACE(testing::Message()
                     << (c.first ? c.first->bytes : "null") << " vs "
                     << (c.second ? c.second->bytes : "null") << " options " << c.options);
        EXPECT_EQ(CFStringCompare(c.first, c.second, c.options), c.expected);
    }
}

} // namespace
