/*
 * Turns a Core Foundation value into XML property-list text by recursive descent. The entry point
 * writes the document header and passes one growing string to a recursive appender, which picks an
 * element by the value's type ID and calls itself for the contents of arrays and dictionaries.
 * Failure travels back up as false through each level, and the entry point then drops the partial
 * text, so a caller gets a complete document or an empty string.
 */
#include "PropertyListXml.h"

#include "ControlCharacters.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace corvane::web {

namespace {

// Looks at each source character once, so the ampersands its own replacements bring in are not
// escaped again. Bytes of multi-byte UTF-8 sequences match no case and pass through unchanged.
std::string Escaped(const char* inText) {
    std::string text;
    for (const char* c = inText; *c; ++c) {
        switch (*c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        default:
            text += *c;
        }
    }
    return text;
}

// Encodes three bytes as four digits and pads a short last group with equals signs. The single
// byte 0x4D makes the group 0x4D0000, whose top two digits are 19 and 16, giving "TQ==".
std::string Base64(const UInt8* inBytes, CFIndex inLength) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (CFIndex i = 0; i < inLength; i += 3) {
        const CFIndex left = inLength - i;
        // The tests on left keep the reads inside the buffer when one or two bytes remain; the
        // absent bytes count as zero bits.
        const std::uint32_t group = std::uint32_t(inBytes[i]) << 16 |
                                    (left > 1 ? std::uint32_t(inBytes[i + 1]) << 8 : 0u) |
                                    (left > 2 ? std::uint32_t(inBytes[i + 2]) : 0u);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        text += left > 1 ? kDigits[group >> 6 & 63] : '=';
        text += left > 2 ? kDigits[group & 63] : '=';
    }
    return text;
}

std::string TextOf(CFStringRef inString) {
    const char* text = CFStringGetCStringPtr(inString, kCFStringEncodingUTF8);
    return text ? text : "";
}

// Appends one value at inDepth tabs of indentation; false for a value no list can hold.
bool Append(std::string& ioText, CFTypeRef inValue, int inDepth) {
    const std::string indent(std::size_t(inDepth), '\t');
    const CFTypeID type = CFGetTypeID(inValue);
    if (type == CFStringGetTypeID()) {
        const std::string text = TextOf(static_cast<CFStringRef>(inValue));
        if (HoldsControlCharacter(text)) return false;
        ioText += indent + "<string>" + Escaped(text.c_str()) + "</string>\n";
    } else if (type == CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(inValue);
        // Wide enough for both formats: a 64-bit integer needs at most 20 characters and a "%.17g"
        // double 24, plus the terminator.
        char digits[40];
        if (CFNumberIsFloatType(number)) {
            double real = 0.0;
            CFNumberGetValue(number, kCFNumberFloat64Type, &real);
            // Seventeen significant digits let a double be read back exactly; 0.1 is written as
            // 0.10000000000000001.
            std::snprintf(digits, sizeof digits, "%.17g", real);
            ioText += indent + "<real>" + digits + "</real>\n";
        } else {
            long long integer = 0;
            CFNumberGetValue(number, kCFNumberSInt64Type, &integer);
            std::snprintf(digits, sizeof digits, "%lld", integer);
            ioText += indent + "<integer>" + digits + "</integer>\n";
        }
    } else if (type == CFDataGetTypeID()) {
        const auto data = static_cast<CFDataRef>(inValue);
        ioText +=
            indent + "<data>" + Base64(CFDataGetBytePtr(data), CFDataGetLength(data)) + "</data>\n";
    } else if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(inValue);
        ioText += indent + "<array>\n";
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
            if (!Append(ioText, CFArrayGetValueAtIndex(array, i), inDepth + 1)) return false;
        ioText += indent + "</array>\n";
    } else if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(inValue);
        const auto count = std::size_t(CFDictionaryGetCount(dictionary));
        // Parallel arrays of borrowed pointers: keys[i] belongs to values[i], and nothing here is
        // released. Entries are written in the order the dictionary yields them, unsorted.
        std::vector<const void*> keys(count), values(count);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        ioText += indent + "<dict>\n";
        for (std::size_t i = 0; i < count; ++i) {
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) return false;
            const std::string key = TextOf(static_cast<CFStringRef>(keys[i]));
            if (HoldsControlCharacter(key)) return false;
            // The extra tab lines the key up with its value, which is appended at inDepth + 1.
            ioText += indent + "\t<key>" + Escaped(key.c_str()) + "</key>\n";
            if (!Append(ioText, values[i], inDepth + 1)) return false;
        }
        ioText += indent + "</dict>\n";
    } else {
        // Types not tested above, such as CFBoolean and CFDate, end here and fail the whole
        // document.
        return false;
    }
    return true;
}

} // namespace

std::string PropertyListXml(CFTypeRef inValue) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n";
    // On failure text may already hold opened elements without their closing tags, so it is
    // discarded.
    if (!Append(text, inValue, 0)) return "";
    return text + "</plist>\n";
}

} // namespace corvane::web
