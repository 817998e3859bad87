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

} // namespace corvane
