// The nearest equal-tempered note to a frequency, with A4 = 440 Hz.
#pragma once

#include <string>

struct NearestNote {
    std::string name; // e.g. "A4", "C#5"; middle C is C4
    double cents;     // how far the frequency lies above (+) or below (-) the note, -50 to +50
};

// For a frequency above 0 Hz.
NearestNote NearestNoteTo(double frequency);
