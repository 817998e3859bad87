/*
 * Keeps an element's samples in one block, cut into equal shares, with the buffer list that
 * describes them in a second block. Allocate fixes the share size; redirecting changes only the
 * pointers and byte sizes in the list. The home address of a buffer is recomputed from the frame
 * size and the maximum frames, so it is never lost. The two free functions work on any buffer
 * lists, the host's included.
 */
#include "sdk/AUBufferList.h"

#include <cstring>
#include <new>

void AUBufferList::Allocate(const AudioStreamBasicDescription& inFormat, UInt32 inMaxFrames) {
    const bool nonInterleaved = (inFormat.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    const UInt32 buffers = nonInterleaved ? inFormat.mChannelsPerFrame : 1;
    const UInt32 channelsPerBuffer = nonInterleaved ? 1 : inFormat.mChannelsPerFrame;
    // Stereo at 4 bytes per frame, non-interleaved, for 512 frames gives two buffers of 2048
    // bytes, the second starting at byte 2048. Interleaved at 8 bytes per frame it is one buffer
    // of 4096.
    const std::size_t bytesPerBuffer = std::size_t(inFormat.mBytesPerFrame) * inMaxFrames;

    // Both blocks are obtained before a member changes, so a failed allocation leaves the earlier
    // storage in use.
    auto listMemory = std::make_unique<std::byte[]>(AudioBufferListSize(buffers));
    auto sampleMemory = std::make_unique<std::byte[]>(bytesPerBuffer * (buffers ? buffers : 1));
    auto* list = ::new (listMemory.get()) AudioBufferList{};
    list->mNumberBuffers = buffers;
    for (UInt32 i = 0; i < buffers; ++i) {
        list->mBuffers[i] = AudioBuffer{channelsPerBuffer, UInt32(bytesPerBuffer),
                                        sampleMemory.get() + bytesPerBuffer * i};
    }
    mListMemory = std::move(listMemory);
    mSampleMemory = std::move(sampleMemory);
    mList = list;
    mBytesPerFrame = inFormat.mBytesPerFrame;
    mMaxFrames = inMaxFrames;
}

void AUBufferList::Deallocate() noexcept {
    mList = nullptr;
    mListMemory.reset();
    mSampleMemory.reset();
    mBytesPerFrame = 0;
    mMaxFrames = 0;
}

// Needs a prior Allocate, and inFrames no greater than the maximum given there; neither is checked
// here.
AudioBufferList& AUBufferList::UseOwnBuffers(UInt32 inFrames) noexcept {
    for (UInt32 i = 0; i < mList->mNumberBuffers; ++i) {
        mList->mBuffers[i].mData = OwnBuffer(i);
        mList->mBuffers[i].mDataByteSize = mBytesPerFrame * inFrames;
    }
    return *mList;
}

void AUBufferList::UseBuffersOf(const AudioBufferList& inOther) noexcept {
    // Stops at the shorter list; buffers beyond it keep the pointers they had.
    for (UInt32 i = 0; i < mList->mNumberBuffers && i < inOther.mNumberBuffers; ++i) {
        mList->mBuffers[i].mData = inOther.mBuffers[i].mData;
        mList->mBuffers[i].mDataByteSize = inOther.mBuffers[i].mDataByteSize;
    }
}

void* AUBufferList::OwnBuffer(UInt32 inIndex) const noexcept {
    return mSampleMemory.get() + std::size_t(mBytesPerFrame) * mMaxFrames * inIndex;
}

void CopyBufferContents(const AudioBufferList& inSource, AudioBufferList& ioDestination,
                        UInt32 inFrames, UInt32 inBytesPerFrame) noexcept {
    const std::size_t bytes = std::size_t(inFrames) * inBytesPerFrame;
    for (UInt32 i = 0; i < inSource.mNumberBuffers && i < ioDestination.mNumberBuffers; ++i) {
        const void* from = inSource.mBuffers[i].mData;
        void* to = ioDestination.mBuffers[i].mData;
        // memmove, unlike memcpy, allows the two ranges to overlap in part.
        if (from != to && from && to) std::memmove(to, from, bytes);
    }
}

void ZeroBufferContents(AudioBufferList& ioList, UInt32 inFrames, UInt32 inBytesPerFrame) noexcept {
    const std::size_t bytes = std::size_t(inFrames) * inBytesPerFrame;
    for (UInt32 i = 0; i < ioList.mNumberBuffers; ++i) {
        if (ioList.mBuffers[i].mData) std::memset(ioList.mBuffers[i].mData, 0, bytes);
    }
}
