// Digital filter designs over caller-owned arrays.
//
// Each design is a setup function, which fills a coefficient block from design parameters,
// and a per-sample function, which runs one input sample through the block and the caller's
// state arrays and returns the output sample. Nothing here allocates (except the chorus line),
// keeps static data or validates arguments; keeping arguments in range is the caller's duty.
//
// Conventions:
// - Frequencies, bandwidths and sample rates are in Hz; gains are linear unless named Db.
// - Two-value state arrays hold slot 0 = the value one sample back, slot 1 = two samples back.
//   Where a design keeps two arrays, the first holds past inputs and the second past outputs.
//   Setups never touch state (except ResonSetup, whose state lives in its block); clearing
//   state to 0.0 is the caller's job.
// - Angles are formed with the literal 6.28318530717959 for 2*pi (4 ulp above the double
//   nearest 2*pi) unless a function says otherwise; the coefficients are defined by it.
// - Steps marked "single precision" round their operands to float and call the float function;
//   the rounding is part of each design's coefficients.
//
// Threads: every function is reentrant and shares nothing. The channel kernel calls the setups
// and per-sample functions of the comb, DEVidReson, DEVidButterworth, BiQuad, ConstantGain and
// Goertzel designs on the render thread; calls on one filter's block and state must not overlap.
// The per-sample functions of those designs are defined inline below because the kernel runs
// them for every active slot on every sample.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Two-pole band-pass resonator with peak gain 1 at its centre frequency.
// Block: [0] input gain c0, [1] feedback c1 on y[n-1], [2] feedback c2 on y[n-2] (both
// subtracted). State: 2 past outputs.
// y[n] = c0*x[n] - c1*y[n-1] - c2*y[n-2]; pole radius exp(-pi*bandwidth/sampleRate).
void DEVidResonSetup(double f, double bandwidth, double sampleRate, double* coeffs);

inline double DEVidReson(double x, const double* coeffs, double* state) {
    const double y = (coeffs[0] * x - coeffs[1] * state[0]) - coeffs[2] * state[1];
    state[1] = state[0];
    state[0] = y;
    return y;
}

// ---------------------------------------------------------------------------------------------
// Feedback comb: y[n] = x[n] + feedback*y[n-D] over a circular line of `length` doubles.
// `*index` is the slot read by this call (0 when cleared) and advances by one, wrapping at
// `length`. The output is written `delay` slots after the slot read, so the loop delay D is
// delay mod length, or length when that remainder is 0. The caller keeps length >= 1,
// 0 <= *index < length and delay >= 0.
inline double CombFilter(double x, int delay, double feedback, double* delayLine, int* index,
                         int length) {
    const int readSlot = *index;
    const double y = x + delayLine[readSlot] * feedback;
    delayLine[(delay + readSlot) % length] = y;
    *index = (readSlot + 1) % length;
    return y;
}

// Two one-pole loops of one-sample delay in series; output lags the input by two samples.
// Block: [0] feedback of the second stage, [1] feedback of the first stage.
// State: [0] first stage's stored value, [1] second stage's stored value.
// H(z) = z^-2 / ((1 - coeffs[1] z^-1)(1 - coeffs[0] z^-1)).
inline double CombFilter2(double x, const double* coeffs, double* state) {
    const double out = state[1];
    state[1] = state[0] + state[1] * coeffs[0];
    state[0] = x + state[0] * coeffs[1];
    return out;
}

// One one-pole loop of one-sample delay, output without the direct input:
// s[n+1] = x[n] + feedback*s[n], output s[n]. State: 1 double.
inline double CombFilterLite(double x, double feedback, double* state) {
    const double out = state[0];
    state[0] = x + state[0] * feedback;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Two-pole, two-zero Butterworth band-pass, zeros at 0 Hz and half the sample rate, gain 1 at f.
// Block (5): [0] a0 = 1/(1+C), [1] 0, [2] -a0, [3] -C*D*a0, [4] (C-1)*a0, with
// C = 1/tan(pi*bandwidth/sampleRate) and D = 2*cos(2*pi*f/sampleRate).
// State: 2 past inputs, 2 past outputs. The caller keeps 0 < bandwidth < sampleRate/2.
void DEVidButterworthSetup(double f, double bandwidth, double sampleRate, double* coeffs);

// Direct form I of (c0 + c1 z^-1 + c2 z^-2) / (1 + c3 z^-1 + c4 z^-2); shared with BiQuad.
inline double DEVidButterworthFilter(double x, const double* coeffs, double* inputHistory,
                                     double* outputHistory) {
    const double y =
        (((coeffs[0] * x + coeffs[1] * inputHistory[0]) + coeffs[2] * inputHistory[1]) -
         coeffs[3] * outputHistory[0]) -
        coeffs[4] * outputHistory[1];
    inputHistory[1] = inputHistory[0];
    inputHistory[0] = x;
    outputHistory[1] = outputHistory[0];
    outputHistory[0] = y;
    return y;
}

// ---------------------------------------------------------------------------------------------
// Second-order designs sharing one setup, chosen by a selector.
constexpr int kBiQuadBandPass = 1; // peak gain 1 at f; gainDb unused
constexpr int kBiQuadHighPass = 3; // 0 at 0 Hz, 1 at half the sample rate, q at f
constexpr int kBiQuadLowPass = 4;  // 1 at 0 Hz, 0 at half the sample rate, q at f
constexpr int kBiQuadPeaking = 5;  // 10^(gainDb/20) at f, 1 at 0 Hz and half the sample rate

// Block (5), all divided by the leading denominator coefficient a0: [0] b0, [1] b1, [2] b2 on
// x[n], x[n-1], x[n-2]; [3] a1, [4] a2 on y[n-1], y[n-2] (subtracted). sin and cos of the angle
// are single precision. Any other selector, 6 included, and any design whose a0 is not
// positive writes the all-zero block, which silences the filter. (Selector 6 was once a
// second, flat design that never produced anything but zeros; it is kept as "unknown".)
// `reserved` is never read; pass nullptr. The caller keeps q > 0 and 0 < f < sampleRate/2.
void BiQuadSetup(int type, double gainDb, double f, double q, double sampleRate,
                 const void* reserved, double* coeffs);

inline double BiQuad(double x, const double* coeffs, double* inputHistory, double* outputHistory) {
    return DEVidButterworthFilter(x, coeffs, inputHistory, outputHistory);
}

// ---------------------------------------------------------------------------------------------
// Two-pole, two-zero resonator whose gain at its tuned frequency is 1/(1-r) for every f:
// H(z) = (1 - r z^-2) / (1 - 2r cos(w) z^-1 + r^2 z^-2).
// Block (3): [0] r, [1] 2r*cos(w) with cos in single precision, [2] r*r.
// State: 2 past inputs, 2 past outputs. The caller keeps 0 <= r < 1.
void ConstantGainSetup(double f, double r, double sampleRate, double* coeffs);

inline double ConstantGainFilter(double x, const double* coeffs, double* inputHistory,
                                 double* outputHistory) {
    const double y = ((x - coeffs[0] * inputHistory[1]) + coeffs[1] * outputHistory[0]) -
                     coeffs[2] * outputHistory[1];
    inputHistory[1] = inputHistory[0];
    inputHistory[0] = x;
    outputHistory[1] = outputHistory[0];
    outputHistory[0] = y;
    return y;
}

// ---------------------------------------------------------------------------------------------
// Undamped Goertzel resonator: poles on the unit circle, impulse response gain*cos(w'n) where
// w' = acos(coeffs[2]) is the tuned angle after single-precision rounding.
// Block (3): [0] input gain, [1] 2*cos(w), [2] cos(w); w formed in single precision.
// State: [0] s[n-1], [1] s[n-2] of the recursion s[n] = g*x[n] + 2cos(w)s[n-1] - s[n-2].
void GoertzelSetup(double f, double gain, double sampleRate, double* coeffs);

inline double GoertzelFilter(double x, const double* coeffs, double* state) {
    const double s = ((x * coeffs[0]) + state[0] * coeffs[1]) - state[1];
    const double y = s - coeffs[2] * state[0];
    state[1] = state[0];
    state[0] = s;
    return y;
}
