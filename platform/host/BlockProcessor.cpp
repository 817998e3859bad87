/*
 * Pulls audio through a unit one block at a time: Process parks the caller's input pointers in
 * mInputs and calls Render, during which the unit fetches them through SupplyInput. The output
 * list goes in with null pointers, so the unit lends its own buffers and Process copies them out
 * afterwards. The unit holds this object's address from constructor to destructor, so it must
 * outlive the processor.
 */
#include "host/BlockProcessor.h"

#include <algorithm>
#include <cstring>

namespace corvane::host {

BlockProcessor::BlockProcessor(AudioUnitInstance& inUnit, UInt32 inChannels)
    : mUnit(inUnit), mChannels(inChannels), mOutput(inChannels) {
    const OSStatus status = mUnit.SetInputCallback(&SupplyInput, this);
    if (status != noErr) throw HostError("cannot install the input callback", status);
}

BlockProcessor::~BlockProcessor() {
    mUnit.SetInputCallback(nullptr, nullptr);
}

OSStatus BlockProcessor::SupplyInput(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp*, UInt32, UInt32 inNumberFrames,
                                     AudioBufferList* ioData) {
    auto& self = *static_cast<BlockProcessor*>(inRefCon);
    // mInputs is set only while Process is inside Render, so a pull at another time is refused.
    // The buffer count must match because the loop indexes both arrays by channel.
    if (!self.mInputs || ioData->mNumberBuffers != self.mChannels) return kAudio_ParamError;
    bool silent = true;
    for (UInt32 channel = 0; channel < self.mChannels; ++channel) {
        const Float32* input = self.mInputs[channel];
        // Once a nonzero sample is found, later channels are no longer scanned, but they are still
        // copied.
        silent = silent && std::all_of(input, input + inNumberFrames,
                                       [](Float32 sample) { return sample == 0.0f; });
        std::memcpy(ioData->mBuffers[channel].mData, input, sizeof(Float32) * inNumberFrames);
    }
    if (silent) *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus BlockProcessor::Process(const Float32* const* inInputs, Float32* const* outOutputs,
                                 UInt32 inFrames, Float64 inSampleTime,
                                 AudioUnitRenderActionFlags* outActionFlags) noexcept {
    // The unit lends its output buffers; the copy out happens only after a successful render,
    // so outputs that are the inputs' memory stay untouched on failure.
    mOutput.ClearPointers();
    mInputs = inInputs;
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = inSampleTime;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = mUnit.Render(&flags, &timeStamp, 0, inFrames, mOutput.get());
    // Cleared before the status check, so a failed render leaves no pointer to the caller's arrays
    // behind either.
    mInputs = nullptr;
    if (outActionFlags) *outActionFlags = flags;
    if (status != noErr) return status;
    for (UInt32 channel = 0; channel < mChannels; ++channel) {
        std::memmove(outOutputs[channel], mOutput.Data(channel), sizeof(Float32) * inFrames);
    }
    return noErr;
}

} // namespace corvane::host
