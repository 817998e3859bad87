/*
 * Measures a frequency in semitones from A4, rounds to the nearest note and splits that number
 * into pitch class and octave.
 */
#include "NoteNames.h"

#include <cmath>

namespace {

constexpr double kConcertA = 440.0;    // Hz, A4
constexpr double kConcertANote = 69.0; // A4 as a MIDI note number
const char* const kPitchClasses[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                       "F#", "G",  "G#", "A",  "A#", "B"};

} // namespace

NearestNote NearestNoteTo(double frequency) {
    const double note = kConcertANote + 12.0 * std::log2(frequency / kConcertA);
    const double nearest = std::round(note);
    const auto number = static_cast<long long>(nearest);
    // The second modulo keeps the class in 0 to 11 below note 0: -1 gives 11.
    const long long pitchClass = ((number % 12) + 12) % 12;
    const long long octave = (number - pitchClass) / 12 - 1;
    return {std::string(kPitchClasses[pitchClass]) + std::to_string(octave),
            100.0 * (note - nearest)};
}
