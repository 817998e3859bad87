#include "InterruptCleanup.h"

#include "ToolkitError.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Enough for a batch of parallel renders, each with an output, a preset and a scratch file.
constexpr int kSlots = 256;

enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

// Paths are copied in, so the handler never reads memory that another thread may free.
char gPaths[kSlots][PATH_MAX];
std::atomic<int> gStates[kSlots];

// Signals that report a fault of the program itself: after the cleanup they take their default
// action (a core dump where the system keeps one).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// Signals whose default action ends the process, sent by someone else or by a limit.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGPIPE, SIGXFSZ,
                                  SIGXCPU,   SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

bool IsFault(int signalNumber) {
    for (const int fault : kFaultSignals)
        if (fault == signalNumber) return true;
    return false;
}

extern "C" void RemoveTemporaryFilesAndExit(int signalNumber) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (gStates[slot].load(std::memory_order_acquire) == kHeld) unlink(gPaths[slot]);
    if (!IsFault(signalNumber)) _exit(128 + signalNumber);
    // The signal is blocked while this runs: it is delivered again, now with its default
    // action, when the handler returns (a fault recurs at the same instruction).
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void Catch(int signalNumber, bool fault) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) return;
    if (previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFilesAndExit;
    sigfillset(&action.sa_mask);
    if (fault) {
        for (const int other : kFaultSignals)
            sigdelset(&action.sa_mask, other);
        sigaddset(&action.sa_mask, signalNumber);
    }
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

void InstallInterruptCleanup() {
    for (const int signalNumber : kEndingSignals)
        Catch(signalNumber, false);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        Catch(signalNumber, false);
        // The sanitizers report faults from handlers of their own.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    for (const int signalNumber : kFaultSignals)
        Catch(signalNumber, true);
#endif
}

CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mPrevious);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr);
}

InterruptCleanupEntry::InterruptCleanupEntry(const std::string& path) : mSlot(-1) {
    if (path.size() >= PATH_MAX)
        throw ToolkitError(ErrorKind::kOutput, "the path '" + path + "' is too long");
    for (int slot = 0; slot < kSlots && mSlot < 0; ++slot) {
        int expected = kFree;
        if (gStates[slot].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            mSlot = slot;
    }
    if (mSlot < 0) throw ToolkitError(ErrorKind::kInternal, "too many files written at once");
    std::memcpy(gPaths[mSlot], path.c_str(), path.size() + 1);
    gStates[mSlot].store(kHeld, std::memory_order_release);
}

InterruptCleanupEntry::~InterruptCleanupEntry() {
    gStates[mSlot].store(kFree, std::memory_order_release);
}
