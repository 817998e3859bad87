// Renders blocks of separate float channels through an instance the way a simple host does:
// the input is handed to the unit through its render callback, the output is copied into the
// caller's buffers.
#pragma once

#include "host/AudioUnitInstance.h"
#include "host/HostBufferList.h"

namespace corvane::host {

class BlockProcessor {
public:
    // Installs itself as inUnit's input callback for inChannels channels (the unit's stream
    // format must have that many). Throws HostError. Host thread.
    BlockProcessor(AudioUnitInstance& inUnit, UInt32 inChannels);
    // Removes the input callback. Host thread, no render running.
    ~BlockProcessor();
    BlockProcessor(const BlockProcessor&) = delete;
    BlockProcessor& operator=(const BlockProcessor&) = delete;

    // Render thread; no allocation. Renders inFrames frames (at most the unit's maximum frames
    // per slice) of the inChannels input channels into the output channels (which may be the
    // same memory as the inputs) with the block starting at inSampleTime. The input is marked
    // silent to the unit when it is all zeros. *outActionFlags, when given, receives the unit's
    // action flags (OutputIsSilence). Returns the render's status; on failure the outputs are
    // untouched.
    OSStatus Process(const Float32* const* inInputs, Float32* const* outOutputs, UInt32 inFrames,
                     Float64 inSampleTime,
                     AudioUnitRenderActionFlags* outActionFlags = nullptr) noexcept;

private:
    static OSStatus SupplyInput(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                UInt32 inNumberFrames, AudioBufferList* ioData);

    AudioUnitInstance& mUnit;
    UInt32 mChannels;
    HostBufferList mOutput;
    const Float32* const* mInputs = nullptr;
};

} // namespace corvane::host
