// Temporary files that must not outlive a command ended by a signal. Every signal whose default
// action ends the process and that it can catch (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ,
// SIGXCPU, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT
// and the real-time signals) removes every registered file and ends the program with 128 + the
// signal's number (130, 143, 129, 141, 153...), as shells report a process killed by that
// signal. A signal that was ignored when the program started (nohup, a shell that ignores
// SIGPIPE) stays ignored. Faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP)
// remove the files too and then take their default action, so a crash still shows as one.
#pragma once

#include <csignal>
#include <string>

// Installs the handlers; call once, before any temporary file is made.
void InstallInterruptCleanup();

// Holds back every signal while it lives, so that a file can be made and registered with no
// signal in between.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t mPrevious;
};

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
