#include "SlotTuning.h"

#include "ExitCodes.h"
#include "Rendering.h"
#include "FourierTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <optional>

namespace {

constexpr double kDecayedLevel = 1e-7;          // of the response's peak: where a render may stop
constexpr double kLongestResponse = 30.0;       // seconds rendered at most for one slot
constexpr std::size_t kShortestResponse = 4096; // frames rendered at least
constexpr double kUnitGainTolerance = 1e-3;     // how far the centre's gain may lie from 1
constexpr std::size_t kPhasorResync = 256;      // frames between exact evaluations of the phasor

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

std::vector<double> MeasureSlotFrequencies(const EffectModule& module,
                                           const std::vector<float>& values, double sampleRate) {
    EffectUnit probe(module);
    const auto& parameters = probe.Parameters();
    for (std::size_t i = 0; i < parameters.size() && i < values.size(); ++i)
        probe.SetParameter(parameters[i].summary.id, values[i]);

    const ParameterOption& filterType = probe.ParameterSpelled("filter-type");
    const auto& types = filterType.summary.valueStrings;
    const auto butterworth = std::find(types.begin(), types.end(), "Butterworth");
    if (butterworth == types.end())
        throw CommandError(ExitCode::kEffect, "the effect offers no \"Butterworth\" filter type, "
                                              "which measuring its tuning needs");
    probe.SetParameter(filterType.summary.id,
                       filterType.summary.minValue + float(butterworth - types.begin()));
    const ParameterOption& bandwidth = probe.ParameterSpelled("bandwidth");
    probe.SetParameter(bandwidth.summary.id, bandwidth.summary.maxValue);
    const ParameterOption& mix = probe.ParameterSpelled("mix");
    probe.SetParameter(mix.summary.id, mix.summary.maxValue);
    probe.SetParameter(probe.ParameterSpelled("gain").summary.id, 0.0f);

    const ParameterOption& filters = probe.ParameterSpelled("filters");
    const float requested = probe.GetParameter(filters.summary.id);
    const auto count = std::size_t(
        std::isfinite(requested) ? std::clamp(std::trunc(requested), 0.0f, filters.summary.maxValue)
                                 : 0.0f);

    probe.Prepare(sampleRate, 1);
    const UInt32 block = probe.MaximumFramesPerSlice();
    std::optional<BlockRenderer> renderer(std::in_place, probe, 1, std::vector<ScheduledChange>{});
    std::vector<float> chunk(block);
    float* channel = chunk.data();
    // A block of silence after each change of the number of filters: the unit retunes on it,
    // and it must come out silent, which shows that nothing rings on from the render before.
    // When something does, a fresh initialization clears it.
    const auto silentBlockStaysSilent = [&] {
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        renderer->Render(&channel, block);
        return std::all_of(chunk.begin(), chunk.end(), [](float sample) { return sample == 0.0f; });
    };

    std::vector<double> frequencies(count, 0.0);
    std::vector<float> previous; // the bank's response with the slots measured so far
    for (std::size_t slots = 1; slots <= count; ++slots) {
        probe.SetParameter(filters.summary.id, float(slots));
        if (!silentBlockStaysSilent()) {
            const std::int64_t next = renderer->Position();
            renderer.reset();
            probe.Prepare(sampleRate, 1);
            renderer.emplace(probe, 1, std::vector<ScheduledChange>{}, next);
            if (!silentBlockStaysSilent())
                throw CommandError(ExitCode::kEffect,
                                   "cannot measure the tuning: the effect sounds without input");
        }
        const std::size_t limit =
            slots == 1 ? std::size_t(kLongestResponse * sampleRate) : previous.size();

        std::vector<float> output;
        std::vector<double> slotResponse;
        double peak = 0.0;
        while (output.size() < limit) {
            const auto frames = UInt32(std::min<std::size_t>(block, limit - output.size()));
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            if (output.empty()) chunk[0] = 1.0f;
            renderer->Render(&channel, frames);
            double chunkPeak = 0.0;
            for (UInt32 i = 0; i < frames; ++i) {
                const std::size_t n = output.size();
                const double earlier = n < previous.size() ? double(previous[n]) : 0.0;
                const double difference = double(chunk[i]) - earlier;
                output.push_back(chunk[i]);
                slotResponse.push_back(difference);
                chunkPeak = std::max(chunkPeak, std::abs(difference));
            }
            peak = std::max(peak, chunkPeak);
            if (output.size() >= kShortestResponse && chunkPeak <= kDecayedLevel * peak) break;
        }
        if (peak == 0.0) continue; // the slot adds nothing: inactive
        const double centre = BandPassCentre(slotResponse);
        if (centre < 0.0)
            throw CommandError(ExitCode::kEffect,
                               "cannot measure the centre of filter slot " +
                                   std::to_string(slots - 1) +
                                   ": its response is not a band-pass with unit gain");
        frequencies[slots - 1] = centre * sampleRate;
        previous = std::move(output);
    }
    return frequencies;
}
