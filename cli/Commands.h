// The commands of corvane. Each returns the exit status and throws ToolkitError for a failure;
// regular output goes to out.
#pragma once

#include "EffectUnit.h"
#include "FileRender.h"
#include "ParameterValues.h"

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

int RunRender(const EffectModule& module, const RenderOptions& options, std::ostream& out);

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
    bool quiet = false; // no summary
};
int RunResponse(const EffectModule& module, const ResponseOptions& options, std::ostream& out);

struct DemoOptions {
    std::string output = "corvane-demo.wav";
    UnitSettings settings;
    bool quiet = false;
};
int RunDemo(const EffectModule& module, const DemoOptions& options, std::ostream& out);
