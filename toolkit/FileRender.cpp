/*
 * Renders one audio file or standard stream through the effect. RenderFile checks the request,
 * applies the settings and prepares the unit, then has frames pulled from a ReaderSource and
 * pushed into sinks that end at the writer. Without normalizing this is one pass; with it, the
 * render goes to a scratch file while its peak is measured, and a second pass scales it into the
 * output. Output and saved preset are committed only after the frames are through, and the result
 * is drawn up from what the writer recorded.
 */
#include "FileRender.h"

#include "CorvaneParameterIdentity.h"
#include "FileIdentity.h"
#include "LevelMeter.h"
#include "PendingFile.h"
#include "PresetFile.h"
#include "UnitLimits.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

std::int64_t ReaderSource::Read(float* frames, std::int64_t count) {
    std::int64_t total = 0;
    // libsndfile may return short reads before the end; keep reading until it gives 0.
    while (total < count) {
        // Counts are in frames but the buffer holds samples, hence the factor for channels: after
        // 100 stereo frames the next read lands at sample 200.
        const std::int64_t read = mReader.Read(frames + total * mReader.Channels(), count - total);
        if (read == 0) break;
        total += read;
    }
    // The running total is what RenderFile later compares with the header's promise to detect a
    // truncated input.
    mFramesRead += total;
    return total;
}

namespace {

// Interleaved float frames kept in a temporary file beside the output, for a second pass; the
// file never outlives the render.
class ScratchFrames : public FrameSink {
public:
    // The file is a PendingFile that is never committed, so it does not take the place of the
    // output it is named after.
    ScratchFrames(const std::string& besideOutput, UInt32 channels)
        : mFile(besideOutput), mChannels(channels) {}
    void Write(const float* frames, std::int64_t count) override {
        mFile.Write(frames, std::size_t(count) * mChannels * sizeof(float));
    }
    // Hands every frame, in blocks of at most block frames, to use.
    template <typename Use> void ReadBack(std::size_t block, Use use) {
        std::vector<float> frames(block * mChannels);
        for (off_t offset = 0;;) {
            const ssize_t got =
                pread(mFile.Descriptor(), frames.data(), frames.size() * sizeof(float), offset);
            if (got < 0)
                throw ToolkitError(ErrorKind::kOutput, "cannot read back the render beside '" +
                                                           mFile.Destination() + "'");
            // Rounds down to whole frames. If a stereo read gives 20 bytes, that is two frames of
            // 8 bytes; the offset moves on by 16 and the split frame is read again whole. Less
            // than one frame left ends the loop.
            const auto count = std::size_t(got) / (mChannels * sizeof(float));
            if (count == 0) break;
            offset += off_t(count * mChannels * sizeof(float));
            use(frames.data(), std::int64_t(count));
        }
    }

private:
    PendingFile mFile;
    UInt32 mChannels;
};

// Scales frames by a factor on their way to the next sink.
class ScaledSink : public FrameSink {
public:
    ScaledSink(FrameSink& next, UInt32 channels, double factor)
        : mNext(next), mChannels(channels), mFactor(factor) {}
    void Write(const float* frames, std::int64_t count) override {
        // The caller's frames are const, so they are scaled in a copy; the vector is a member so
        // that its memory is reused from block to block.
        mScaled.assign(frames, frames + count * mChannels);
        for (float& sample : mScaled)
            sample = float(double(sample) * mFactor);
        mNext.Write(mScaled.data(), count);
    }

private:
    FrameSink& mNext;
    UInt32 mChannels;
    double mFactor;
    std::vector<float> mScaled;
};

// Frames of the changes given in seconds, at sampleRate.
std::vector<ScheduledChange> AtFrames(std::vector<ScheduledChange> changes, double sampleRate) {
    // A change given in frames has no seconds and keeps its frame. Others round to the nearest
    // one: 0.5 s at 44100 Hz is frame 22050.
    for (ScheduledChange& change : changes)
        if (change.seconds) change.frame = std::int64_t(std::llround(*change.seconds * sampleRate));
    return changes;
}

// What to tell the user about a render past full scale, and what to do about it.
std::string FullScaleWarning(const RenderResult& result, bool containerHoldsFloat) {
    const std::string count = std::to_string(result.samplesBeyondFullScale) +
                              (result.samplesBeyondFullScale == 1 ? " sample" : " samples");
    // With integer output the samples are already clipped in the file, and a float format is
    // suggested only where the container can hold one. With float output they are intact, and only
    // playback would clip them.
    if (result.clippedOutput)
        return count + " lay outside -1 to 1 and were clipped; use --normalize or a lower --gain" +
               (containerHoldsFloat ? ", or --format float" : "");
    return count + " pass 0 dBFS; players will clip them. Use --normalize (to -1 dBFS) or a "
                   "lower --gain";
}

// A bare file name has no parent, so the current folder stands in for it.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

} // namespace

// The order matters: a preset replaces the unit's state, so it goes first and the name and single
// values then override it. Restored later, it would undo them. The retune mode is not part of a
// saved state, so it is set whether or not a preset was given.
void ApplySettings(EffectUnit& unit, const UnitSettings& settings) {
    if (!settings.presetPath.empty()) {
        const CFOwned<CFDictionaryRef> state = ReadPresetFile(settings.presetPath);
        unit.RestoreState(state.get(), settings.presetPath);
    }
    if (settings.presetName) unit.SetPresetName(*settings.presetName);
    for (const auto& [id, value] : settings.values)
        unit.SetParameter(id, value);
    unit.SetRetuneMode(settings.retuneMode);
}

RenderResult RenderFile(const EffectModule& module, const RenderOptions& options,
                        std::ostream& messages, std::atomic<std::int64_t>* framesDone) {
    // Comes before any file is opened, so that an output naming the input cannot destroy it.
    RefuseSameFile({{"the output", options.output}, {"--save-preset", options.savePreset}},
                   {{"the input", options.input},
                    {"--preset", options.settings.presetPath},
                    {"--midi", options.midi.path}});
    EffectUnit unit(module);
    const UInt32 maximum = unit.MaximumFramesPerSlice();
    // blockFrames is a 64-bit number and is narrowed to UInt32 for the plan further down; this
    // range check is what makes that lossless.
    if (options.blockFrames < 1 || options.blockFrames > std::int64_t(maximum))
        throw ToolkitError(ErrorKind::kBadOption,
                           "--block: " + std::to_string(options.blockFrames) +
                               " frames is outside 1 to " + std::to_string(maximum) +
                               ", the most the effect renders in one call");

    AudioReader reader(options.input);
    if (UInt32(reader.Channels()) > kMostChannels)
        throw ToolkitError(ErrorKind::kInput, "input '" + options.input + "' has " +
                                                  std::to_string(reader.Channels()) +
                                                  " channels; the effect takes " +
                                                  std::to_string(kMostChannels) + " at most");
    const auto channels = UInt32(reader.Channels());
    const double sampleRate = reader.SampleRate();
    // Predicted and compared before Prepare, so that an input with an extreme rate or many
    // channels is refused before the unit is initialized for it. The shift by 20 turns bytes into
    // whole MiB, rounded down.
    const std::uint64_t bankBytes = PredictedBankBytes(sampleRate, channels);
    if (bankBytes > kMostBankBytes)
        throw ToolkitError(ErrorKind::kInput,
                           "input '" + options.input + "' (" + std::to_string(channels) +
                               " channels at " + std::to_string(std::llround(sampleRate)) +
                               " Hz) would need " + std::to_string(bankBytes >> 20) +
                               " MiB for the effect's filter banks, more than the " +
                               std::to_string(kMostBankBytes >> 20) +
                               " MiB a render may take; resample it or split its channels");
    // Settings go in before Prepare, so the unit is initialized with them already in force.
    ApplySettings(unit, options.settings);
    unit.Prepare(sampleRate, channels);

    // The tail is at most an hour and the rate at most 10 MHz, so this fits with room to spare.
    const auto tailFrames = std::int64_t(std::llround(options.tailSeconds * sampleRate));
    std::vector<ScheduledChange> changes = AtFrames(options.changes, sampleRate);
    // A negative frame count means that the length is not known in advance.
    const bool lengthKnown = reader.Frames() >= 0;
    // Meaningful only when lengthKnown is true.
    const std::int64_t knownLength = reader.Frames() + tailFrames;
    // Frames count from 0, so the render's length is itself too late: 44100 frames of input with
    // 22050 of tail accept 66149 and refuse 66150. With an unknown length or an input of no frames
    // there is no end to compare with, and the change is let through.
    for (const ScheduledChange& change : changes)
        if (lengthKnown && reader.Frames() > 0 && change.frame >= knownLength)
            throw ToolkitError(ErrorKind::kBadOption,
                               "--at " + std::to_string(change.frame) +
                                   ": the frame lies beyond the end of the render (" +
                                   std::to_string(knownLength) +
                                   " frames); give a frame inside the input or its tail");

    // Each note becomes a change of the fundamental, which is looked up by its symbol. Notes past
    // the end are dropped, whereas an --at change there is an error. Notes are appended after the
    // --at changes, not merged with them by frame.
    if (!options.midi.path.empty()) {
        const ParameterOption* fundamental = FindParameter(
            unit.Parameters(), std::string(kParameterIdentities[kFundamentalParam].symbol));
        if (!fundamental)
            throw ToolkitError(ErrorKind::kModule, "the effect publishes no fundamental frequency");
        // Notes after the end of the render cannot sound.
        for (const ScheduledChange& change :
             ReadMidiChanges(options.midi, *fundamental, sampleRate))
            if (!lengthKnown || reader.Frames() == 0 || change.frame < knownLength)
                changes.push_back(change);
    }

    OutputRequest request;
    request.path = options.output;
    request.type = options.type;
    request.format = options.format;
    request.channels = int(channels);
    request.sampleRate = int(std::lround(sampleRate));
    request.predictedFrames = lengthKnown ? knownLength : -1;
    // A named output is taken as seekable. Standard output is asked: lseek succeeds when it is
    // redirected to a regular file and fails on a pipe.
    request.seekable = options.output != "-" || lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0;
    request.dither = options.dither;
    request.channelLayout = !reader.Metadata().channelMap.empty();
    const OutputFormat format = ChooseOutputFormat(request);
    if (options.output != "-" && format.predictedBytes > 0) {
        // A normalized render is kept once more as floats before the output is written.
        const std::uint64_t scratch =
            options.normalizeDecibels ? std::uint64_t(knownLength) * channels * sizeof(float) : 0;
        RefuseWithoutRoom(FolderOf(options.output), format.predictedBytes + scratch,
                          "'" + options.output + "'");
    }
    std::vector<std::string> notes = format.notes;

    // The preset holds the state after the options, before any scheduled change.
    std::optional<PendingFile> preset;
    // The state is taken now because scheduled changes alter the unit during the render. The file
    // is written here but committed after the output, so a failed render does not put a new preset
    // in place.
    if (!options.savePreset.empty()) {
        const std::string text = PresetText(unit.SaveState().get());
        preset.emplace(options.savePreset);
        preset->Write(text.data(), text.size());
    }

    AudioWriter writer(options.output, int(channels), request.sampleRate, format);
    // Metadata is handed over before the first frame is written.
    const std::vector<std::string> lost = writer.Carry(reader.Metadata());
    if (!lost.empty()) {
        // Joins the names as prose: one stands alone, two give "a and b", three give "a, b and c".
        std::string list;
        for (std::size_t i = 0; i < lost.size(); ++i)
            list += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
        notes.push_back("the input's " + list + (lost.size() == 1 ? " is" : " are") +
                        " not kept: the output's file type has no place for " +
                        (lost.size() == 1 ? "it" : "them"));
    }
    // quiet silences only these notes; the warnings further down are still written.
    if (!options.quiet)
        for (const std::string& note : notes)
            messages << "corvane: note: " << note << "\n";
    ReaderSource source(reader);
    WriterSink fileSink(writer);
    RenderPlan plan;
    plan.blockFrames = UInt32(options.blockFrames);
    // An unknown length, which is negative, becomes 0 here.
    plan.expectedFrames = std::max<std::int64_t>(reader.Frames(), 0);
    plan.tailFrames = tailFrames;
    plan.changes = changes;
    plan.progress = options.progress;
    plan.framesDone = framesDone;
    std::int64_t frames = 0;
    if (options.normalizeDecibels) {
        // Standard output has no folder to put a scratch file in, so the system's temporary folder
        // serves instead.
        const std::string scratchBeside =
            options.output == "-"
                ? (std::filesystem::temp_directory_path() / "corvane-normalize").string()
                : options.output;
        ScratchFrames scratch(scratchBeside, channels);
        LevelMeter rendered(channels);
        // The meter sees the frames on their way to the scratch file, so the peak is known as soon
        // as the first pass ends.
        MeteredSink measured(scratch, rendered);
        frames = RenderFrames(unit, channels, sampleRate, source, measured, plan);
        // Samples that are not finite have no level to normalize to: the render is kept as it
        // is, and the summary says why.
        const float peak = rendered.Peak();
        // Turns the target from decibels to a linear level and divides by the peak: -1 dB is about
        // 0.891, so a peak of 0.5 gives a factor of about 1.78. A silent render keeps the factor
        // 1, which also avoids dividing by zero.
        const double factor = peak > 0.0f && rendered.NonFiniteSamples() == 0
                                  ? std::pow(10.0, *options.normalizeDecibels / 20.0) / double(peak)
                                  : 1.0;
        if (rendered.NonFiniteSamples() > 0)
            messages << "corvane: warning: not normalized: " << rendered.NonFiniteSamples()
                     << " samples of the render were not finite\n";
        ScaledSink scaled(fileSink, channels, factor);
        scratch.ReadBack(plan.blockFrames, [&](const float* block, std::int64_t count) {
            scaled.Write(block, count);
        });
    } else {
        frames = RenderFrames(unit, channels, sampleRate, source, fileSink, plan);
    }
    // The audio goes first: if its commit throws, the preset is not committed either.
    writer.Commit();
    if (preset) preset->Commit();

    // Either count may exceed what was read, and the larger is reported. This only warns, since
    // the output has been committed by now.
    if (reader.PromisedFrames() > source.FramesRead() ||
        (lengthKnown && reader.Frames() > source.FramesRead()))
        messages << "corvane: warning: "
                 << (options.input == "-" ? "standard input" : "'" + options.input + "'")
                 << " is truncated: its header promises "
                 << std::max(reader.PromisedFrames(), reader.Frames()) << " frames, "
                 << source.FramesRead() << " could be read; rendered those\n";

    RenderResult result;
    result.frames = frames;
    result.sampleRate = sampleRate;
    result.channels = channels;
    // Taken from the writer, not from the meter of the first pass, so that the peaks include the
    // effect of normalizing.
    result.peaks = writer.WrittenLevel().Peaks();
    result.clippedOutput = format.integerSamples;
    // Integer output counts the samples that were clipped; float output counts those stored beyond
    // full scale.
    result.samplesBeyondFullScale = format.integerSamples
                                        ? writer.ClippedSamples()
                                        : writer.WrittenLevel().SamplesBeyondFullScale();
    result.nonFiniteSamples = writer.NonFiniteSamples();
    if (preset) result.savedPresetName = unit.PresetName();
    // Non-finite samples take precedence: the advice in the full-scale warning to normalize would
    // not help there, so only one of the two is shown.
    if (result.nonFiniteSamples > 0)
        messages << "corvane: warning: " << result.nonFiniteSamples
                 << " output samples were not finite (infinite or NaN): the filter bank "
                    "overflowed, which --normalize cannot undo; lower the input's level or "
                    "--gain\n";
    else if (result.samplesBeyondFullScale > 0)
        messages << "corvane: warning: " << FullScaleWarning(result, format.containerHoldsFloat)
                 << "\n";
    return result;
}
