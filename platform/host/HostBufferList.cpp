/*
 * Keeps a variable-length AudioBufferList in one raw byte block and redirects its buffers without
 * allocating during a render. Only Allocate creates sample storage; the other methods just rewrite
 * pointers and byte sizes.
 */
#include "host/HostBufferList.h"

#include <algorithm>
#include <new>

namespace corvane::host {

HostBufferList::HostBufferList(UInt32 inBuffers, UInt32 inChannelsPerBuffer)
    : mMemory(std::make_unique<std::byte[]>(AudioBufferListSize(inBuffers))),
      mList(::new (mMemory.get()) AudioBufferList{}), mChannelsPerBuffer(inChannelsPerBuffer) {
    mList->mNumberBuffers = inBuffers;
    for (UInt32 i = 0; i < inBuffers; ++i)
        mList->mBuffers[i] = AudioBuffer{inChannelsPerBuffer, 0, nullptr};
}

void HostBufferList::Allocate(UInt32 inFrames) {
    // Replaces any earlier storage, so sample pointers taken from it before this call become
    // invalid.
    mStorage.assign(mList->mNumberBuffers,
                    std::vector<Float32>(std::size_t(inFrames) * mChannelsPerBuffer, 0.0f));
    mAllocatedFrames = inFrames;
    UseOwnStorage(inFrames);
}

void HostBufferList::UseOwnStorage(UInt32 inFrames) noexcept {
    const UInt32 frames = std::min(inFrames, mAllocatedFrames);
    // Before Allocate mStorage is empty, so the loop does nothing and the buffers keep their
    // pointers.
    for (UInt32 i = 0; i < mList->mNumberBuffers && i < mStorage.size(); ++i) {
        PointAt(i, mStorage[i].data(), frames);
    }
}

void HostBufferList::PointAt(UInt32 inIndex, Float32* inData, UInt32 inFrames) noexcept {
    mList->mBuffers[inIndex].mData = inData;
    // Interleaved channels share the buffer: 512 frames of 2 channels take 512 * 2 * 4 = 4096
    // bytes.
    mList->mBuffers[inIndex].mDataByteSize =
        UInt32(inFrames * mChannelsPerBuffer * sizeof(Float32));
}

void HostBufferList::ClearPointers() noexcept {
    for (UInt32 i = 0; i < mList->mNumberBuffers; ++i) {
        mList->mBuffers[i].mData = nullptr;
        mList->mBuffers[i].mDataByteSize = 0;
    }
}

} // namespace corvane::host
