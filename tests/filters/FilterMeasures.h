// Measuring tools shared by the filter tests: steady-state gains from simulated signals and a
// pole-radius check on recursion coefficients.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace filter_test {

inline constexpr double kExactTwoPi = 2.0 * std::numbers::pi;

// Angular frequency in radians per sample of a tone at `hz`.
inline double AngleOf(double hz, double sampleRate) {
    return kExactTwoPi * hz / sampleRate;
}

// Samples after which a transient decaying as radius^n has fallen below 1e-13 of its start.
inline int SettleSamples(double poleRadius) {
    return static_cast<int>(std::ceil(std::log(1e-13) / std::log(poleRadius))) + 1;
}

// Amplitude of a filter's steady response to a unit sine of `w` radians per sample.
// The filter runs `settle` samples, then `measure` samples are fitted by least squares with
// a*sin(wn) + b*cos(wn); the fit is exact for a pure sinusoid of that frequency whatever the
// window length, so the only errors are the left-over transient and rounding.
template <typename Step>
double SteadySineGain(Step&& step, double w, int settle, int measure = 8192) {
    for (int n = 0; n < settle; ++n)
        step(std::sin(w * n));
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (int n = settle; n < settle + measure; ++n) {
        const double s = std::sin(w * n);
        const double c = std::cos(w * n);
        const double y = step(s);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

// Steady output for a constant input of 1 (the gain at 0 Hz, with its sign).
template <typename Step> double SteadyDcGain(Step&& step, int settle) {
    double y = 0.0;
    for (int n = 0; n <= settle; ++n)
        y = step(1.0);
    return y;
}

// Magnitude of the steady output for the input +1, -1, +1, ... (the gain at half the rate).
template <typename Step> double SteadyNyquistGain(Step&& step, int settle) {
    double y = 0.0;
    for (int n = 0; n <= settle; ++n)
        y = step(n % 2 == 0 ? 1.0 : -1.0);
    return std::fabs(y);
}

// First `count` outputs for a unit impulse.
template <typename Step> std::vector<double> ImpulseResponse(Step&& step, int count) {
    std::vector<double> out;
    out.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        out.push_back(step(n == 0 ? 1.0 : 0.0));
    return out;
}

// True when every root of z^N + a[1] z^(N-1) + ... + a[N] lies strictly inside the unit circle
// (a[0] must be 1). Step-down (Schur-Cohn) recursion: each reflection coefficient must have a
// magnitude below 1. It runs in long double: with four poles clustered within 1e-3 of z = -1
// or z = 1 the reflection coefficients come within 1e-12 of 1, and double loses them.
inline bool PolesInsideUnitCircle(const std::vector<double>& coefficients) {
    std::vector<long double> a(coefficients.begin(), coefficients.end());
    while (a.size() > 1) {
        const size_t order = a.size() - 1;
        const long double k = a[order];
        if (!(std::fabs(k) < 1.0L)) return false;
        std::vector<long double> lower(order);
        for (size_t i = 0; i < order; ++i)
            lower[i] = (a[i] - k * a[order - i]) / (1.0L - k * k);
        a = lower;
    }
    return true;
}

// Largest impulse-response magnitude from sample `from` to `count`, relative to the largest
// over all `count` samples: near 0 for a filter whose response has died away.
template <typename Step> double ImpulseTailRatio(Step&& step, int from, int count) {
    double peak = 0.0;
    double tail = 0.0;
    for (int n = 0; n < count; ++n) {
        const double y = std::fabs(step(n == 0 ? 1.0 : 0.0));
        peak = std::max(peak, y);
        if (n >= from) tail = std::max(tail, y);
    }
    return tail / peak;
}

} // namespace filter_test
