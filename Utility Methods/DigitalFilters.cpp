#include "DigitalFilters.h"

#include <cmath>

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
