// The sample buffers of one input or output element: a buffer list sized for the element's
// stream format and the unit's maximum frames per slice, allocated when the unit initializes.
//
// During a render the list's pointers may be redirected (at the input's buffers for in-place
// processing, or at memory a render callback lends); UseOwnBuffers points them home again.
// Nothing here allocates except Allocate.
#pragma once

#include "interface/CoreAudioTypes.h"

#include <memory>

class AUBufferList {
public:
    AUBufferList() = default;
    AUBufferList(const AUBufferList&) = delete;
    AUBufferList& operator=(const AUBufferList&) = delete;

    // Host thread: storage for inMaxFrames frames of inFormat (one buffer per channel, or one
    // interleaved buffer). Throws std::bad_alloc.
    void Allocate(const AudioStreamBasicDescription& inFormat, UInt32 inMaxFrames);
    // Host thread: frees the storage.
    void Deallocate() noexcept;
    bool IsAllocated() const noexcept { return mList != nullptr; }

    // Render thread: points every buffer at its own storage, sized for inFrames frames.
    AudioBufferList& UseOwnBuffers(UInt32 inFrames) noexcept;
    // Render thread: points every buffer where inOther's buffers point (same buffer count).
    void UseBuffersOf(const AudioBufferList& inOther) noexcept;
    // The own storage of buffer inIndex, wherever the list points now.
    void* OwnBuffer(UInt32 inIndex) const noexcept;

    AudioBufferList& GetBufferList() noexcept { return *mList; }
    const AudioBufferList& GetBufferList() const noexcept { return *mList; }
    UInt32 BytesPerFrame() const noexcept { return mBytesPerFrame; }

private:
    std::unique_ptr<std::byte[]> mListMemory;
    std::unique_ptr<std::byte[]> mSampleMemory;
    AudioBufferList* mList = nullptr;
    UInt32 mBytesPerFrame = 0; // of one buffer
    UInt32 mMaxFrames = 0;
};

// Render thread: copies inFrames frames from every buffer of inSource into the buffer of the
// same index in ioDestination; buffers that are the same memory are skipped. Both lists hold
// inBytesPerFrame bytes per frame per buffer and the same number of buffers.
void CopyBufferContents(const AudioBufferList& inSource, AudioBufferList& ioDestination,
                        UInt32 inFrames, UInt32 inBytesPerFrame) noexcept;

// Render thread: zeroes inFrames frames of every buffer.
void ZeroBufferContents(AudioBufferList& ioList, UInt32 inFrames, UInt32 inBytesPerFrame) noexcept;
