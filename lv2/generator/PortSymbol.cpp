/*
 * Turns a display name into an LV2 symbol, which may hold only letters, digits and underscores and
 * may not start with a digit.
 */
#include "generator/PortDescription.h"

namespace corvane_lv2 {

std::string SymbolFromName(const std::string& inName) {
    std::string symbol;
    bool pendingSeparator = false;
    for (char c : inName) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            // Leading runs write nothing, nor do trailing ones: " (Dry Mix)" becomes "dry_mix".
            pendingSeparator = !symbol.empty();
            continue;
        }
        if (pendingSeparator) symbol += '_';
        pendingSeparator = false;
        symbol += letter ? char(c | 0x20) : c;
    }
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol.insert(0, 1, '_');
    return symbol;
}

} // namespace corvane_lv2
