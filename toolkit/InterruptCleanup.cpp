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

extern "C" void RemoveTemporaryFilesAndExit(int signalNumber) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (gStates[slot].load(std::memory_order_acquire) == kHeld) unlink(gPaths[slot]);
    _exit(128 + signalNumber);
}

} // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFilesAndExit;
    sigfillset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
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
