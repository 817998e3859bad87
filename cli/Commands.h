// The commands of corvane. Each returns the exit status and throws CommandError for a failure;
// regular output goes to out.
#pragma once

#include "AudioFiles.h"
#include "EffectUnit.h"
#include "MidiFile.h"
#include "ParameterValues.h"

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What puts a unit into the state a command asks for, in this order: a preset file, a preset
// name, then the parameter options.
struct UnitSettings {
    std::string presetPath; // empty: no preset
    std::optional<std::string> presetName;
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
};

// Applies settings to unit; throws CommandError (preset file, effect).
void ApplySettings(EffectUnit& unit, const UnitSettings& settings);

// The longest --tail, in seconds: an hour rings out any bank.
inline constexpr double kLongestTail = 3600.0;

struct RenderOptions {
    std::string input;  // "-": standard input
    std::string output; // "-": standard output
    UnitSettings settings;
    std::int64_t blockFrames = 512;
    std::vector<ScheduledChange> changes;
    MidiInput midi;         // notes that move the fundamental, beside the changes
    std::string savePreset; // empty: none
    double tailSeconds = 0.0;
    std::optional<SampleFormat> format; // none: the best the output's container holds
    std::string type;                   // --type, or empty: from the extension
    std::optional<double> normalizeDecibels;
    bool quiet = false;
};
int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out);

// What one render made, for the summary.
struct RenderResult {
    std::int64_t frames = 0;
    double sampleRate = 0.0;
    UInt32 channels = 0;
    std::vector<float> peaks; // by channel, of the samples written
    std::int64_t samplesBeyondFullScale = 0;
    bool floatOutput = false;    // samples beyond full scale were kept, not clipped
    std::string savedPresetName; // empty: no preset saved
};

// Renders options.input into options.output (no summary); notes and warnings go to messages.
// framesDone, when given, counts the frames rendered, for a batch's progress. Throws
// CommandError.
RenderResult RenderFile(const EffectModule& module, const RenderOptions& options,
                        std::ostream& messages, std::atomic<std::int64_t>* framesDone = nullptr);

// Renders every input into folder under its own name, jobs files at a time, each with its own
// instance; a failed file is reported and the others still render. Returns 0 when every file
// rendered, else the exit status of the first failure.
int RunBatch(const EffectModule& module, const std::vector<std::string>& inputs,
             const std::string& folder, unsigned jobs, const RenderOptions& options,
             std::ostream& out);

int RunInfo(const EffectModule& module, std::ostream& out);

struct TuningOptions {
    UnitSettings settings;
    double sampleRate = 44100.0;
};
int RunTuning(const EffectModule& module, const TuningOptions& options, std::ostream& out);

struct ResponseOptions {
    UnitSettings settings;
    double sampleRate = 44100.0;
    double lengthSeconds = 2.0;
    std::string svgPath;
};
int RunResponse(const EffectModule& module, const ResponseOptions& options, std::ostream& out);

struct DemoOptions {
    std::string output = "corvane-demo.wav";
    UnitSettings settings;
    bool quiet = false;
};
int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out);
