// The kinds of failure the toolkit reports. Every host turns a kind into its own form: the
// command line into an exit status, Python into an exception, the web page into a message.
#pragma once

#include <stdexcept>
#include <string>

enum class ErrorKind {
    kInternal,  // an unexpected failure, or out of memory
    kBadOption, // a bad option or value, or files that may not be the same
    kInput,     // input audio missing, unreadable or in a format libsndfile cannot read
    kPreset,    // preset missing, unreadable, malformed, truncated or for another effect
    kOutput,    // an output cannot be written
    kModule,    // the effect module could not be loaded, or the unit returned a status
};

// A failure: what went wrong and what to do, and its kind. The message is shown as it stands
// after the host's own prefix ("corvane: error: ").
class ToolkitError : public std::runtime_error {
public:
    ToolkitError(ErrorKind kind, const std::string& message)
        : std::runtime_error(message), mKind(kind) {}
    ErrorKind Kind() const noexcept { return mKind; }

private:
    ErrorKind mKind;
};
