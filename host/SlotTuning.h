// The centre frequency of every filter slot, measured through the plug-in boundary: the unit
// publishes no tuning, so each slot's response is isolated and its centre found.
//
// How: the slot frequencies depend only on the fundamental, the scale, the number of filters and
// the sample rate, so a separate instance takes those values and renders an impulse with
// Butterworth band-passes at the widest bandwidth, full wet mix and 0 dB gain. Rendering with
// k and with k - 1 filters and subtracting leaves slot k - 1's impulse response alone (the bank
// sums its slots in order). A Butterworth band-pass passes its centre frequency with unit gain
// and no phase shift, so the slot's centre is where the phase of that response crosses zero,
// found on the response's exact Fourier sum to a small fraction of a cent. A slot that adds
// nothing is inactive (at or above half the sample rate).
#pragma once

#include "EffectUnit.h"

#include <vector>

// The frequency of each slot below the number of filters in values (a value per parameter of
// unit, in the unit's order), in Hz; 0 for an inactive slot. Throws CommandError (effect) when
// the unit fails or its response does not look like a band-pass.
std::vector<double> MeasureSlotFrequencies(const EffectModule& module,
                                           const std::vector<float>& values, double sampleRate);

// The centre of a band-pass impulse response: the frequency in cycles per sample, between
// 0 and 0.5, where its phase crosses zero from positive to negative next to its loudest FFT bin.
// Returns a negative value when there is no such crossing there.
double BandPassCentre(const std::vector<double>& response);
