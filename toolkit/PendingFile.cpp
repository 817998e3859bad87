#include "PendingFile.h"

#include "ToolkitError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Links followed before giving up, as the kernel's own limit for path resolution.
constexpr int kMostLinks = 40;

std::string SystemError() {
    return std::strerror(errno);
}

// destination with every symbolic link in its last component followed (a link's target may
// itself be a link); the folders on the way are left as they are.
std::filesystem::path FinalTarget(const std::string& destination) {
    std::filesystem::path target(destination);
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) break;
        if (hops == kMostLinks)
            throw ToolkitError(ErrorKind::kOutput,
                               "'" + destination + "' is a loop of symbolic links");
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error)
            throw ToolkitError(ErrorKind::kOutput,
                               "cannot follow the link '" + destination + "': " + error.message());
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

// Whether we may write to an existing file by its permission bits, checked by ownership (so
// that even the superuser does not replace a file its owner has protected), and by access().
bool WriteProtected(const std::string& path, const struct stat& info) {
    mode_t bit = S_IWOTH;
    if (info.st_uid == geteuid())
        bit = S_IWUSR;
    else if (info.st_gid == getegid())
        bit = S_IWGRP;
    return (info.st_mode & bit) == 0 || access(path.c_str(), W_OK) != 0;
}

// The pattern for mkstemp of the temporary file for a file called name in folder: a dot name,
// so it stays out of sight, in the same folder, so the final rename never crosses file systems.
// A name near the file system's limit is shortened (at a character's first byte) to leave room
// for the added 16 bytes; the random part keeps it unique.
std::string HiddenPattern(const std::filesystem::path& folder, const std::string& name) {
    static constexpr char kEnding[] = ".corvane-XXXXXX";
    const long reported = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = reported > 0 ? std::size_t(reported) : std::size_t(NAME_MAX);
    const std::size_t room = limit - 1 - (sizeof kEnding - 1);
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    return "." + name.substr(0, kept) + kEnding;
}

} // namespace

PendingFile::PendingFile(std::string destination) : mDestination(std::move(destination)) {
    const std::filesystem::path target = FinalTarget(mDestination);
    mTarget = target.string();
    if (target.filename().empty())
        throw ToolkitError(ErrorKind::kOutput,
                           "'" + mDestination + "' names a folder; give a file name");
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored))
        throw ToolkitError(ErrorKind::kOutput,
                           "'" + mDestination + "' is a folder; give a file name");
    struct stat existing {};
    const bool exists = stat(mTarget.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        throw ToolkitError(ErrorKind::kOutput, "'" + mDestination +
                                                   "' exists and is no regular file; give another "
                                                   "name");
    if (exists && WriteProtected(mTarget, existing))
        throw ToolkitError(ErrorKind::kOutput, "'" + mDestination +
                                                   "' is write-protected; it stays as it is. Make "
                                                   "it writable or give another name");
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string pattern =
        (folder / HiddenPattern(folder, target.filename().string())).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    {
        // Signals wait while the file is made and registered, so none leaves it behind.
        const CleanupSignalsHeld held;
        mDescriptor = mkstemp(name.data());
        const int savedErrno = errno;
        if (mDescriptor >= 0) {
            mTemporaryPath = name.data();
            try {
                mCleanup = std::make_unique<InterruptCleanupEntry>(mTemporaryPath);
            } catch (...) {
                unlink(mTemporaryPath.c_str());
                CloseDescriptor();
                throw;
            }
        }
        errno = savedErrno;
    }
    if (mDescriptor < 0)
        throw ToolkitError(ErrorKind::kOutput, "cannot create '" + mDestination +
                                                   "': " + SystemError() +
                                                   "; check that the folder exists and is "
                                                   "writable");
    // mkstemp makes the file private (0600); the result gets the permissions of the file it
    // replaces, or the usual ones.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(mDescriptor, mode);
}

PendingFile::~PendingFile() {
    CloseDescriptor();
    if (!mCommitted && !mTemporaryPath.empty()) unlink(mTemporaryPath.c_str());
}

void PendingFile::CloseDescriptor() noexcept {
    if (mDescriptor >= 0) close(mDescriptor);
    mDescriptor = -1;
}

void PendingFile::Write(const void* bytes, std::size_t length) {
    const auto* cursor = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        const ssize_t written = write(mDescriptor, cursor, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            throw ToolkitError(ErrorKind::kOutput,
                               "cannot write '" + mDestination + "': " + SystemError());
        cursor += written;
        length -= std::size_t(written);
    }
}

void PendingFile::Commit() {
    if (mDescriptor >= 0) {
        const bool synced = fsync(mDescriptor) == 0 || errno == EINVAL;
        const bool closed = close(mDescriptor) == 0;
        mDescriptor = -1;
        if (!synced || !closed)
            throw ToolkitError(ErrorKind::kOutput,
                               "cannot write '" + mDestination + "': " + SystemError());
    }
    if (std::rename(mTemporaryPath.c_str(), mTarget.c_str()) != 0)
        throw ToolkitError(ErrorKind::kOutput,
                           "cannot write '" + mDestination + "': " + SystemError());
    mCommitted = true;
}
