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

// ---------------------------------------------------------------------------------------------
// Resonator that passes white noise at unchanged power, with its history inside its block.
// Block (5): [0] input gain a0, [1] b1 (added, on y[n-1]), [2] r (subtracted, on y[n-2]),
// [3] y[n-1], [4] y[n-2]. Note the block pointer stands before the sample rate.
// r = exp(-2*pi*bandwidth/sampleRate); poles at radius sqrt(r), peak at f; a0 makes the noise
// power gain a0^2 (1+r) / ((1-r)((1+r)^2 - b1^2)) equal 1. Every setup clears the history.
void ResonSetup(double f, double bandwidth, double* coeffs, double sampleRate);

// y[n] = a0*x[n] + b1*y[n-1] - r*y[n-2]; updates slots 3 and 4.
double Reson(double x, double* coeffs);

// The two feedback coefficients of such a resonator from a centre frequency and a quality
// factor (bandwidth f/q), exponential and cosine in single precision, 2*pi the double nearest.
// Block (2): [0] 4*r*cos(theta)/(1+r), [1] r. No function here reads this block.
void MarrowSetup(double f, double q, double sampleRate, double* coeffs);

// ---------------------------------------------------------------------------------------------
// Butterworth family, chosen by a selector that must be the same for the setup and every
// per-sample call of one filter. Band edges, for every selector: bw = bandwidth + 10 Hz
// (sampleRate/2 - 1000 when wider than half the rate), hi = f + bw/2 (sampleRate/2 - 1 when
// above half the rate) and lo = f - bw/2 (raised to 20 Hz), both rounded to float.
//
// kButterworthBandPass: four-pole band-pass, c0*(1 - 2z^-2 + z^-4) over the feedback slots
//   1..4 (subtracted). Block 5, histories 4 + 4. Gain sqrt(1/2) at lo and hi when neither edge
//   was moved. The output is limited to [-1, 1] inside the recursion (not-a-number gives 0), so
//   a band whose moved edge puts the poles on or outside the unit circle stays bounded.
// kButterworthBandReject: four-pole band-reject between lo and hi. Block 7: [0] c0 and [5] 4D*c0,
//   [6] (4D^2+2)*c0 form the numerator c0*(1 - 2D z^-1 + z^-2)^2, a double zero at the angle
//   whose cosine is D; [1] is added on y[n-1], [2], [3], [4] are subtracted on y[n-2..n-4].
//   Histories 4 + 4, no output limit. Designed from the edges themselves, C = 1/tan(pi*(hi-lo)/
//   sampleRate) and D = cos(pi*(hi+lo)/sampleRate) / cos(pi*(hi-lo)/sampleRate): gain 1 at 0 Hz
//   and half the rate, sqrt(1/2) at lo and hi, 0 at the notch; stable for every band inside
//   (0, sampleRate/2). A band that the 20 Hz floor leaves under 1 Hz wide becomes 20 to 21 Hz.
// kButterworthHighPass, kButterworthLowPass: two-pole with corner lo. Block 3: [0] the gain a0,
//   [1] and [2] the feedback normalised by a0 (high-pass: [1] added, [2] subtracted; low-pass:
//   both subtracted). Histories 2 + 2. Gain 1 in the pass band, sqrt(1/2) at the corner, stable
//   for every corner between 20 Hz and half the sample rate.
// Any other selector: the setup writes nothing and the filter returns 0.0 touching no history.
constexpr int16_t kButterworthBandPass = 1;
constexpr int16_t kButterworthBandReject = 2;
constexpr int16_t kButterworthHighPass = 3;
constexpr int16_t kButterworthLowPass = 4;

void ButterworthSetup(int16_t type, double f, double bandwidth, double sampleRate, double* coeffs);

double ButterworthFilter(int16_t type, double x, const double* coeffs, double* inputHistory,
                         double* outputHistory);

// ---------------------------------------------------------------------------------------------
// Two-pole band-pass on the prototype constant K = 1.965267 instead of 1: peak gain 1 at f
// before scaling, -3 dB width about K*f/q. The returned sample is that output multiplied by
// D = 2*cos(2*pi*f/sampleRate) (about 1.98 at 1 kHz and 44.1 kHz), not by 1.
// Block (6): [0] c0, [1] 0, [2] -c0 on x[n..n-2]; [3], [4] subtracted on y[n-1], y[n-2];
// [5] D. tan and cos in single precision. Histories 2 + 2; the output history holds the
// unscaled values. The first two setup arguments are never read.
void ChebyshevSetup(int32_t reservedSelector, double reservedValue, double f, double q,
                    double sampleRate, double* coeffs);

double Chebyshev(double x, const double* coeffs, double* inputHistory, double* outputHistory);

// ---------------------------------------------------------------------------------------------
// FOF formant filter: two resonator sections (1 - z^-2) / (1 - 2rc z^-1 + r^2 z^-2) at the
// same formant angle, fed the same input; the output is the first minus the second. Their
// impulse responses start equal, so the envelope rises from zero, and the second section
// decays faster, so the envelope then falls with the first: roughly r1^n - r2^n.
// Block (3): [0] r1 = 10^((sin(w) - 3) * decay / (5 * sampleRate)),
//            [1] r2 = 10^((sin(w) - 3) * 4 * decay / (5 * sampleRate)), about r1^4,
//            [2] cos(w), with w = 2*pi*f/sampleRate.
// With decay > 0 the first section falls by (3 - sin(w)) * decay / 5 decades per second and the
// second four times as fast; larger values shorten the envelope and widen the formant.
// State: one 2-double array of past outputs per section.
void FOFFilterSetup(double f, double decay, double sampleRate, double* coeffs);

double FOFFilter(double x, const double* coeffs, double* firstState, double* secondState);

// ---------------------------------------------------------------------------------------------
// Chorus: a circular line of doubles read at a modulated, fractional delay.
//
// InitChorus allocates a zero-filled line of (int)(duration * rate) + 1 slots (for example a
// time in seconds and a sample rate in Hz) and reports its length and last index (length - 1).
// It does not set the write index; the caller starts it below length. When that count is not
// positive (or does not fit in 32 bits) it prints "Delay buffer length is non-positive" on
// standard output and hands back no line: a null buffer, length 0 and lastIndex -1; the same
// when the allocation fails, without the message. Not for the render thread: it allocates.
void InitChorus(double duration, double rate, uint32_t* length, double** buffer,
                int32_t* lastIndex);

// One sample through the line. The delay is modulation * depth + 2 samples, limited to
// [0, length - 2] (a not-a-number delay counts as 0); the read interpolates linearly between the
// two slots around the read position, wrapping at the end of the line; the line receives
// x + feedback * tap and the output is dry * x + wet * tap. A write index at or past the end
// is wrapped into the line first. With no line (length 0 or a null buffer) the output is
// dry * x and nothing is read or written. No allocation, no lock.
double ProcessChorus(double x, uint32_t length, double* buffer, uint32_t* writeIndex,
                     double feedback, double modulation, uint32_t depth, double dry, double wet);

// Frees a line from InitChorus; a null pointer is ignored.
void DisposeChorus(double* buffer);
