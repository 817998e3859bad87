// The render notifications of a unit: callbacks that hear every render call before and after it
// runs.
//
// A fixed table, so the render thread walks it without a lock or an allocation. Adding and
// removing happen on host threads, one at a time; a removal waits until no render is walking
// the table, so a removed callback is never called after Remove returns.
#pragma once

#include "interface/AudioUnit.h"

#include <array>
#include <atomic>
#include <mutex>

class AURenderNotifications {
public:
    static constexpr std::size_t kCapacity = 16;

    // Host thread. Registering the same callback and user data twice keeps one entry.
    // kAudio_ParamError for a null callback, kAudio_MemFullError when the table is full.
    OSStatus Add(AURenderCallback inProc, void* inRefCon);
    // Host thread. Removing what is not registered is not an error.
    OSStatus Remove(AURenderCallback inProc, void* inRefCon);

    // Render thread: calls every callback with inActionFlags (a copy each).
    void Notify(AudioUnitRenderActionFlags inActionFlags, const AudioTimeStamp& inTimeStamp,
                UInt32 inBusNumber, UInt32 inFrames, AudioBufferList* ioData) noexcept;

private:
    struct Slot {
        std::atomic<AURenderCallback> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
    };
    std::array<Slot, kCapacity> mSlots;
    // Callbacks in the table: a render with none walks nothing. A render that reads it just as
    // a callback comes or goes may miss the new one, as it would a moment earlier.
    std::atomic<int> mRegistered{0};
    std::atomic<int> mRendersWalking{0};
    std::mutex mChangeLock; // between host threads only
};
