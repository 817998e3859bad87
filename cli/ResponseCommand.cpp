#include "Commands.h"

#include "ExitCodes.h"
#include "FourierTransform.h"
#include "PendingFile.h"
#include "Rendering.h"
#include "ResponseSvg.h"
#include "TuningReport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

namespace {

constexpr double kFloorDecibels = -300.0; // stands for a magnitude of 0

// The unit's response to a unit impulse at frame 0, frames long, one channel.
std::vector<float> ImpulseResponse(EffectUnit& unit, double sampleRate, std::size_t frames) {
    unit.Prepare(sampleRate, 1);
    std::vector<float> impulse(frames, 0.0f);
    impulse[0] = 1.0f;
    BufferSource source(impulse, 1);
    BufferSink sink(1);
    RenderPlan plan;
    plan.blockFrames = unit.MaximumFramesPerSlice();
    RenderFrames(unit, 1, sampleRate, source, sink, plan);
    return sink.Frames();
}

// The magnitude in dB of the response's spectrum, from 0 Hz to Nyquist, over a transform of the
// next power of two at or above its length (zero-padded).
std::vector<double> MagnitudeDecibels(const std::vector<float>& response, std::size_t& size) {
    size = 2;
    while (size < response.size())
        size *= 2;
    const auto bins = RealSpectrum(std::vector<double>(response.begin(), response.end()), size);
    std::vector<double> decibels(bins.size());
    for (std::size_t k = 0; k < decibels.size(); ++k) {
        const double magnitude = std::abs(bins[k]);
        decibels[k] = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : kFloorDecibels;
    }
    return decibels;
}

} // namespace

int RunResponse(const EffectModule& module, const ResponseOptions& options, std::ostream& out) {
    EffectUnit unit(module);
    ApplySettings(unit, options.settings);
    const auto frames = std::size_t(std::llround(options.lengthSeconds * options.sampleRate));
    if (frames < 2)
        throw ToolkitError(ErrorKind::kBadOption,
                           "--length: the response must be at least two frames long");
    const std::string settings = SettingsLine(unit);
    std::size_t size = 0;
    ResponsePlot plot;
    plot.decibels = MagnitudeDecibels(ImpulseResponse(unit, options.sampleRate, frames), size);
    // After the render: the unit is prepared at the plot's sample rate.
    const std::vector<double> slots = unit.SlotFrequencies();
    plot.binSpacing = options.sampleRate / double(size);
    char title[160];
    std::snprintf(title, sizeof title, "Magnitude response at %g Hz, %zu-frame impulse response",
                  options.sampleRate, frames);
    plot.title = title;
    plot.subtitle = settings;
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot] > 0.0) plot.slots.push_back({slots[slot], SlotLabel(slot, slots[slot])});

    const std::string svg = DrawResponseSvg(plot);
    PendingFile file(options.svgPath);
    file.Write(svg.data(), svg.size());
    file.Commit();

    if (options.quiet) return int(ExitCode::kSuccess);
    const auto loudest = std::max_element(plot.decibels.begin(), plot.decibels.end());
    out << "Wrote the response to " << options.svgPath << ": peak " << *loudest << " dB at "
        << double(loudest - plot.decibels.begin()) * plot.binSpacing << " Hz, " << plot.slots.size()
        << " slots marked\n";
    return int(ExitCode::kSuccess);
}
