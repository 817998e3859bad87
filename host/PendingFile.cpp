/*
 * Writes output to a hidden temporary file beside the destination and renames it into place on
 * Commit, so an existing file stays as it was until the new one is complete. The constructor
 * creates the temporary file, Write appends to it, and Commit must come last. If an exception or
 * an early return skips Commit, the destructor deletes the temporary file.
 */
#include "PendingFile.h"

#include "ExitCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string SystemError() {
    return std::strerror(errno);
}

} // namespace

PendingFile::PendingFile(std::string destination) : mDestination(std::move(destination)) {
    const std::filesystem::path target(mDestination);
    if (target.filename().empty())
        throw CommandError(ExitCode::kOutputFile,
                           "'" + mDestination + "' names a folder; give a file name");
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored))
        throw CommandError(ExitCode::kOutputFile,
                           "'" + mDestination + "' is a folder; give a file name");
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A dot name in the same folder, so the final rename never crosses file systems.
    std::string hiddenName = ".";
    hiddenName += target.filename().string();
    hiddenName += ".corvane-XXXXXX";
    std::string pattern = (folder / hiddenName).string();
    // mkstemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    mDescriptor = mkstemp(name.data());
    if (mDescriptor < 0)
        throw CommandError(ExitCode::kOutputFile, "cannot create '" + mDestination +
                                                      "': " + SystemError() +
                                                      "; check that the folder exists and is "
                                                      "writable");
    mTemporaryPath = name.data();
    // mkstemp makes the file private (0600); the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(mDescriptor, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    CloseDescriptor();
    if (!mCommitted) unlink(mTemporaryPath.c_str());
}

void PendingFile::CloseDescriptor() noexcept {
    if (mDescriptor >= 0) close(mDescriptor);
    mDescriptor = -1;
}

void PendingFile::Write(const void* bytes, std::size_t length) {
    const auto* cursor = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        const ssize_t written = write(mDescriptor, cursor, length);
        // A signal can interrupt the call before any byte is written; the same bytes are then
        // tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            throw CommandError(ExitCode::kOutputFile,
                               "cannot write '" + mDestination + "': " + SystemError());
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        cursor += written;
        length -= std::size_t(written);
    }
}

void PendingFile::Commit() {
    if (mDescriptor >= 0) {
        // EINVAL means that the target does not support syncing, which is accepted; other sync
        // errors fail the commit.
        const bool synced = fsync(mDescriptor) == 0 || errno == EINVAL;
        const bool closed = close(mDescriptor) == 0;
        mDescriptor = -1;
        if (!synced || !closed)
            throw CommandError(ExitCode::kOutputFile,
                               "cannot write '" + mDestination + "': " + SystemError());
    }
    if (std::rename(mTemporaryPath.c_str(), mDestination.c_str()) != 0)
        throw CommandError(ExitCode::kOutputFile,
                           "cannot write '" + mDestination + "': " + SystemError());
    // Set after the rename succeeds, so a failure above still lets the destructor remove the
    // temporary file.
    mCommitted = true;
}
