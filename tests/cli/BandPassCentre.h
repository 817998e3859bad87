// The centre of a rendered band-pass: where the phase of its impulse response crosses zero. The
// test that holds the unit's published tuning to its sound measures with it.
#pragma once

#include <vector>

// The centre of a band-pass impulse response: the frequency in cycles per sample, between
// 0 and 0.5, where its phase crosses zero from positive to negative next to its loudest FFT bin,
// found on the response's exact Fourier sum to a small fraction of a cent. Returns a negative
// value when there is no such crossing there, or when the gain there is not 1 (a Butterworth
// band-pass passes its centre with unit gain and no phase shift).
double BandPassCentre(const std::vector<double>& response);
