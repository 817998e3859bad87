// What the command-line tests share: a scratch folder, running the built program, audio files
// made and read with libsndfile, and the effect's own output rendered through the host-side
// library, to compare corvane's files with.
#pragma once

#include "interface/AudioUnit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED_BUILD 1
#endif
#endif
// A build with the address or thread sanitizer: its programs reserve terabytes of address space
// and run several times slower, so address-space limits cannot hold and time limits must grow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                               \
    defined(CORVANE_SANITIZED_BUILD)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The effect's parameter IDs, as it publishes them.
enum : AudioUnitParameterID {
    kFundamentalID = 0,
    kInterpolationTimeID = 1,
    kScaleID = 2,
    kFiltersID = 3,
    kBandwidthID = 4,
    kFilterTypeID = 5,
    kMixID = 6,
    kGainID = 7,
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return mPath; }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const;

private:
    std::filesystem::path mPath;
};

struct ProgramRun {
    int exitCode = -1; // -1 when a signal ended the program
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// corvane's command line as execv takes it: argv points into words, so it is never copied.
class CorvaneCommandLine {
public:
    explicit CorvaneCommandLine(const std::vector<std::string>& arguments);
    CorvaneCommandLine(const CorvaneCommandLine&) = delete;
    CorvaneCommandLine& operator=(const CorvaneCommandLine&) = delete;

    const char* Program() const noexcept { return mArgv.front(); }
    char* const* Argv() const noexcept { return mArgv.data(); }

private:
    std::vector<std::string> mWords;
    std::vector<char*> mArgv; // ends with a null pointer
};

// Limits for a child process; each one left empty is not set.
struct RunLimits {
    std::optional<rlim_t> addressSpaceBytes; // RLIMIT_AS
    // RLIMIT_CPU in whole seconds: SIGXCPU at the limit, SIGKILL one second later.
    std::optional<rlim_t> processorSeconds;
    std::optional<rlim_t> fileSizeBytes; // RLIMIT_FSIZE
    // A process that blocks uses no processor time: SIGALRM ends it (the alarm is kept across
    // exec).
    std::optional<unsigned> wallSeconds;
};

// Sets limits on the calling process: meant for a child between fork and exec, so it only makes
// system calls.
void ApplyRunLimits(const RunLimits& limits) noexcept;

// Runs the built corvane with arguments in folder (its working folder) under limits; standard
// output and error are captured through files, so neither is a terminal.
ProgramRun RunCorvane(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const RunLimits& limits = {});

// Runs the built corvane as RunCorvane does, with input as its standard input (through a pipe,
// closed after the last byte) and its standard output through a pipe, captured in out.
ProgramRun RunCorvaneOnPipes(const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder, const std::string& input);

struct Audio {
    int channels = 0;
    int sampleRate = 0;
    int format = 0;             // libsndfile's format word
    std::vector<float> samples; // interleaved
    std::int64_t Frames() const { return std::int64_t(samples.size()) / channels; }
};

// A test signal: clicks and deterministic noise, different in every channel.
std::vector<float> TestSignal(int channels, std::int64_t frames);
void WriteFloatWav(const std::string& path, const Audio& audio);
Audio ReadAudio(const std::string& path);
// Audio from the bytes of a file (as a pipe delivers them).
Audio ReadAudioBytes(const std::string& bytes);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// A preset file's text: a dictionary with the given entries between <dict> and </dict>.
std::string PresetWith(const std::string& entries);

// The effect's subtype 'Cvne' and manufacturer 'Crvn' as a state stores them (signed numbers
// with the codes' bit patterns), as preset entries.
inline const std::string kOwnCodes = "<key>subtype</key><integer>1131834981</integer>"
                                     "<key>manufacturer</key><integer>1131574894</integer>";

// A parameter change at a frame of the whole render.
struct ParameterChange {
    std::int64_t frame;
    AudioUnitParameterID id;
    AudioUnitParameterValue value;
};

// The effect's own output for input: the module opened through the host-side library, the
// values set, the stream format set to the input's, the input rendered in blocks of block
// frames with the changes scheduled inside their blocks.
std::vector<float>
ReferenceRender(const Audio& input, UInt32 block,
                const std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>>& values,
                const std::vector<ParameterChange>& changes = {});

// The unit's maximum frames per render call.
UInt32 MaximumFramesPerSlice();
