// The exit status of corvane, one value per kind of failure, so that scripts can tell a bad
// option from a bad file. The same list is printed by `corvane --help` and in the README.
#pragma once

#include "ToolkitError.h"
#include "UnitLimits.h"

#include <string>

enum class ExitCode : int {
    kSuccess = 0,
    kInternal = 1,   // an unexpected failure inside corvane
    kUsage = 2,      // unknown command, bad option or value
    kInputFile = 3,  // input audio missing, unreadable or in a format libsndfile cannot read
    kPresetFile = 4, // preset missing, unreadable, malformed, truncated or for another effect
    kOutputFile = 5, // output cannot be written
    kEffect = 6,     // the effect module could not be loaded, or the unit returned a status
};

// What `--help` shows about exit statuses.
inline std::string ExitCodeHelp() {
    return "Exit status:\n"
           "  0  success\n"
           "  1  unexpected internal failure, or out of memory\n"
           "  2  bad command, option or value; input and output the same file; an output type "
           "that cannot hold the render (Opus at another rate than 8, 12, 16, 24 or 48 kHz, "
           "float in FLAC, a type that seeks written to a pipe)\n"
           "  3  input audio file missing, unreadable, not in a format libsndfile reads, with "
           "more than " +
           std::to_string(kMostChannels) +
           " channels, a sample rate outside 1 Hz to 10 MHz, or more channels at its rate than "
           "the filter banks' 2 GiB hold\n"
           "  4  preset file missing, unreadable, malformed, truncated or saved by another "
           "effect\n"
           "  5  output file cannot be written (folder missing, write-protected, no room, or a "
           "render of unknown length past the 4 GiB of an AIFF or AU file)\n"
           "  6  effect module not loadable, or the unit refused an operation (its status is "
           "named)\n"
           "  128+N  ended by signal N (no temporary file is left): 129 SIGHUP, 130 SIGINT, 131 "
           "SIGQUIT, 138 SIGUSR1, 140 SIGUSR2, 141 SIGPIPE, 142 SIGALRM, 143 SIGTERM, 152 "
           "SIGXCPU, 153 SIGXFSZ\n";
}

// The exit status for a kind of failure.
constexpr ExitCode ExitCodeFor(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::kBadOption:
        return ExitCode::kUsage;
    case ErrorKind::kInput:
        return ExitCode::kInputFile;
    case ErrorKind::kPreset:
        return ExitCode::kPresetFile;
    case ErrorKind::kOutput:
        return ExitCode::kOutputFile;
    case ErrorKind::kModule:
        return ExitCode::kEffect;
    case ErrorKind::kInternal:
        break;
    }
    return ExitCode::kInternal;
}
