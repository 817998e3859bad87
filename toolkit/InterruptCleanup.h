// Temporary files that must not outlive an interrupted command: SIGINT, SIGTERM and SIGHUP
// remove every registered file and end the program with 128 + the signal's number (130, 143,
// 129), as shells report a process killed by that signal.
#pragma once

#include <string>

// Installs the handlers; call once, before any temporary file is made.
void InstallInterruptCleanup();

// Keeps path registered for removal on a signal while the object lives. The registry has room
// for a fixed number of paths (one per file being written); throws ToolkitError (internal)
// when it is full or the path is longer than a path can be.
class InterruptCleanupEntry {
public:
    explicit InterruptCleanupEntry(const std::string& path);
    ~InterruptCleanupEntry();
    InterruptCleanupEntry(const InterruptCleanupEntry&) = delete;
    InterruptCleanupEntry& operator=(const InterruptCleanupEntry&) = delete;

private:
    int mSlot;
};
