/*
 * Holds a bus's format and brings an input bus its audio. An input has at most one source, a
 * callback or a connection to another unit, because setting either one clears the other. PullInput
 * offers the element's own buffers to that source, checks what comes back and leaves the samples
 * in those own buffers, whether the source filled them or pointed the list elsewhere.
 */
#include "sdk/AUIOElement.h"

#include <cstring>

AUIOElement::AUIOElement() noexcept : mStreamFormat(MakeFloat32StreamFormat(44100.0, 2)) {}

// A non-interleaved format with 2 channels needs 2 buffers; the same channels interleaved share 1.
UInt32 AUIOElement::NumberBuffers() const noexcept {
    return (mStreamFormat.mFormatFlags & kAudioFormatFlagIsNonInterleaved)
               ? mStreamFormat.mChannelsPerFrame
               : 1;
}

void AUInputElement::SetRenderCallback(const AURenderCallbackStruct& inCallback) noexcept {
    mRenderCallback = inCallback;
    // A null proc only removes the callback, so an existing connection stays in force.
    if (inCallback.inputProc) mConnection = AudioUnitConnection{nullptr, 0, 0};
}

void AUInputElement::SetConnection(const AudioUnitConnection& inConnection) noexcept {
    mConnection = inConnection;
    if (inConnection.sourceAudioUnit) mRenderCallback = AURenderCallbackStruct{nullptr, nullptr};
}

bool AUInputElement::HasSource() const noexcept {
    return mRenderCallback.inputProc != nullptr || mConnection.sourceAudioUnit != nullptr;
}

namespace {

// Renders the source unit of a connection through its own plug-in record.
OSStatus RenderConnection(const AudioUnitConnection& inConnection,
                          AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inFrames,
                          AudioBufferList& ioData) noexcept {
    AudioComponentPlugInInterface* source = inConnection.sourceAudioUnit->plugIn;
    if (!source || !source->Lookup) return kAudioUnitErr_NoConnection;
    const auto render =
        reinterpret_cast<AudioUnitRenderProc>(source->Lookup(kAudioUnitRenderSelect));
    if (!render) return kAudioUnitErr_NoConnection;
    // The plug-in record itself is the first argument, since the looked-up render function takes
    // it as its self pointer.
    return render(source, &ioActionFlags, &inTimeStamp, inConnection.sourceOutputNumber, inFrames,
                  &ioData);
}

} // namespace

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags,
                                   const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                                   UInt32 inFrames) noexcept {
    if (!HasSource()) return kAudioUnitErr_NoConnection;
    AudioBufferList& list = Buffers().UseOwnBuffers(inFrames);
    const UInt32 buffers = list.mNumberBuffers;
    const OSStatus status =
        mRenderCallback.inputProc
            ? mRenderCallback.inputProc(mRenderCallback.inputProcRefCon, &ioActionFlags,
                                        &inTimeStamp, inBusNumber, inFrames, &list)
            : RenderConnection(mConnection, ioActionFlags, inTimeStamp, inFrames, list);
    if (status != noErr) {
        // The source may have changed pointers or sizes before it failed, so the list is set up
        // afresh and keeps no reference to foreign memory.
        Buffers().UseOwnBuffers(inFrames);
        return status;
    }
    // The least each buffer must hold: at 4 bytes per frame, 512 frames need 2048 bytes.
    const UInt32 bytes = Buffers().BytesPerFrame() * inFrames;
    bool wellFormed = list.mNumberBuffers == buffers;
    // The count is restored even when it was changed, so the list describes the element's real
    // buffers again. A changed count also skips the loop below, which would otherwise read entries
    // the source may not have filled in.
    list.mNumberBuffers = buffers;
    for (UInt32 i = 0; wellFormed && i < buffers; ++i) {
        wellFormed = list.mBuffers[i].mData != nullptr && list.mBuffers[i].mDataByteSize >= bytes;
    }
    if (!wellFormed) {
        Buffers().UseOwnBuffers(inFrames);
        return kAudio_ParamError;
    }
    for (UInt32 i = 0; i < buffers; ++i) {
        // A lent buffer's content comes home, so the unit renders only in its own memory.
        void* own = Buffers().OwnBuffer(i);
        if (list.mBuffers[i].mData != own) std::memmove(own, list.mBuffers[i].mData, bytes);
        list.mBuffers[i].mData = own;
        // A source may report more bytes than were asked for; the size is cut back to exactly this
        // render's frames.
        list.mBuffers[i].mDataByteSize = bytes;
    }
    return noErr;
}
