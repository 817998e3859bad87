/*
 * Two commands that run audio through the effect and report on it. RunRender leaves the rendering
 * to RenderFile and prints its result; RunDemo generates its own input and joins source, unit,
 * sink and writer itself. Both pass a progress bar by pointer into the render, so the bar has to
 * live until the render returns. The only value either returns is kSuccess, so a failure has to
 * leave as an exception.
 */
#include "Commands.h"
#include "ControlCharacters.h"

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

int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out) {
    // With the audio on standard output, everything else goes to standard error.
    std::ostream& summary = options.output == "-" ? std::cerr : out;
    ProgressBar bar(options.quiet);
    // The caller's options are const, so the progress pointer goes into a copy.
    RenderOptions withProgress = options;
    withProgress.progress = &bar;
    const RenderResult result = RenderFile(module, withProgress, std::cerr);
    // Quiet drops only the summary; the file has been rendered by now.
    if (options.quiet) return int(ExitCode::kSuccess);
    const std::string shownOutput = options.output == "-" ? "standard output" : options.output;
    summary << "Rendered " << result.frames << " frames ("
            << double(result.frames) / result.sampleRate << " s, " << result.channels
            << (result.channels == 1 ? " channel" : " channels") << " at " << result.sampleRate
            << " Hz) into " << shownOutput << "\n";
    summary << "Output level: "
            << LevelSummary(result.peaks, result.samplesBeyondFullScale, result.clippedOutput,
                            result.nonFiniteSamples)
            << "\n";
    if (!result.savedPresetName.empty())
        summary << "Saved the preset \"" << ShownText(result.savedPresetName) << "\" to "
                << options.savePreset << "\n";
    return int(ExitCode::kSuccess);
}

int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out) {
    // The vector counts the samples of all channels together, hence the divisions by kDemoChannels
    // below wherever frames are wanted.
    const std::vector<float> excitation = MakeDemoExcitation();
    EffectUnit unit(module);
    ApplySettings(unit, options.settings);
    unit.Prepare(kDemoSampleRate, kDemoChannels);

    OutputRequest request;
    request.path = options.output;
    request.channels = kDemoChannels;
    request.sampleRate = int(kDemoSampleRate);
    request.predictedFrames = std::int64_t(excitation.size() / kDemoChannels);
    // The format is settled before the writer exists, from the path, channels, rate and predicted
    // length. It also decides below how samples beyond full scale are counted and described.
    const OutputFormat format = ChooseOutputFormat(request);
    if (!options.quiet)
        for (const std::string& note : format.notes)
            std::cerr << "corvane: note: " << note << "\n";
    AudioWriter writer(options.output, kDemoChannels, int(kDemoSampleRate), format);
    BufferSource source(excitation, kDemoChannels);
    // The sink passes the rendered frames to the writer, so the writer's counts and level below
    // describe this render.
    WriterSink sink(writer);
    RenderPlan plan;
    plan.expectedFrames = std::int64_t(excitation.size() / kDemoChannels);
    ProgressBar bar(options.quiet);
    plan.progress = &bar;
    const std::int64_t frames =
        RenderFrames(unit, kDemoChannels, kDemoSampleRate, source, sink, plan);
    // Reached only when RenderFrames returns normally; an exception from it skips the commit.
    writer.Commit();
    const LevelMeter& level = writer.WrittenLevel();
    // An integer format cannot hold values beyond full scale, so what counts is the samples the
    // writer clipped. Other formats keep such values, and the level meter counts them instead.
    const std::int64_t beyond =
        format.integerSamples ? writer.ClippedSamples() : level.SamplesBeyondFullScale();
    // This stands before the test for quiet, so the warning appears even when the summary is
    // suppressed.
    if (beyond > 0)
        std::cerr << "corvane: warning: " << beyond
                  << (format.integerSamples ? " samples were clipped to full scale"
                                            : " samples pass 0 dBFS; players will clip them")
                  << ". Give a lower --gain\n";

    if (options.quiet) return int(ExitCode::kSuccess);
    out << "Rendered the built-in excitation (clicks and noise bursts, "
        << double(frames) / kDemoSampleRate << " s, " << kDemoChannels << " channels at "
        << kDemoSampleRate << " Hz) through "
        << (options.settings.values.empty() ? "the default parameters" : "the parameters below")
        << " into " << options.output << "\nOutput level: "
        << LevelSummary(level.Peaks(), beyond, format.integerSamples, writer.NonFiniteSamples())
        << "\n\nParameters: " << SettingsLine(unit) << "\n\nTuning of the filter bank:\n";
    // Read after Prepare, so the frequencies belong to the demo's sample rate, the same rate the
    // table is given.
    PrintTuning(out, unit.SlotFrequencies(), kDemoSampleRate);
    return int(ExitCode::kSuccess);
}
