/*
 * Runs an effect as a set of kernels, one per channel, between input 0 and output 0. Initialize
 * builds the kernels; after that, Render pulls the input, decides which memory the output list
 * points at, and passes the block to ProcessSlice, either whole or in the pieces that scheduled
 * parameter events call for. A SliceContext on Render's stack carries the buffers and the silence
 * result across those pieces. Bypass and in-place processing are also offered as global properties
 * and are read afresh for each block.
 */
#include "sdk/AUEffectBase.h"

#include "sdk/CAException.h"

#include <cstring>

AUEffectBase::AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace)
    : AUBase(inInstance, 1, 1), mProcessesInPlace(inProcessesInPlace) {}

AUEffectBase::~AUEffectBase() = default;

OSStatus AUEffectBase::Initialize() {
    const UInt32 inputChannels = GetInput(0)->NumberChannels();
    const UInt32 outputChannels = GetOutput(0)->NumberChannels();
    if (inputChannels != outputChannels || outputChannels == 0) {
        return kAudioUnitErr_FormatNotSupported;
    }
    // Kernels from an earlier Initialize are kept and only the difference is made up: going from 2
    // to 6 channels creates four, going from 6 to 2 destroys the last four.
    while (mKernelList.size() > outputChannels)
        mKernelList.pop_back();
    mKernelList.reserve(outputChannels);
    while (mKernelList.size() < outputChannels) {
        std::unique_ptr<AUKernelBase> kernel = NewKernel();
        if (!kernel) return kAudioUnitErr_FailedInitialization;
        mKernelList.push_back(std::move(kernel));
    }
    // Numbers the kept kernels as well as the new ones, so a kernel's number matches its index in
    // the list.
    for (UInt32 channel = 0; channel < outputChannels; ++channel)
        mKernelList[channel]->SetChannelNum(channel);
    return noErr;
}

void AUEffectBase::Cleanup() {
    mKernelList.clear();
}

OSStatus AUEffectBase::Reset(AudioUnitScope inScope, AudioUnitElement inElement) {
    // The kernels are reset whatever scope or element was asked for.
    for (const auto& kernel : mKernelList)
        kernel->Reset();
    return AUBase::Reset(inScope, inElement);
}

Float64 AUEffectBase::GetSampleRate() const {
    return GetOutput(0)->GetStreamFormat().mSampleRate;
}

UInt32 AUEffectBase::GetNumberOfChannels() const {
    return GetOutput(0)->NumberChannels();
}

void AUEffectBase::SetBypassEffect(bool inBypass) {
    if (inBypass == IsBypassEffect()) return;
    // Render does not reach the kernels while bypassed, so their state dates from before the
    // bypass. Resetting them keeps remnants of that old signal out of the new output.
    if (!inBypass && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
    mBypassEffect.store(inBypass, std::memory_order_relaxed);
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement, UInt32& outDataSize,
                                       bool& outWritable) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        // Widened from bool first, because the property is a UInt32 and all four bytes must be
        // written.
        const UInt32 value =
            inID == kAudioUnitProperty_BypassEffect ? IsBypassEffect() : ProcessesInPlace();
        std::memcpy(outData, &value, sizeof(value));
        return noErr;
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData,
                                   UInt32 inDataSize) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        // A larger block is accepted, but only its first four bytes are read.
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        UInt32 value;
        std::memcpy(&value, inData, sizeof(value));
        if (inID == kAudioUnitProperty_BypassEffect) {
            // Any nonzero value means on, so writing 2 while already bypassed is no change and
            // sends no notice. The in-place setting is notified even when it stays the same.
            if ((value != 0) == IsBypassEffect()) return noErr;
            SetBypassEffect(value != 0);
        } else {
            SetProcessesInPlace(value != 0);
        }
        PropertyChanged(inID, inScope, 0);
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inFrames) {
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    if (!input->HasSource()) return kAudioUnitErr_NoConnection;
    // The pull also leaves the input's silence indication in ioActionFlags, which is read below
    // for the kernels.
    const OSStatus pulled = PullInput(0, ioActionFlags, inTimeStamp, inFrames);
    if (pulled != noErr) return pulled;

    const bool inPlace = ProcessesInPlace();
    const AudioBufferList& inputList = input->GetBufferList();
    AudioBufferList& outputList = output->GetBufferList();
    // In place, the unit's own output buffers stand in only where the input lends none.
    if (!inPlace || inputList.mNumberBuffers < outputList.mNumberBuffers)
        output->Buffers().UseOwnBuffers(inFrames);
    // From here source and destination are the same memory, which is why the bypass path has
    // nothing to copy.
    if (inPlace) output->Buffers().UseBuffersOf(inputList);

    if (IsBypassEffect()) {
        // The input's silence indication stays in the flags as it came from the pull.
        if (!inPlace)
            CopyBufferContents(inputList, outputList, inFrames, output->Buffers().BytesPerFrame());
        return noErr;
    }

    // The output is silent only if every kernel of every slice says so.
    SliceContext context{&inputList, &outputList,
                         (ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0, true};
    // Both paths end in ProcessSlice. The context starts with outputSilent true and ProcessSlice
    // can only lower it, so one audible piece settles the whole block.
    if (HasScheduledParameterEvents()) {
        ProcessForScheduledParams(inFrames, &context);
    } else {
        ProcessSlice(inputList, outputList, 0, inFrames, context.silentInput, context.outputSilent);
    }
    if (context.outputSilent) {
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        // Makes the unit's own buffers agree with the flag, whatever the kernels left in them.
        if (!inPlace) ZeroBufferContents(outputList, inFrames, output->Buffers().BytesPerFrame());
    } else {
        // The flag may still be set from a silent input, yet a kernel can go on sounding after its
        // input stops, as an echo does.
        ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    }
    return noErr;
}

void AUEffectBase::ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                         UInt32 inSliceFramesToProcess, UInt32) {
    auto& context = *static_cast<SliceContext*>(inUserData);
    ProcessSlice(*context.input, *context.output, inStartFrameInBuffer, inSliceFramesToProcess,
                 context.silentInput, context.outputSilent);
}

void AUEffectBase::ProcessSlice(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                UInt32 inOffset, UInt32 inFrames, bool inSilentInput,
                                bool& ioSilent) {
    const UInt32 channels = UInt32(mKernelList.size());
    for (UInt32 channel = 0; channel < channels; ++channel) {
        AUKernelBase& kernel = *mKernelList[channel];
        const Float32* source;
        Float32* destination;
        UInt32 stride;
        if (inBuffer.mNumberBuffers == 1) {
            // One buffer of interleaved channels: channel i starts at sample i.
            stride = inBuffer.mBuffers[0].mNumberChannels;
            source = static_cast<const Float32*>(inBuffer.mBuffers[0].mData) + inOffset * stride +
                     channel;
            destination =
                static_cast<Float32*>(outBuffer.mBuffers[0].mData) + inOffset * stride + channel;
        } else {
            stride = 1;
            source = static_cast<const Float32*>(inBuffer.mBuffers[channel].mData) + inOffset;
            destination = static_cast<Float32*>(outBuffer.mBuffers[channel].mData) + inOffset;
        }
        // A fresh copy for each channel, so one kernel's answer does not become the next kernel's
        // input indication.
        bool silence = inSilentInput;
        kernel.Process(source, destination, inFrames, stride, silence);
        if (!silence) ioSilent = false;
    }
}
