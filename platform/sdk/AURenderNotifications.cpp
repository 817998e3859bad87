/*
 * Keeps render callbacks in fixed slots that a render walks without taking a lock. Add and Remove
 * exclude each other through mChangeLock, and a slot counts as free when its proc is null. Remove
 * empties the slot and then waits for running walks to finish.
 */
#include "sdk/AURenderNotifications.h"

#include <thread>

OSStatus AURenderNotifications::Add(AURenderCallback inProc, void* inRefCon) {
    if (!inProc) return kAudio_ParamError;
    const std::lock_guard lock(mChangeLock);
    Slot* free = nullptr;
    for (Slot& slot : mSlots) {
        const AURenderCallback proc = slot.proc.load();
        if (proc == inProc && slot.refCon.load() == inRefCon) return noErr;
        // The search goes on past a free slot, because the same pair may be registered in a later
        // one.
        if (!proc && !free) free = &slot;
    }
    if (!free) return kAudio_MemFullError;
    free->refCon.store(inRefCon);
    // The proc is published last, so a render that sees it also finds the matching refCon.
    free->proc.store(inProc);
    mRegistered.fetch_add(1, std::memory_order_relaxed);
    return noErr;
}

OSStatus AURenderNotifications::Remove(AURenderCallback inProc, void* inRefCon) {
    const std::lock_guard lock(mChangeLock);
    for (Slot& slot : mSlots) {
        if (slot.proc.load() == inProc && slot.refCon.load() == inRefCon) {
            slot.proc.store(nullptr);
            mRegistered.fetch_sub(1, std::memory_order_relaxed);
            // A render that read the old entry before the store may still call it: wait for it.
            while (mRendersWalking.load() != 0)
                std::this_thread::yield();
        }
    }
    return noErr;
}

void AURenderNotifications::Notify(AudioUnitRenderActionFlags inActionFlags,
                                   const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                                   UInt32 inFrames, AudioBufferList* ioData) noexcept {
    if (mRegistered.load(std::memory_order_relaxed) == 0) return;
    // Counted before any slot is read: with these sequentially consistent operations, either
    // Remove sees this walk and waits, or the walk sees the emptied slot.
    mRendersWalking.fetch_add(1);
    for (Slot& slot : mSlots) {
        const AURenderCallback proc = slot.proc.load();
        if (!proc) continue;
        // Each callback gets its own copy, so flags changed by one reach neither the next nor the
        // caller.
        AudioUnitRenderActionFlags flags = inActionFlags;
        proc(slot.refCon.load(), &flags, &inTimeStamp, inBusNumber, inFrames, ioData);
    }
    mRendersWalking.fetch_sub(1);
}
