// The commands of corvane. Each returns the exit status and throws CommandError for a failure;
// regular output goes to out.
#pragma once

#include "AudioFiles.h"
#include "EffectUnit.h"
#include "MidiFile.h"
#include "ParameterValues.h"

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

struct RenderOptions {
    std::string input;
    std::string output;
    UnitSettings settings;
    std::int64_t blockFrames = 512;
    std::vector<ScheduledChange> changes;
    MidiInput midi;         // notes that move the fundamental, beside the changes
    std::string savePreset; // empty: none
    double tailSeconds = 0.0;
    SampleFormat format = SampleFormat::kFloat;
    bool quiet = false;
};
int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out);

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
    bool quiet = false;
};
int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out);
