/*
 * Walks UTF-8 text byte by byte, either to report the first control character or to copy the text
 * with each one replaced by a printable escape. Both walks share the same two tests, so text that
 * holds none comes back from ShownText unchanged.
 */
#include "ControlCharacters.h"

#include <cstdint>
#include <cstdio>

namespace {

// A C1 character is two bytes in UTF-8: 0xC2, then 0x80 to 0x9F.
constexpr std::uint8_t kC1Lead = 0xC2;

bool IsC0OrDelete(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

bool IsC1At(std::string_view text, std::size_t at) {
    // The length test keeps a 0xC2 at the very end from reading past the text.
    return std::uint8_t(text[at]) == kC1Lead && at + 1 < text.size() &&
           std::uint8_t(text[at + 1]) >= 0x80 && std::uint8_t(text[at + 1]) <= 0x9F;
}

} // namespace

bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (IsC0OrDelete(std::uint8_t(text[at])) || IsC1At(text, at)) return true;
    return false;
}

std::string ShownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[8];
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = std::uint8_t(text[at]);
        if (IsC0OrDelete(byte)) {
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(byte));
            shown += escape;
        } else if (IsC1At(text, at)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(std::uint8_t(text[++at])));
            shown += escape;
        } else {
            shown += text[at];
        }
    }
    return shown;
}
