// The tuning the unit publishes is the tuning it sounds: each slot's centre, measured on the
// rendered sound, is the centre the unit publishes for that slot. The centre finder is checked
// first on band-passes whose centre is known.
#include "BandPassCentre.h"
#include "CliTestSupport.h"
#include "EffectUnit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>

namespace {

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
