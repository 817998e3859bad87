// Choosing what an output file will be before anything is rendered: its container (from the
// extension, or --type), its samples (--format, or the best the container holds), and, from the
// predicted size, whether a WAV must become RF64, whether the container can hold it at all and
// whether the file system has room for it.
#pragma once

#include "SampleConversion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sample formats that can be asked for with --format.
enum class SampleFormat { kFloat, kPcm16, kPcm24 };

// "float", "pcm16" or "pcm24"; throws ToolkitError (usage) for anything else.
SampleFormat ParseSampleFormat(const std::string& text);

// The largest plain RIFF/WAV, AIFF or AU file: their sizes are 32-bit fields.
inline constexpr std::uint64_t kLargestClassicFile = 0xFFFFFFFFull;

struct OutputRequest {
    std::string path;                   // "-" for standard output
    std::string type;                   // --type, or empty: from the extension
    std::optional<SampleFormat> format; // --format, or none: the container's best
    int channels = 0;
    int sampleRate = 0;
    std::int64_t predictedFrames = -1; // -1: unknown (the input is a stream)
    bool seekable = true;              // false when writing to a pipe
    Dither dither = Dither::kNone;     // for integer samples
    bool channelLayout = false;        // the input names its channels' positions
};

struct OutputFormat {
    int libsndfileFormat = 0;         // container and subtype
    bool floatSamples = false;        // the samples keep values beyond full scale
    bool integerSamples = false;      // the samples clip to -1 ... 1
    int integerBits = 0;              // 16 or 24 with integer samples
    Dither dither = Dither::kNone;    // before the conversion to integers
    bool containerHoldsFloat = false; // --format float would be taken
    bool autoDowngrade = false;       // RF64 that stays plain WAV while it fits
    std::uint64_t predictedBytes = 0; // 0 when the length is unknown
    // The most bytes of samples the file's size fields can count (a container with 32-bit
    // fields, unless it is AU written to a pipe, which states no size), or 0: no such limit.
    // The writer fails before it would pass it.
    std::uint64_t largestSampleBytes = 0;
    std::uint64_t sampleBytes = 4;  // as written, or an upper bound for compressed samples
    std::string container;          // as --type names it
    std::vector<std::string> notes; // what was chosen for the user, and why
};

// Throws ToolkitError (usage) for a type or sample format the container cannot hold, for a rate
// the codec does not take, for a container that must seek written to a pipe, each with what
// would work, and for a predicted size beyond what the container can hold.
OutputFormat ChooseOutputFormat(const OutputRequest& request);

// Throws ToolkitError (output file) when bytes more than fit in the free space of the file
// system that holds folder.
void RefuseWithoutRoom(const std::string& folder, std::uint64_t bytes, const std::string& what);
