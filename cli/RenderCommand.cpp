#include "Commands.h"

#include "CorvaneParameterIdentity.h"
#include "DemoSignal.h"
#include "ExitCodes.h"
#include "FileRender.h"
#include "LevelMeter.h"
#include "PresetFile.h"
#include "ProgressBar.h"
#include "Rendering.h"
#include "TuningReport.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

constexpr const char* kPassesFullScale = "Warning: the output passes 0 dBFS; players will clip "
                                         "it. Use --normalize (to -1 dBFS) or a lower --gain\n";
constexpr const char* kClippedToFullScale = "Warning: the output was clipped to full scale\n";
constexpr const char* kDemoPassesFullScale = "Warning: the output passes 0 dBFS; players will "
                                             "clip it. Give a lower --gain\n";

} // namespace

int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out) {
    // With the audio on standard output, everything else goes to standard error.
    std::ostream& summary = options.output == "-" ? std::cerr : out;
    ProgressBar bar(options.quiet);
    RenderOptions withProgress = options;
    withProgress.progress = &bar;
    const RenderResult result = RenderFile(module, withProgress, std::cerr);
    if (options.quiet) return int(ExitCode::kSuccess);
    const std::string shownOutput = options.output == "-" ? "standard output" : options.output;
    summary << "Rendered " << result.frames << " frames ("
            << double(result.frames) / result.sampleRate << " s, " << result.channels
            << (result.channels == 1 ? " channel" : " channels") << " at " << result.sampleRate
            << " Hz) into " << shownOutput << "\n";
    summary << "Output level: "
            << LevelSummary(result.peaks, result.samplesBeyondFullScale, result.nonFiniteSamples)
            << "\n";
    // Samples that are not finite are warned about with the render; normalizing would not help.
    if (result.floatOutput && result.samplesBeyondFullScale > 0 && result.nonFiniteSamples == 0)
        summary << kPassesFullScale;
    if (!result.savedPresetName.empty())
        summary << "Saved the preset \"" << result.savedPresetName << "\" to " << options.savePreset
                << "\n";
    return int(ExitCode::kSuccess);
}

int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out) {
    const std::vector<float> excitation = MakeDemoExcitation();
    EffectUnit unit(module);
    ApplySettings(unit, options.settings);
    unit.Prepare(kDemoSampleRate, kDemoChannels);

    OutputRequest request;
    request.path = options.output;
    request.channels = kDemoChannels;
    request.sampleRate = int(kDemoSampleRate);
    request.predictedFrames = std::int64_t(excitation.size() / kDemoChannels);
    const OutputFormat format = ChooseOutputFormat(request);
    for (const std::string& note : format.notes)
        std::cerr << "corvane: note: " << note << "\n";
    AudioWriter writer(options.output, kDemoChannels, int(kDemoSampleRate), format);
    BufferSource source(excitation, kDemoChannels);
    WriterSink fileSink(writer);
    LevelMeter meter(kDemoChannels);
    MeteredSink sink(fileSink, meter);
    RenderPlan plan;
    plan.expectedFrames = std::int64_t(excitation.size() / kDemoChannels);
    ProgressBar bar(options.quiet);
    plan.progress = &bar;
    const std::int64_t frames =
        RenderFrames(unit, kDemoChannels, kDemoSampleRate, source, sink, plan);
    writer.Commit();

    out << "Rendered the built-in excitation (clicks and noise bursts, "
        << double(frames) / kDemoSampleRate << " s, " << kDemoChannels << " channels at "
        << kDemoSampleRate << " Hz) through "
        << (options.settings.values.empty() ? "the default parameters" : "the parameters below")
        << " into " << options.output << "\nOutput level: "
        << LevelSummary(meter.Peaks(), meter.SamplesBeyondFullScale(), meter.NonFiniteSamples())
        << "\n"
        << (meter.SamplesBeyondFullScale() > 0
                ? (format.floatSamples ? kDemoPassesFullScale : kClippedToFullScale)
                : "")
        << "\nParameters: " << SettingsLine(unit) << "\n\nTuning of the filter bank:\n";
    PrintTuning(out, unit.SlotFrequencies(), kDemoSampleRate);
    return int(ExitCode::kSuccess);
}
