// AUBase: the render call as the host makes it.
#include "sdk/AUBase.h"

#include "sdk/DenormalGuard.h"
#include "sdk/ExceptionMapping.h"

#include <limits>

namespace {

// The action flags a host may not hand in: the unit sets them itself.
constexpr AudioUnitRenderActionFlags kUnitSetFlags =
    kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_PostRender |
    kAudioUnitRenderAction_OutputIsSilence | kAudioUnitRenderAction_PostRenderError;

} // namespace

// The arguments are checked before any notification goes out, so a refused call reaches no render
// listener. Parameter events live for one call: the refusal, the normal end and the exception path
// each clear them, so none carries over into a later block.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags,
                          const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList* ioData) noexcept {
    const DenormalGuard denormals;
    try {
        const OSStatus checked =
            CheckRenderArguments(inTimeStamp, inBusNumber, inNumberFrames, ioData);
        if (checked != noErr) {
            mParameterEvents.Clear();
            return checked;
        }
        // A host may pass null for the flags; the local variable then takes their place. Otherwise
        // the reference writes straight into the host's variable, which is how the host gets to
        // see the silence flag.
        AudioUnitRenderActionFlags localFlags = 0;
        AudioUnitRenderActionFlags& flags = ioActionFlags ? *ioActionFlags : localFlags;
        flags &= ~kUnitSetFlags;
        mRenderNotifications.Notify(flags | kAudioUnitRenderAction_PreRender, *inTimeStamp,
                                    inBusNumber, inNumberFrames, ioData);
        const OSStatus status =
            RenderChecked(flags, *inTimeStamp, inBusNumber, inNumberFrames, *ioData);
        mParameterEvents.Clear();
        // A copy, so that the post-render and error bits reach the listeners without being left in
        // the host's flags.
        AudioUnitRenderActionFlags postFlags = flags | kAudioUnitRenderAction_PostRender;
        if (status != noErr) postFlags |= kAudioUnitRenderAction_PostRenderError;
        mRenderNotifications.Notify(postFlags, *inTimeStamp, inBusNumber, inNumberFrames, ioData);
        return status;
    } catch (...) {
        // The function is noexcept, so an exception that got past this handler would end the
        // process; it becomes a status instead.
        mParameterEvents.Clear();
        return RenderStatusFromCurrentException();
    }
}

OSStatus AUBase::CheckRenderArguments(const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, const AudioBufferList* ioData) {
    // Must come first, as the buffer checks below read through ioData.
    if (!inTimeStamp || !ioData) return kAudio_ParamError;
    if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
    if (inNumberFrames == 0) return kAudio_ParamError;
    if (inNumberFrames > mMaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
    auto* output =
        static_cast<AUOutputElement*>(mScopes[kAudioUnitScope_Output].GetElement(inBusNumber));
    if (!output) return kAudioUnitErr_InvalidElement;
    if (ioData->mNumberBuffers != output->NumberBuffers()) return kAudio_ParamError;
    // The size of one buffer, not of the whole list: at 4 bytes per frame, 512 frames need 2048
    // bytes, and a host buffer of 1024 is refused. A null mData passes, because RenderChecked
    // lends memory for it.
    const UInt32 bytes = output->Buffers().BytesPerFrame() * inNumberFrames;
    for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
        const AudioBuffer& buffer = ioData->mBuffers[i];
        if (buffer.mData && buffer.mDataByteSize < bytes) return kAudio_ParamError;
    }
    return noErr;
}

OSStatus AUBase::RenderChecked(AudioUnitRenderActionFlags& ioActionFlags,
                               const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                               UInt32 inNumberFrames, AudioBufferList& ioData) {
    auto* output =
        static_cast<AUOutputElement*>(mScopes[kAudioUnitScope_Output].GetElement(inBusNumber));
    // The exchange takes the request and clears it in one step, so it acts once. NaN equals
    // nothing, not even itself, so the comparison below fails and the block is rendered.
    if (mForgetRenderTime.exchange(false, std::memory_order_relaxed)) {
        mLastRenderSampleTime = std::numeric_limits<Float64>::quiet_NaN();
    }
    // The same block asked for again is handed out again, not processed a second time.
    const bool repeated =
        inTimeStamp.mSampleTime == mLastRenderSampleTime && inNumberFrames == mLastRenderFrames;
    // Render takes no bus number, so a second bus asked for at the same time and length is served
    // from its own element's buffers without another Render. Sample time 512 with 256 frames twice
    // counts as repeated; 512 with 128 frames does not.
    if (!repeated) {
        const OSStatus status = Render(ioActionFlags, inTimeStamp, inNumberFrames);
        if (status != noErr) return status;
        // Recorded only after success, so a block that failed is rendered again when the host asks
        // for it again.
        mLastRenderSampleTime = inTimeStamp.mSampleTime;
        mLastRenderFrames = inNumberFrames;
        mLastOutputSilent = (ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    } else if (mLastOutputSilent) {
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    // Lend the output buffers where the host gave none; copy into the host's own.
    const AudioBufferList& rendered = output->GetBufferList();
    const UInt32 bytes = output->Buffers().BytesPerFrame() * inNumberFrames;
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i) {
        AudioBuffer& buffer = ioData.mBuffers[i];
        // A lent pointer equals the source pointer, so the copy below skips that buffer.
        if (!buffer.mData) buffer.mData = rendered.mBuffers[i].mData;
        // Reports what was rendered, even if the host's buffer is larger: 4096 bytes offered
        // become 2048 for 512 frames of 4 bytes.
        buffer.mDataByteSize = bytes;
    }
    CopyBufferContents(rendered, ioData, inNumberFrames, output->Buffers().BytesPerFrame());
    return noErr;
}
