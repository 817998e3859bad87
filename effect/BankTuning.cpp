/*
 * Computes filter slot frequencies by two routes. TuneSlots walks the scale pattern, doubling a
 * running base at each wrap; SlotRatios does that walk once into a table, which
 * TuneSlotsFromRatios multiplies by each new fundamental. No state is kept between calls.
 */
#include "BankTuning.h"

#include "CorvaneScales.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {

double StepRatio(UInt32 inSemitones) noexcept {
    return std::pow(kSemitoneRatio, double(inSemitones));
}

UInt32 TruncateToUInt32(float inValue) noexcept {
    if (std::isnan(inValue)) return 0;
    // Just below 2^63 (about 9.22e18), so the cast below stays defined; infinities stop at these
    // two checks too.
    if (inValue >= 9.2e18f) return UINT32_MAX;
    if (inValue <= -9.2e18f) return 0;
    // The second cast keeps the low 32 bits: -1.5f becomes -1, then 4294967295.
    return static_cast<UInt32>(static_cast<std::int64_t>(inValue));
}

void TuneSlots(float inFundamental, const double* inStepRatios, UInt32 inScaleLength,
               UInt32 inNumFilters, double inNyquist, double* outFrequencies) noexcept {
    const UInt32 slots = std::min(inNumFilters, kMaxFilters);
    float base = inFundamental;
    UInt32 k = 0;
    for (UInt32 i = 0; i < slots; ++i) {
        double frequency = double(base) * inStepRatios[k];
        if (frequency >= inNyquist) frequency = 0.0;
        outFrequencies[i] = frequency;
        // inScaleLength must be at least 1, or k never matches and runs past the pattern. With 7
        // steps, slot 7 takes step 0 at twice the fundamental.
        if (++k == inScaleLength) { // the pattern wraps: one octave up
            k = 0;
            base = 2.0f * base;
        }
    }
}

void SlotRatios(const double* inStepRatios, UInt32 inScaleLength, double* outRatios) noexcept {
    double octave = 1.0;
    UInt32 k = 0;
    for (UInt32 i = 0; i < kMaxFilters; ++i) {
        outRatios[i] = inStepRatios[k] * octave; // a power of two: exact
        if (++k == inScaleLength) {
            k = 0;
            octave = 2.0 * octave;
        }
    }
}

CORVANE_VECTOR_CLONES void TuneSlotsFromRatios(float inFundamental, const double* inSlotRatios,
                                               UInt32 inNumFilters, double inNyquist,
                                               double* outFrequencies) noexcept {
    // Entries past this count are left unwritten.
    const UInt32 slots = std::min(inNumFilters, kMaxFilters);
    const double fundamental = double(inFundamental);
    for (UInt32 i = 0; i < slots; ++i) {
        const double frequency = fundamental * inSlotRatios[i];
        outFrequencies[i] = frequency >= inNyquist ? 0.0 : frequency;
    }
}

} // namespace corvane
