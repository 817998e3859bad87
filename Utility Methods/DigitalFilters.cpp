#include "DigitalFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// 2*pi as the designs store it; 4 ulp above the double nearest 2*pi.
constexpr double kTwoPi = 6.28318530717959;
// The double nearest pi.
constexpr double kPi = 3.141592653589793;

} // namespace

void DEVidResonSetup(double f, double bandwidth, double sampleRate, double* coeffs) {
    const double c2 = std::exp(-kTwoPi * (bandwidth / sampleRate));
    // 4*c2/(1+c2) moves the pole angle so that the magnitude peak falls exactly on f.
    const double c1 = ((-4.0 * c2) / (1.0 + c2)) * std::cos(kTwoPi * (f / sampleRate));
    coeffs[2] = c2;
    coeffs[1] = c1;
    coeffs[0] = (1.0 - c2) * std::sqrt(1.0 - (c1 * c1) / (4.0 * c2));
}

void DEVidButterworthSetup(double f, double bandwidth, double sampleRate, double* coeffs) {
    const double c = 1.0 / std::tan((kPi * bandwidth) / sampleRate);
    const double d = 2.0 * std::cos((kTwoPi * f) / sampleRate);
    coeffs[0] = 1.0 / (1.0 + c);
    coeffs[1] = 0.0;
    coeffs[2] = -coeffs[0];
    coeffs[3] = ((-c) * d) * coeffs[0];
    coeffs[4] = (c - 1.0) * coeffs[0];
}

void BiQuadSetup(int type, double gainDb, double f, double q, double sampleRate,
                 const void* /*reserved*/, double* coeffs) {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    const double amplitude = std::sqrt(std::pow(10.0, gainDb / 20.0));
    const double w = (f * kTwoPi) / sampleRate;
    const double s = static_cast<double>(sinf(static_cast<float>(w)));
    const double c = static_cast<double>(cosf(static_cast<float>(w)));
    const double alpha = s / (q + q);
    switch (type) {
    case kBiQuadBandPass:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kBiQuadHighPass:
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kBiQuadLowPass:
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kBiQuadPeaking:
        b0 = 1.0 + alpha * amplitude;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * amplitude;
        a0 = 1.0 + alpha / amplitude;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / amplitude;
        break;
    default:
        break;
    }
    // A not-a-number a0 fails this test too.
    if (a0 > 0.0) {
        coeffs[0] = b0 / a0;
        coeffs[1] = b1 / a0;
        coeffs[2] = b2 / a0;
        coeffs[3] = a1 / a0;
        coeffs[4] = a2 / a0;
    } else {
        for (int slot = 0; slot < 5; ++slot)
            coeffs[slot] = 0.0;
    }
}

void ConstantGainSetup(double f, double r, double sampleRate, double* coeffs) {
    coeffs[0] = r;
    const float w = static_cast<float>((kTwoPi * f) / sampleRate);
    coeffs[1] = (2.0 * r) * static_cast<double>(cosf(w));
    coeffs[2] = r * r;
}

void GoertzelSetup(double f, double gain, double sampleRate, double* coeffs) {
    coeffs[0] = gain;
    const float ratio = static_cast<float>(f / sampleRate);
    const float w = static_cast<float>(kTwoPi * static_cast<double>(ratio));
    coeffs[1] = static_cast<double>(2.0f * cosf(w));
    coeffs[2] = static_cast<double>(cosf(w));
}

void ResonSetup(double f, double bandwidth, double* coeffs, double sampleRate) {
    coeffs[4] = 0.0;
    coeffs[3] = 0.0;
    const double r = std::exp((-kTwoPi * bandwidth) / sampleRate);
    coeffs[2] = r;
    const double d = 1.0 - r;
    const double s = 1.0 + r;
    const double b1 = ((4.0 * r) / s) * std::cos((kTwoPi * f) / sampleRate);
    coeffs[1] = b1;
    coeffs[0] = std::sqrt((d / s) * (s * s - b1 * b1));
}

double Reson(double x, double* coeffs) {
    const double y = (coeffs[0] * x + coeffs[1] * coeffs[3]) - coeffs[2] * coeffs[4];
    coeffs[4] = coeffs[3];
    coeffs[3] = y;
    return y;
}

void MarrowSetup(double f, double q, double sampleRate, double* coeffs) {
    // This design takes the double nearest 2*pi, not the library's usual literal.
    const double w = 6.283185307179586 / sampleRate;
    const float exponent = static_cast<float>((1.0 * (f / q)) * (-w));
    coeffs[1] = static_cast<double>(expf(exponent));
    const double c = static_cast<double>(cosf(static_cast<float>(f * w)));
    coeffs[0] = ((c * coeffs[1]) * 4.0) / (1.0 + coeffs[1]);
}

namespace {

// Band edges shared by every Butterworth selector, in Hz, rounded to float as designed.
struct ButterworthBand {
    double bw; // requested bandwidth plus 10 Hz
    float lo;
    float hi;
};

ButterworthBand ButterworthEdges(double f, double bandwidth, double sampleRate) {
    ButterworthBand band{};
    band.bw = bandwidth + 10.0;
    if (band.bw > sampleRate / 2.0) band.bw = sampleRate / 2.0 - 1000.0;
    band.hi = static_cast<float>(f + band.bw / 2.0);
    if (static_cast<double>(band.hi) > sampleRate / 2.0)
        band.hi = static_cast<float>(sampleRate / 2.0 - 1.0);
    band.lo = static_cast<float>(f - band.bw / 2.0);
    if (band.lo < 20.0f) band.lo = 20.0f;
    return band;
}

constexpr double kSqrt2 = 1.4142135623730951;

void ButterworthBandPassSetup(const ButterworthBand& band, double sampleRate, double* coeffs) {
    double wB = (band.bw * kPi) / sampleRate;
    const double wC = (static_cast<double>(band.hi + band.lo) * kPi) / sampleRate;
    double c = std::tan(wB);
    if (std::isnan(c)) c = 0.0;
    if (std::cos(wB) == 0.0) wB = 0.0;
    const double d = std::cos(wC) / std::cos(wB);
    double a = (c * c + kSqrt2 * c) + 1.0;
    if (a == 0.0) a = 1.0;
    coeffs[0] = (c * c) / a;
    coeffs[1] = ((((-2.0 * kSqrt2) * c) * d) - 4.0 * d) / a;
    coeffs[2] = ((-2.0 * c * c + 4.0 * d * d) + 2.0) / a;
    coeffs[3] = ((((2.0 * kSqrt2) * c) * d) - 4.0 * d) / a;
    coeffs[4] = ((c * c - kSqrt2 * c) + 1.0) / a;
}

// The band-pass's bilinear mapping inverted: the analogue prototype 1/(s^2 + sqrt(2)s + 1) at
// s = tan(wB)(1 - z^-2)/(1 - 2D z^-1 + z^-2), multiplied through by C^2 with C = 1/tan(wB).
// The width comes from the edges actually used, so the -3 dB points fall on lo and hi and
// |D| < 1 keeps every pole inside the unit circle, even when an edge was moved.
void ButterworthBandRejectSetup(const ButterworthBand& band, double sampleRate, double* coeffs) {
    const double lo = static_cast<double>(band.lo);
    // A band wholly below 20 Hz has lost its upper edge to the raised lower one.
    const double hi = std::max(static_cast<double>(band.hi), lo + 1.0);
    const double wB = ((hi - lo) * kPi) / sampleRate;
    const double wC = ((hi + lo) * kPi) / sampleRate;
    const double c = 1.0 / std::tan(wB);
    const double d = std::cos(wC) / std::cos(wB);
    const double a = (c * c + kSqrt2 * c) + 1.0;
    coeffs[0] = c * c / a;
    coeffs[1] = (4.0 * d * c * c + 2.0 * kSqrt2 * c * d) / a;
    coeffs[2] = (4.0 * d * d * c * c + 2.0 * c * c - 2.0) / a;
    coeffs[3] = (2.0 * kSqrt2 * c * d - 4.0 * d * c * c) / a;
    coeffs[4] = ((c * c - kSqrt2 * c) + 1.0) / a;
    coeffs[5] = (4.0 * d * c * c) / a;
    coeffs[6] = c * c * (4.0 * d * d + 2.0) / a;
}

// Bilinear two-pole Butterworth: C = tan(pi*corner/sampleRate) for the high-pass, its
// reciprocal for the low-pass; the feedback slots carry the gain a0 so the recursion is
// normalised.
void ButterworthPassSetup(bool highPass, float corner, double sampleRate, double* coeffs) {
    const double t = std::tan((kPi * static_cast<double>(corner)) / sampleRate);
    const double c = highPass ? t : 1.0 / t;
    coeffs[0] = 1.0 / ((1.0 + kSqrt2 * c) + c * c);
    coeffs[1] = (2.0 * (1.0 - c * c)) * coeffs[0];
    coeffs[2] = ((1.0 - kSqrt2 * c) + c * c) * coeffs[0];
}

void ShiftHistory(double* history, int size, double newest) {
    for (int slot = size - 1; slot > 0; --slot)
        history[slot] = history[slot - 1];
    history[0] = newest;
}

} // namespace

void ButterworthSetup(int16_t type, double f, double bandwidth, double sampleRate, double* coeffs) {
    const ButterworthBand band = ButterworthEdges(f, bandwidth, sampleRate);
    switch (type) {
    case kButterworthBandPass:
        ButterworthBandPassSetup(band, sampleRate, coeffs);
        break;
    case kButterworthBandReject:
        ButterworthBandRejectSetup(band, sampleRate, coeffs);
        break;
    case kButterworthHighPass:
        ButterworthPassSetup(true, band.lo, sampleRate, coeffs);
        break;
    case kButterworthLowPass:
        ButterworthPassSetup(false, band.lo, sampleRate, coeffs);
        break;
    default:
        break;
    }
}

double ButterworthFilter(int16_t type, double x, const double* coeffs, double* inputHistory,
                         double* outputHistory) {
    const double* c = coeffs;
    const double* xh = inputHistory;
    const double* yh = outputHistory;
    double y = 0.0;
    int historySize = 0;
    switch (type) {
    case kButterworthBandPass:
        y = ((((c[0] * x - (2.0 * c[0]) * xh[1]) + c[0] * xh[3]) - c[1] * yh[0]) - c[2] * yh[1]) -
            c[3] * yh[2] - c[4] * yh[3];
        // The limit acts inside the recursion: the limited value is what is stored.
        if (y > 1.0) y = 1.0;
        if (y < -1.0) y = -1.0;
        if (std::isnan(y)) y = 0.0;
        historySize = 4;
        break;
    case kButterworthBandReject:
        y = c[0] * x - c[5] * xh[0] + c[6] * xh[1] - c[5] * xh[2] + c[0] * xh[3] + c[1] * yh[0] -
            c[2] * yh[1] - c[3] * yh[2] - c[4] * yh[3];
        historySize = 4;
        break;
    case kButterworthHighPass:
        y = c[0] * x - (2.0 * c[0]) * xh[0] + c[0] * xh[1] + c[1] * yh[0] - c[2] * yh[1];
        historySize = 2;
        break;
    case kButterworthLowPass:
        y = c[0] * x + (2.0 * c[0]) * xh[0] + c[0] * xh[1] - c[1] * yh[0] - c[2] * yh[1];
        historySize = 2;
        break;
    default:
        return 0.0;
    }
    ShiftHistory(inputHistory, historySize, x);
    ShiftHistory(outputHistory, historySize, y);
    return y;
}

void ChebyshevSetup(int32_t /*reservedSelector*/, double /*reservedValue*/, double f, double q,
                    double sampleRate, double* coeffs) {
    // The prototype constant; the plain Butterworth band-pass in effect uses 1.
    constexpr double kPrototype = 1.965267;
    const double b = f / q;
    const float t = tanf(static_cast<float>((kPi * b) / sampleRate));
    const double c = static_cast<double>(1.0f / t);
    const double d =
        static_cast<double>(2.0f * cosf(static_cast<float>((kTwoPi * f) / sampleRate)));
    coeffs[0] = kPrototype / (kPrototype + c);
    coeffs[1] = 0.0;
    coeffs[2] = -coeffs[0];
    coeffs[3] = ((-c) * d) / (kPrototype + c);
    coeffs[4] = (c - kPrototype) / (kPrototype + c);
    coeffs[5] = d;
}

double Chebyshev(double x, const double* coeffs, double* inputHistory, double* outputHistory) {
    const double y = DEVidButterworthFilter(x, coeffs, inputHistory, outputHistory);
    return y * coeffs[5];
}

void FOFFilterSetup(double f, double decay, double sampleRate, double* coeffs) {
    const double k = 5.0 / decay;
    const double w = (kTwoPi * f) / sampleRate;
    const double s = std::sin(w) - 3.0;
    coeffs[0] = std::pow(10.0, s / (k * sampleRate));
    // The second section decays four times as fast: its radius is about r1^4.
    const double k2 = k / 4.0;
    coeffs[1] = std::pow(10.0, s / (k2 * sampleRate));
    coeffs[2] = std::cos(w);
}

double FOFFilter(double x, const double* coeffs, double* firstState, double* secondState) {
    const double r1 = coeffs[0];
    const double r2 = coeffs[1];
    const double c = coeffs[2];
    double* a = firstState;
    double* b = secondState;
    const double y1 = (x + ((2.0 * r1) * c) * a[0]) - (r1 * r1) * a[1];
    const double d1 = y1 - a[1];
    a[1] = a[0];
    a[0] = y1;
    const double y2 = (x + ((2.0 * r2) * c) * b[0]) - (r2 * r2) * b[1];
    const double d2 = y2 - b[1];
    b[1] = b[0];
    b[0] = y2;
    return d1 - d2;
}

void InitChorus(double duration, double rate, uint32_t* length, double** buffer,
                int32_t* lastIndex) {
    *length = 0;
    *buffer = nullptr;
    *lastIndex = -1;
    const double product = duration * rate;
    // Truncation of a product outside 32 bits (or not a number) has no defined result; such a
    // product makes no line, like a non-positive one.
    const bool fits = product > -2147483649.0 && product < 2147483647.0;
    const int32_t count = fits ? static_cast<int32_t>(product) + 1 : 0;
    if (count <= 0) {
        std::fputs("Delay buffer length is non-positive", stdout);
        return;
    }
    auto* line = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
    if (line == nullptr) return;
    *length = static_cast<uint32_t>(count);
    *buffer = line;
    *lastIndex = count - 1;
}

double ProcessChorus(double x, uint32_t length, double* buffer, uint32_t* writeIndex,
                     double feedback, double modulation, uint32_t depth, double dry, double wet) {
    if (length == 0 || buffer == nullptr) return dry * x;
    const double lineLength = static_cast<double>(length);
    double delay = modulation * static_cast<double>(depth) + 2.0;
    // Also catches a not-a-number delay.
    if (!(delay >= 0.0)) delay = 0.0;
    // A one-slot line reads its only slot whatever the delay.
    const double longest = length >= 2 ? lineLength - 2.0 : 0.0;
    if (delay > longest) delay = longest;
    uint32_t write = *writeIndex;
    if (write >= length) write %= length;
    double position = static_cast<double>(write) - delay;
    while (position < 0.0)
        position += lineLength;
    while (position >= lineLength)
        position -= lineLength;
    // The slot just after the read position; the float rounding may land on `length` (or past
    // it, for lines longer than float's 24-bit mantissa), which is slot 0 of the circle.
    const double after = static_cast<double>(ceilf(static_cast<float>(position)));
    const uint32_t slot = after >= lineLength ? length : static_cast<uint32_t>(after);
    const double fraction = position - static_cast<double>(slot);
    const double newer = slot == length ? buffer[0] : buffer[slot];
    const double older = slot == 0 ? buffer[length - 1] : buffer[slot - 1];
    const double tap = newer + (newer - older) * fraction;
    const double out = dry * x + wet * tap;
    buffer[write] = x + feedback * tap;
    ++write;
    *writeIndex = write == length ? 0 : write;
    return out;
}

void DisposeChorus(double* buffer) {
    if (buffer != nullptr) std::free(buffer);
}
