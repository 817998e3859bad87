// The scale patterns of the "Scale" menu: semitone offsets above the base of each octave.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr std::uint32_t kMaxScaleSteps = 8;

struct ScalePattern {
    std::string_view name; // its entry in the "Scale" menu
    std::uint32_t length;
    std::array<std::uint32_t, kMaxScaleSteps> steps;
};

// Indexed by the "Scale" menu index, with the menu's text; entry 0 of every pattern is 0, the
// base of the octave.
inline constexpr std::array<ScalePattern, 13> kScalePatterns{{
    {"Octaves", 1, {0}},
    {"Fifths", 2, {0, 7}},
    {"Major triad", 3, {0, 4, 7}},
    {"Minor triad", 3, {0, 3, 7}},
    {"Major scale", 7, {0, 2, 4, 5, 7, 9, 11}},
    {"Dorian scale", 7, {0, 2, 3, 5, 7, 9, 10}},
    {"Lydian scale", 7, {0, 2, 4, 6, 7, 9, 11}},
    {"Mixolydian scale", 7, {0, 2, 4, 5, 7, 9, 10}},
    {"Aeolian scale", 7, {0, 2, 3, 5, 7, 8, 10}},
    {"Whole-tone scale", 6, {0, 2, 4, 6, 8, 10}},
    {"Octatonic scale", 8, {0, 1, 3, 4, 6, 7, 9, 10}},
    {"Hexatonic scale", 6, {0, 3, 4, 7, 8, 11}},
    {"Acoustic scale", 7, {0, 2, 4, 6, 7, 9, 10}},
}};

// One equal-tempered semitone as the bank's tuning uses it: a ten-digit value near 2^(1/12).
inline constexpr double kSemitoneRatio = 1.0594630944;

} // namespace corvane
