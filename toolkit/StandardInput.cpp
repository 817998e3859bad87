#include "StandardInput.h"

#include "ToolkitError.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The first four bytes of standard input when it is a pipe, left in the pipe for the reader;
// empty when it is not a pipe or holds fewer bytes. tee() copies a pipe's content into another
// pipe without consuming it.
std::string PeekPipe() {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return "";
    int ends[2];
    if (pipe(ends) != 0) return "";
    std::array<char, 4> head{};
    ssize_t copied = 0;
    // Fewer bytes than asked for may have arrived so far; each tee starts again at the front.
    // A stream that ends before its fourth byte keeps giving the same few, so the wait is
    // bounded (100 ms).
    for (int attempt = 0; attempt < 100; ++attempt) {
        copied = tee(STDIN_FILENO, ends[1], head.size(), 0);
        if (copied > 0) copied = read(ends[0], head.data(), std::size_t(copied));
        if (copied <= 0 || std::size_t(copied) == head.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(ends[0]);
    close(ends[1]);
    return copied == ssize_t(head.size()) ? std::string(head.data(), head.size()) : "";
}

// An unlinked temporary file, open for reading and writing.
int AnonymousFile() {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return file;
    std::string name = folder + "/corvane-input-XXXXXX";
    const int named = mkstemp(name.data());
    if (named >= 0) unlink(name.c_str());
    return named;
}

ToolkitError CopyFailure(const char* what, int error) {
    return ToolkitError(ErrorKind::kInput, std::string("cannot keep standard input's ") + what +
                                               " stream in a temporary file (libsndfile reads "
                                               "it only from a file): " +
                                               std::strerror(error) +
                                               "; give the input's path instead of \"-\"");
}

} // namespace

StandardInput::StandardInput() {
    const std::string head = PeekPipe();
    const char* what = head == "fLaC" ? "FLAC" : head == "caff" ? "CAF" : nullptr;
    if (!what) return;
    mCopy = AnonymousFile();
    const auto fail = [&] {
        const int error = errno;
        if (mCopy >= 0) close(mCopy);
        throw CopyFailure(what, error);
    };
    if (mCopy < 0) fail();
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail();
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(mCopy, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail();
            done += put;
        }
    }
    if (lseek(mCopy, 0, SEEK_SET) != 0) fail();
}

StandardInput::~StandardInput() {
    if (mCopy >= 0) close(mCopy);
}

int StandardInput::Descriptor() const noexcept {
    return mCopy >= 0 ? mCopy : STDIN_FILENO;
}
