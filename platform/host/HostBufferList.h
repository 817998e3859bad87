// An AudioBufferList that a host owns: a fixed number of buffers, pointing either at nothing
// (the unit then lends its own), at the host's memory, or at float storage of its own.
#pragma once

#include "interface/CoreAudioTypes.h"

#include <memory>
#include <vector>

namespace corvane::host {

class HostBufferList {
public:
    // inBuffers buffers of inChannelsPerBuffer interleaved channels each, all with null data.
    explicit HostBufferList(UInt32 inBuffers, UInt32 inChannelsPerBuffer = 1);
    HostBufferList(const HostBufferList&) = delete;
    HostBufferList& operator=(const HostBufferList&) = delete;

    // Gives every buffer zeroed storage of its own for inFrames frames and points it there.
    // Allocates: host thread.
    void Allocate(UInt32 inFrames);
    // Points every buffer at its own storage again, sized for inFrames (at most the allocated
    // frames). No allocation.
    void UseOwnStorage(UInt32 inFrames) noexcept;
    // Points buffer inIndex at inData, inFrames frames long. No allocation.
    void PointAt(UInt32 inIndex, Float32* inData, UInt32 inFrames) noexcept;
    // Null data and zero size in every buffer: asks the unit to lend its own buffers.
    void ClearPointers() noexcept;

    AudioBufferList* get() noexcept { return mList; }
    const AudioBufferList* get() const noexcept { return mList; }
    UInt32 NumberBuffers() const noexcept { return mList->mNumberBuffers; }
    AudioBuffer& operator[](UInt32 inIndex) noexcept { return mList->mBuffers[inIndex]; }
    // The samples of buffer inIndex, wherever it points now.
    Float32* Data(UInt32 inIndex) noexcept {
        return static_cast<Float32*>(mList->mBuffers[inIndex].mData);
    }

private:
    std::unique_ptr<std::byte[]> mMemory;
    AudioBufferList* mList;
    UInt32 mChannelsPerBuffer;
    UInt32 mAllocatedFrames = 0;
    std::vector<std::vector<Float32>> mStorage;
};

} // namespace corvane::host
