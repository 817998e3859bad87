// The input and output elements (buses) of a unit: a stream format and sample buffers, and for
// an input, where its audio comes from.
#pragma once

#include "interface/AudioUnit.h"
#include "sdk/AUBufferList.h"
#include "sdk/AUElement.h"

class AUIOElement : public AUElement {
public:
    // The platform's default format: 2 channels of 32-bit float at 44100 Hz, one buffer per
    // channel.
    AUIOElement() noexcept;

    const AudioStreamBasicDescription& GetStreamFormat() const noexcept { return mStreamFormat; }
    // Host thread, only while the unit is not initialized.
    void SetStreamFormat(const AudioStreamBasicDescription& inFormat) noexcept {
        mStreamFormat = inFormat;
    }
    UInt32 NumberChannels() const noexcept { return mStreamFormat.mChannelsPerFrame; }
    // The buffers a buffer list of this format holds: one per channel, or one interleaved.
    UInt32 NumberBuffers() const noexcept;

    // Host thread, at initialize: buffers for inMaxFrames frames. Throws std::bad_alloc.
    void AllocateBuffer(UInt32 inMaxFrames) { mBuffers.Allocate(mStreamFormat, inMaxFrames); }
    void DeallocateBuffer() noexcept { mBuffers.Deallocate(); }
    AUBufferList& Buffers() noexcept { return mBuffers; }
    AudioBufferList& GetBufferList() noexcept { return mBuffers.GetBufferList(); }

private:
    AudioStreamBasicDescription mStreamFormat;
    AUBufferList mBuffers;
};

class AUOutputElement : public AUIOElement {};

class AUInputElement : public AUIOElement {
public:
    // Host thread, not during a render. A null proc removes the callback.
    void SetRenderCallback(const AURenderCallbackStruct& inCallback) noexcept;
    // Host thread, not during a render. A null source unit removes the connection.
    void SetConnection(const AudioUnitConnection& inConnection) noexcept;
    const AudioUnitConnection& GetConnection() const noexcept { return mConnection; }
    const AURenderCallbackStruct& GetRenderCallback() const noexcept { return mRenderCallback; }
    // Whether a render callback or a connection feeds this input.
    bool HasSource() const noexcept;

    // Render thread; no allocation. Fills this element's own buffers with inFrames frames from
    // its source, as bus inBusNumber. When the source lends buffers of its own, their content is
    // copied into the element's buffers, so the unit always renders in its own memory. Returns
    // the source's status unchanged; kAudioUnitErr_NoConnection without a source;
    // kAudio_ParamError when the source hands back a buffer list of another shape.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       UInt32 inBusNumber, UInt32 inFrames) noexcept;

private:
    AURenderCallbackStruct mRenderCallback{nullptr, nullptr};
    AudioUnitConnection mConnection{nullptr, 0, 0};
};
