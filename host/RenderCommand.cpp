/*
 * Runs the two rendering commands: one sends an audio file through the effect, the other a
 * built-in test signal. Both open a unit, prepare it, wrap input and output in a source and a
 * sink, and let RenderFrames pull frames from one and push them to the other. Output is committed
 * after rendering has finished, so an exception on the way skips the commit. The render command
 * can also save a preset, taken from the unit before rendering begins.
 */
#include "Commands.h"

#include "DemoSignal.h"
#include "ExitCodes.h"
#include "PendingFile.h"
#include "PresetFile.h"
#include "Rendering.h"
#include "TuningReport.h"

#include <cmath>
#include <iostream>

namespace {

class ReaderSource : public FrameSource {
public:
    explicit ReaderSource(AudioReader& reader) : mReader(reader) {}
    std::int64_t Read(float* frames, std::int64_t count) override {
        std::int64_t total = 0;
        // libsndfile may return short reads before the end; keep reading until it gives 0.
        while (total < count) {
            // Counts are in frames but the buffer holds interleaved samples, so the offset is
            // scaled: after 100 stereo frames the next read starts at sample 200.
            const std::int64_t read =
                mReader.Read(frames + total * mReader.Channels(), count - total);
            if (read == 0) break;
            total += read;
        }
        // Less than count means that the input has ended, since a short read alone does not stop
        // the loop.
        return total;
    }

private:
    AudioReader& mReader;
};

class WriterSink : public FrameSink {
public:
    explicit WriterSink(AudioWriter& writer) : mWriter(writer) {}
    void Write(const float* frames, std::int64_t count) override { mWriter.Write(frames, count); }

private:
    AudioWriter& mWriter;
};

void ReportClipping(const AudioWriter& writer, bool quiet) {
    if (writer.ClippedSamples() > 0 && !quiet)
        std::cerr << "corvane: warning: " << writer.ClippedSamples()
                  << " samples lay outside -1 to 1 and were clipped; lower --gain or use "
                     "--format float\n";
}

} // namespace

int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out) {
    AudioReader reader(options.input);
    const auto channels = UInt32(reader.Channels());
    const double sampleRate = reader.SampleRate();

    EffectUnit unit(module);
    ApplySettings(unit, options.settings);
    unit.Prepare(sampleRate, channels);
    // The limit is asked of the prepared unit, and the block size is checked against it before any
    // output file is opened.
    const UInt32 maximum = unit.MaximumFramesPerSlice();
    if (options.blockFrames < 1 || options.blockFrames > std::int64_t(maximum))
        throw CommandError(ExitCode::kUsage, "--block: " + std::to_string(options.blockFrames) +
                                                 " frames is outside 1 to " +
                                                 std::to_string(maximum) +
                                                 ", the most the effect renders in one call");

    // Rounds to whole frames: a tail of 0.5 s at 44100 Hz is 22050 frames.
    const auto tailFrames = std::int64_t(std::llround(options.tailSeconds * sampleRate));
    const std::int64_t knownLength = reader.Frames() + tailFrames;
    // The last valid frame is knownLength - 1. A reader that reports no frames skips this check,
    // because the end of the render is then not known in advance.
    for (const ScheduledChange& change : options.changes)
        if (reader.Frames() > 0 && change.frame >= knownLength)
            throw CommandError(ExitCode::kUsage,
                               "--at " + std::to_string(change.frame) +
                                   ": the frame lies beyond the end of the render (" +
                                   std::to_string(knownLength) +
                                   " frames); give a frame inside the input or its tail");

    // The preset holds the state after the options, before any scheduled change.
    std::optional<PendingFile> preset;
    if (!options.savePreset.empty()) {
        const std::string text = PresetText(unit.SaveState().get());
        // Creating the file now shows an unusable preset path before the long render starts. The
        // content stays pending until the audio has been committed.
        preset.emplace(options.savePreset);
        preset->Write(text.data(), text.size());
    }

    AudioWriter writer(options.output, int(channels), int(std::lround(sampleRate)), options.format);
    ReaderSource source(reader);
    WriterSink sink(writer);
    RenderPlan plan;
    plan.blockFrames = UInt32(options.blockFrames);
    plan.expectedFrames = reader.Frames();
    plan.tailFrames = tailFrames;
    plan.changes = options.changes;
    plan.quiet = options.quiet;
    const std::int64_t frames = RenderFrames(unit, channels, sampleRate, source, sink, plan);
    // Audio goes first: if its commit throws, the preset is left uncommitted and its temporary
    // file is removed.
    writer.Commit();
    if (preset) preset->Commit();
    ReportClipping(writer, options.quiet);
    if (!options.quiet) {
        out << "Rendered " << frames << " frames (" << double(frames) / sampleRate << " s, "
            << channels << (channels == 1 ? " channel" : " channels") << " at " << sampleRate
            << " Hz) into " << options.output << "\n";
        if (preset)
            out << "Saved the preset \"" << unit.PresetName() << "\" to " << options.savePreset
                << "\n";
    }
    return int(ExitCode::kSuccess);
}

int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out) {
    const std::vector<float> excitation = MakeDemoExcitation();
    EffectUnit unit(module);
    unit.Prepare(kDemoSampleRate, kDemoChannels);

    AudioWriter writer(options.output, kDemoChannels, int(kDemoSampleRate), SampleFormat::kFloat);
    BufferSource source(excitation, kDemoChannels);
    WriterSink sink(writer);
    RenderPlan plan;
    // The excitation is interleaved, so its size is divided by the channel count: 96000 samples in
    // two channels would be 48000 frames.
    plan.expectedFrames = std::int64_t(excitation.size() / kDemoChannels);
    // Quiet goes to the render plan alone; the report below is printed either way.
    plan.quiet = options.quiet;
    const std::int64_t frames =
        RenderFrames(unit, kDemoChannels, kDemoSampleRate, source, sink, plan);
    writer.Commit();

    out << "Rendered the built-in excitation (clicks and noise bursts, "
        << double(frames) / kDemoSampleRate << " s, " << kDemoChannels << " channels at "
        << kDemoSampleRate << " Hz) through the default parameters into " << options.output
        << "\n\nParameters: " << SettingsLine(unit) << "\n\nTuning of the filter bank:\n";
    PrintTuning(out, unit.SlotFrequencies(), kDemoSampleRate);
    return int(ExitCode::kSuccess);
}
