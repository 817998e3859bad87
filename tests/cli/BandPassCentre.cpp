#include "BandPassCentre.h"

#include "FourierTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kUnitGainTolerance = 1e-3; // how far the centre's gain may lie from 1
constexpr std::size_t kPhasorResync = 256;  // frames between exact evaluations of the phasor

// The response's Fourier sum at w radians per frame: sum of response[n] e^(-iwn).
std::complex<double> FourierSum(const std::vector<double>& response, double w) {
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0;
    for (std::size_t n = 0; n < response.size(); ++n) {
        if (n % kPhasorResync == 0) phasor = std::polar(1.0, -w * double(n));
        sum += response[n] * phasor;
        phasor *= step;
    }
    return sum;
}

// The loudest bin of the response's spectrum between 0 Hz and Nyquist, both excluded, and the
// number of bins of the transform.
std::pair<std::size_t, std::size_t> LoudestBin(const std::vector<double>& response) {
    std::size_t size = 1024;
    while (size < 2 * response.size())
        size *= 2;
    const auto bins = RealSpectrum(response, size);
    std::size_t loudest = 1;
    double loudestPower = -1.0;
    for (std::size_t k = 1; k < size / 2; ++k) {
        const double power = std::norm(bins[k]);
        if (power > loudestPower) loudestPower = power, loudest = k;
    }
    return {loudest, size};
}

} // namespace

double BandPassCentre(const std::vector<double>& response) {
    if (response.empty()) return -1.0;
    const auto [loudest, size] = LoudestBin(response);
    const double binWidth = 2.0 * std::numbers::pi / double(size);
    const auto imaginaryAt = [&](double w) { return FourierSum(response, w).imag(); };

    // A bracket of neighbouring bins around the loudest one with the phase falling through zero.
    double low = 0.0, high = 0.0, lowValue = 0.0, highValue = 0.0;
    bool found = false;
    for (int offset = 0; offset <= 4 && !found; ++offset) {
        for (const int side : {-offset, offset - 1}) {
            const double bin = double(loudest) + side;
            if (bin < 1.0 || bin + 1.0 >= double(size / 2)) continue;
            const double a = imaginaryAt(bin * binWidth), b = imaginaryAt((bin + 1.0) * binWidth);
            if (a > 0.0 && b <= 0.0) {
                low = bin * binWidth, high = (bin + 1.0) * binWidth;
                lowValue = a, highValue = b, found = true;
                break;
            }
        }
    }
    if (!found) return -1.0;

    // Regula falsi with the Illinois step: keeps the bracket and converges fast; a step that
    // rounding puts outside the bracket bisects instead.
    const auto secantRoot = [&] {
        return (low * highValue - high * lowValue) / (highValue - lowValue);
    };
    int lastSide = 0;
    for (int iteration = 0; iteration < 200 && high - low > 1e-15 * high; ++iteration) {
        double w = secantRoot();
        if (!(w > low && w < high)) w = 0.5 * (low + high);
        const double value = imaginaryAt(w);
        if (value > 0.0) {
            low = w, lowValue = value;
            if (lastSide == -1) highValue *= 0.5;
            lastSide = -1;
        } else {
            high = w, highValue = value;
            if (lastSide == 1) lowValue *= 0.5;
            lastSide = 1;
        }
    }
    const double centre = std::clamp(secantRoot(), low, high);
    if (std::abs(std::abs(FourierSum(response, centre)) - 1.0) > kUnitGainTolerance) return -1.0;
    return centre / (2.0 * std::numbers::pi);
}
