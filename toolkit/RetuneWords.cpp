/*
 * Maps the retune mode between its user words and its enum value, one function for each direction;
 * a word added to one must be added to the other to be read back.
 */
#include "RetuneWords.h"

#include "ToolkitError.h"

#include <algorithm>
#include <cctype>

CorvaneRetuneMode ParseRetuneMode(const std::string& word, const std::string& context) {
    std::string lower = word;
    // Bytes reach tolower as unsigned char, because a negative char would be undefined there.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "clear") return kCorvaneRetune_Clear;
    if (lower == "ring") return kCorvaneRetune_RingThrough;
    throw ToolkitError(ErrorKind::kBadOption,
                       context + ": \"" + word +
                           "\" is not a retune mode; give \"clear\" (every change clears the "
                           "bank) or \"ring\" (the bank rings through changes)");
}

std::string RetuneModeWord(CorvaneRetuneMode mode) {
    switch (mode) {
    case kCorvaneRetune_Clear:
        return "clear";
    case kCorvaneRetune_RingThrough:
        return "ring";
    }
    // Such a number is for display only: ParseRetuneMode does not accept it.
    return std::to_string(UInt32(mode));
}
