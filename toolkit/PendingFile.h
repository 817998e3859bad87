// A file written under a temporary name in its destination's folder and renamed over the
// destination only when the whole content is there, so that a failed command never leaves a
// partial or truncated output behind. A destination that is a symbolic link is written through:
// the temporary file lies beside the link's final target and replaces that target. An existing
// destination keeps its permission bits; a write-protected one is refused. The temporary name
// is the destination's behind a dot with ".corvane-" and six random characters after it,
// shortened where that would pass the file system's limit on a name.
#pragma once

#include "InterruptCleanup.h"

#include <memory>
#include <string>

class PendingFile {
public:
    // Creates the temporary file next to destination; throws ToolkitError (output file) when the
    // folder does not exist or is not writable, or the destination is write-protected.
    explicit PendingFile(std::string destination);
    // Removes the temporary file unless Commit has run.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The open descriptor of the temporary file, for writers that take a descriptor; it stays
    // this object's to close.
    int Descriptor() const noexcept { return mDescriptor; }

    // Writes all of the bytes; throws ToolkitError (output file) on failure.
    void Write(const void* bytes, std::size_t length);

    // Flushes the file to disk and renames it to the destination; throws ToolkitError (output
    // file) on failure, leaving no file behind.
    void Commit();

    const std::string& Destination() const noexcept { return mDestination; }

private:
    void CloseDescriptor() noexcept;

    std::string mDestination; // as given, for messages
    std::string mTarget;      // where the file goes: the destination with links followed
    std::string mTemporaryPath;
    std::unique_ptr<InterruptCleanupEntry> mCleanup;
    int mDescriptor = -1;
    bool mCommitted = false;
};
