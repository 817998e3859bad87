// The bank's tuning: the centre frequency of each filter slot from the fundamental, the scale
// pattern and the sample rate. The kernel retunes with it, and the unit publishes it.
#pragma once

#include "CorvaneParameterIdentity.h"

namespace corvane {

// kSemitoneRatio^inSemitones: the ratio of a scale step to the base of its octave.
double StepRatio(UInt32 inSemitones) noexcept;

// Truncates toward zero into an unsigned 32-bit value the way a 64-bit conversion does:
// negative values wrap to very large ones (a filter type or scale that selects nothing).
// Not-a-number gives 0 and values beyond the 64-bit range saturate, where a plain conversion
// would be undefined.
UInt32 TruncateToUInt32(float inValue) noexcept;

// Slot i of the first min(inNumFilters, kMaxFilters) slots: the base times
// inStepRatios[i mod inScaleLength], where the base starts at inFundamental and doubles (in
// single precision) each time the pattern wraps; 0 at or above inNyquist (Hz).
void TuneSlots(float inFundamental, const double* inStepRatios, UInt32 inScaleLength,
               UInt32 inNumFilters, double inNyquist, double* outFrequencies) noexcept;

// For a glide, which retunes every few milliseconds: every slot's ratio to the fundamental,
// inStepRatios[i mod inScaleLength] times 2^(i / inScaleLength), for all kMaxFilters slots.
void SlotRatios(const double* inStepRatios, UInt32 inScaleLength, double* outRatios) noexcept;

// TuneSlots from SlotRatios' table, for a fundamental that is not negative: the same values.
// Doubling the base in single precision is exact until it overflows, and a base that
// overflows lies above any Nyquist frequency in both, so the fundamental times the slot's ratio
// is what TuneSlots forms, without the loop from slot to slot.
void TuneSlotsFromRatios(float inFundamental, const double* inSlotRatios, UInt32 inNumFilters,
                         double inNyquist, double* outFrequencies) noexcept;

} // namespace corvane
