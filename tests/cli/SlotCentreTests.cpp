// The tuning the unit publishes is the tuning it sounds: each slot's centre, measured on the
// rendered sound, is the centre the unit publishes for that slot. The centre finder is checked
// first on band-passes whose centre is known, then used on the unit's rendered slots.
#include "CliTestSupport.h"
#include "EffectUnit.h"
#include "FourierTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>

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

// The centre of a band-pass impulse response: the frequency in cycles per sample, between
// 0 and 0.5, where its phase crosses zero from positive to negative next to its loudest FFT bin,
// found on the response's exact Fourier sum to a small fraction of a cent. Returns a negative
// value when there is no such crossing there, or when the gain there is not 1 (a Butterworth
// band-pass passes its centre with unit gain and no phase shift).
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

// The impulse response of a second-order Butterworth band-pass centred on f0 (cycles per
// sample) with bandwidth b, by the bilinear design: H(z) = (1 - z^-2) / ((1 + c) - c d z^-1
// + (c - 1) z^-2), c = cot(pi b), d = 2 cos(2 pi f0); unit gain and zero phase at f0.
std::vector<double> ButterworthBandPass(double f0, double b, std::size_t frames) {
    const double c = 1.0 / std::tan(std::numbers::pi * b);
    const double d = 2.0 * std::cos(2.0 * std::numbers::pi * f0);
    std::vector<double> y(frames);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        y[n] = ((x - x2) + c * d * y1 - (c - 1.0) * y2) / (1.0 + c);
        x2 = x1, x1 = x, y2 = y1, y1 = y[n];
    }
    return y;
}

TEST(BandPassCentre, FindsTheCentreOfAButterworthBandPassToAMillionthOfACent) {
    // From low (10 Hz at 44100 Hz) to near Nyquist, narrow and wide.
    for (const auto& [f0, bandwidth] :
         {std::pair{10.0 / 44100.0, 1.2 / 44100.0}, std::pair{200.0 / 44100.0, 23.8 / 44100.0},
          std::pair{0.1234567, 0.002}, std::pair{0.45, 0.01}}) {
        const std::size_t frames = std::size_t(40.0 / bandwidth); // rings to about -110 dB
        const double centre = BandPassCentre(ButterworthBandPass(f0, bandwidth, frames));
        // A millionth of a cent is a ratio of 2^(1e-8/12).
        EXPECT_NEAR(centre / f0, 1.0, 6e-10) << f0;
    }
}

TEST(BandPassCentre, RefusesWhatIsNoUnitGainBandPass) {
    std::vector<double> halfGain = ButterworthBandPass(0.01, 0.001, 60000);
    for (double& sample : halfGain)
        sample *= 0.5;
    EXPECT_LT(BandPassCentre(halfGain), 0.0);
    EXPECT_LT(BandPassCentre(std::vector<double>(100, 0.0)), 0.0);
}

// Slot slot's impulse response alone: the unit's response to an impulse with slot + 1 filters,
// less its response with slot filters (the bank sums its slots in order), with Butterworth
// band-passes at the widest bandwidth, all wet, at 0 dB.
std::vector<double> SlotResponse(const std::vector<std::pair<AudioUnitParameterID, float>>& values,
                                 int sampleRate, std::size_t slot, std::size_t frames) {
    Audio impulse;
    impulse.channels = 1;
    impulse.sampleRate = sampleRate;
    impulse.samples.assign(frames, 0.0f);
    impulse.samples[0] = 1.0f;
    auto settings = values;
    settings.insert(settings.end(), {{kFilterTypeID, 2.0f}, // Butterworth
                                     {kBandwidthID, 100.0f},
                                     {kMixID, 100.0f},
                                     {kGainID, 0.0f}});
    settings.emplace_back(kFiltersID, float(slot + 1));
    const std::vector<float> with = ReferenceRender(impulse, 512, settings);
    settings.back().second = float(slot);
    const std::vector<float> without = ReferenceRender(impulse, 512, settings);
    std::vector<double> response(frames);
    for (std::size_t n = 0; n < frames; ++n)
        response[n] = double(with[n]) - double(without[n]);
    return response;
}

struct PublishedSlot {
    const char* what;
    std::vector<std::pair<AudioUnitParameterID, float>> values;
    int sampleRate;
    std::size_t slot;
};

void PrintTo(const PublishedSlot& c, std::ostream* out) {
    *out << c.what;
}

class SlotCentre : public testing::TestWithParam<PublishedSlot> {};

TEST_P(SlotCentre, IsWhereTheRenderedSlotPasses) {
    const PublishedSlot& c = GetParam();
    EffectModule module(CORVANE_MODULE);
    EffectUnit unit(module);
    for (const auto& [id, value] : c.values)
        unit.SetParameter(id, value);
    unit.SetSampleRate(double(c.sampleRate));
    const std::vector<double> published = unit.SlotFrequencies();
    ASSERT_LT(c.slot, published.size());
    ASSERT_GT(published[c.slot], 0.0);

    // The widest band (100 cents) is about 0.119 f wide; 40 / bandwidth seconds ring down to
    // about -110 dB, below the float rounding of the samples.
    const double bandwidth = published[c.slot] * 0.119;
    const auto frames = std::size_t(40.0 / bandwidth * c.sampleRate);
    const double centre =
        BandPassCentre(SlotResponse(c.values, c.sampleRate, c.slot, frames)) * c.sampleRate;
    // The rendered samples are rounded to float; that moves the measured centre by far less
    // than a thousandth of a cent (a ratio of 5.8e-7), while a tuning that drifted from the
    // sound (another step, octave or rate) would lie cents or more away.
    EXPECT_NEAR(centre / published[c.slot], 1.0, 5.8e-7) << centre << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotCentre,
                         testing::Values(
                             // The defaults: 200 Hz, Dorian scale, 36 filters.
                             PublishedSlot{"defaults_first_slot", {}, 44100, 0},
                             PublishedSlot{"defaults_slot_17", {}, 44100, 17},
                             PublishedSlot{"defaults_last_slot", {}, 44100, 35},
                             PublishedSlot{"major_triad_at_48_khz_slot_4",
                                           {{kFundamentalID, 440.0f}, {kScaleID, 2.0f}},
                                           48000,
                                           4}),
                         [](const testing::TestParamInfo<PublishedSlot>& param) {
                             return std::string(param.param.what);
                         });

} // namespace
