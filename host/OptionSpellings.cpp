/*
 * Maps a parameter to its option name, from a fixed table by ID first and otherwise from the
 * display name.
 */
#include "OptionSpellings.h"

#include <array>
#include <cctype>
#include <utility>

namespace {

// IDs 0 to 7 as the effect publishes them.
constexpr std::array<std::pair<AudioUnitParameterID, const char*>, 8> kSpellings{{
    {0, "fundamental"},
    {1, "interpolation-time"},
    {2, "scale"},
    {3, "filters"},
    {4, "bandwidth"},
    {5, "filter-type"},
    {6, "mix"},
    {7, "gain"},
}};

} // namespace

std::string OptionSpelling(AudioUnitParameterID id, const std::string& displayName) {
    for (const auto& [knownID, spelling] : kSpellings)
        if (knownID == id) return spelling;
    std::string made;
    // A run of other characters gives one dash, and none at the start: "Gain (dB)" becomes
    // "gain-db-", and the loop below trims the last dash.
    for (const char c : displayName) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            made += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!made.empty() && made.back() != '-')
            made += '-';
    }
    while (!made.empty() && made.back() == '-')
        made.pop_back();
    return made.empty() ? "parameter-" + std::to_string(id) : made;
}
