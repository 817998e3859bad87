// One audio file rendered through the effect into another, with every guarantee a host owes a
// user's files: no output may be a file the render reads or the other output (by device and
// inode), the output is written under a temporary name and renamed only when complete, a
// write-protected output is refused, a link is written through, and the size and the free space
// are checked first. Host thread only.
#pragma once

#include "AudioFiles.h"
#include "EffectUnit.h"
#include "MidiFile.h"
#include "ParameterValues.h"
#include "Rendering.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What puts a unit into the state a command asks for, in this order: a preset file, a preset
// name, the parameter values, then the retune mode (which no preset holds).
struct UnitSettings {
    std::string presetPath; // empty: no preset
    std::optional<std::string> presetName;
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
    CorvaneRetuneMode retuneMode = kCorvaneRetune_Clear;
};

// Applies settings to unit; throws ToolkitError (preset, module).
void ApplySettings(EffectUnit& unit, const UnitSettings& settings);

struct RenderOptions {
    std::string input;  // "-": standard input
    std::string output; // "-": standard output
    UnitSettings settings;
    std::int64_t blockFrames = kDefaultBlockFrames;
    std::vector<ScheduledChange> changes;
    MidiInput midi;         // notes that move the fundamental, beside the changes
    std::string savePreset; // empty: none
    double tailSeconds = 0.0;
    std::optional<SampleFormat> format; // none: the best the output's container holds
    Dither dither = Dither::kNone;      // before a conversion to integers
    std::string type;                   // --type, or empty: from the extension
    std::optional<double> normalizeDecibels;
    bool quiet = false;                 // no notes
    RenderProgress* progress = nullptr; // told how far the render has come
};

// What one render made, for the summary.
struct RenderResult {
    std::int64_t frames = 0;
    double sampleRate = 0.0;
    UInt32 channels = 0;
    std::vector<float> peaks;                // by channel, of the samples as the file holds them
    std::int64_t samplesBeyondFullScale = 0; // of the render, before any clipping
    std::int64_t nonFiniteSamples = 0;       // infinite or NaN, in the render
    bool clippedOutput = false;  // integer samples: those beyond full scale were clipped
    std::string savedPresetName; // empty: no preset saved
};

// Renders options.input into options.output (no summary); notes and warnings go to messages
// (notes only without options.quiet). A render that passes full scale is always warned about.
// framesDone, when given, counts the frames rendered, for a batch's progress. Throws
// ToolkitError.
RenderResult RenderFile(const EffectModule& module, const RenderOptions& options,
                        std::ostream& messages, std::atomic<std::int64_t>* framesDone = nullptr);

// An audio file's frames as a source, counting what could be read.
class ReaderSource : public FrameSource {
public:
    explicit ReaderSource(AudioReader& reader) : mReader(reader) {}
    std::int64_t Read(float* frames, std::int64_t count) override;
    std::int64_t FramesRead() const noexcept { return mFramesRead; }

private:
    AudioReader& mReader;
    std::int64_t mFramesRead = 0;
};

// An audio file being written, as a sink.
class WriterSink : public FrameSink {
public:
    explicit WriterSink(AudioWriter& writer) : mWriter(writer) {}
    void Write(const float* frames, std::int64_t count) override { mWriter.Write(frames, count); }

private:
    AudioWriter& mWriter;
};
