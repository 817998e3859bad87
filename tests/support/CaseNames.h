// Names for the cases of parameterised tests. GoogleTest allows only letters, digits and '_' in
// them, and CTest lists every case by its name (scripts/check-test-names.sh), so a name must say
// what the case is and be the same in every build.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace case_names {

inline bool IsLetterOrDigit(char inChar) {
    return (inChar >= 'A' && inChar <= 'Z') || (inChar >= 'a' && inChar <= 'z') ||
           (inChar >= '0' && inChar <= '9');
}

// A description as a name: "peaking -12 dB" gives "peaking_minus12_dB", "band-pass, kernel width"
// gives "band_pass_kernel_width", "the block's end" "the_blocks_end". A sign that starts a number
// is spelt out and an apostrophe dropped; every other run of characters that are not letters or
// digits becomes one '_'.
inline std::string FromText(std::string_view inText) {
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        const bool startsNumber = i + 1 < inText.size() && inText[i + 1] >= '0' &&
                                  inText[i + 1] <= '9' &&
                                  (i == 0 || !IsLetterOrDigit(inText[i - 1]));
        if (IsLetterOrDigit(c) || ((c == '-' || c == '+') && startsNumber)) {
            if (gap && !name.empty()) name += '_';
            gap = false;
            if (c == '-')
                name += "minus";
            else if (c == '+')
                name += "plus";
            else
                name += c;
        } else if (c != '\'') {
            gap = true;
        }
    }
    return name;
}

// A number in its shortest exact spelling, as a name: 23.785 gives "23p785", -5 "minus5",
// 1e-30f "1e_minus30", 1e9f "1e9"; infinities and NaN give "Infinity", "minusInfinity", "NaN".
template <class Number> std::string FromNumber(Number inValue) {
    if (std::isnan(inValue)) return "NaN";
    if (std::signbit(inValue)) return "minus" + FromNumber(-inValue);
    if (std::isinf(inValue)) return "Infinity";
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof(digits), inValue);
    std::string name;
    for (const char* c = digits; c != written.ptr; ++c) {
        if (*c == '.')
            name += 'p';
        else if (*c == '-')
            name += "_minus";
        else if (*c != '+')
            name += *c;
    }
    // The exponent's leading zeros ("1e+09") say nothing.
    const std::size_t exponent = name.find('e');
    if (exponent != std::string::npos) {
        const std::size_t digitsStart = name.find_first_of("0123456789", exponent);
        const std::size_t firstNonZero = name.find_first_not_of('0', digitsStart);
        if (firstNonZero != std::string::npos) name.erase(digitsStart, firstNonZero - digitsStart);
    }
    return name;
}

// A frequency in hertz, in kHz from 1000 up: 200 gives "200Hz", 44100 "44p1kHz", 1000 "1kHz".
inline std::string FromHertz(double inHertz) {
    if (std::fabs(inHertz) >= 1000.0) return FromNumber(inHertz / 1000.0) + "kHz";
    return FromNumber(inHertz) + "Hz";
}

// A filter band as a name: centre 1000, width 200 and rate 44100 give "1kHz_200Hz_wide_at_44p1kHz".
inline std::string FromBand(double inCentreHertz, double inWidthHertz, double inSampleRate) {
    return FromHertz(inCentreHertz) + "_" + FromHertz(inWidthHertz) + "_wide_at_" +
           FromHertz(inSampleRate);
}

} // namespace case_names
