// The base of an effect unit: one input and one output bus with the same number of channels, a
// kernel per channel that processes that channel's samples, bypass and in-place processing.
#pragma once

#include "sdk/AUBase.h"
#include "sdk/AUKernelBase.h"

#include <atomic>
#include <memory>
#include <vector>

class AUEffectBase : public AUBase {
public:
    // Host thread, under the open lock: one input and one output bus, bypass off.
    explicit AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace = true);
    ~AUEffectBase() override;

    // Host thread. Needs equal, non-zero channel counts on the two buses
    // (kAudioUnitErr_FormatNotSupported otherwise, with no kernel made), then makes or drops
    // kernels until there is one per channel and numbers them; a NewKernel that breaks its
    // word and returns null fails it with kAudioUnitErr_FailedInitialization.
    OSStatus Initialize() override;
    // Host thread: deletes every kernel.
    void Cleanup() override;
    // Host thread: resets every kernel in channel order, then the render time.
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    // Bypass and in-place processing in the global scope, 4-byte values; the rest is AUBase's.
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) override;

    // Host thread, at initialize: a new kernel for one channel, owned by this unit from then on.
    // Never null: it throws when it cannot make one.
    virtual std::unique_ptr<AUKernelBase> NewKernel() = 0;

    // The output bus's sample rate in Hz. Any thread.
    Float64 GetSampleRate() const;
    // The output bus's channel count.
    UInt32 GetNumberOfChannels() const;

    // Any thread; take effect at the next render.
    bool ProcessesInPlace() const noexcept {
        return mProcessesInPlace.load(std::memory_order_relaxed);
    }
    void SetProcessesInPlace(bool inProcessesInPlace) noexcept {
        mProcessesInPlace.store(inProcessesInPlace, std::memory_order_relaxed);
    }
    bool IsBypassEffect() const noexcept { return mBypassEffect.load(std::memory_order_relaxed); }
    // Switching bypass off on an initialized unit resets it first.
    void SetBypassEffect(bool inBypass);

    // Render thread: pulls the input and runs the kernels (or copies, when bypassed).
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inFrames) override;
    void ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                               UInt32 inSliceFramesToProcess, UInt32 inTotalBufferFrames) override;

protected:
    // Render thread: runs every kernel over inFrames frames starting at frame inOffset of the two
    // lists. ioSilent comes in true and is cleared when a kernel says its output is not silent.
    void ProcessSlice(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 inOffset,
                      UInt32 inFrames, bool inSilentInput, bool& ioSilent);

    std::vector<std::unique_ptr<AUKernelBase>> mKernelList;

private:
    // What the slices of one render share.
    struct SliceContext {
        const AudioBufferList* input;
        AudioBufferList* output;
        bool silentInput;
        bool outputSilent;
    };

    std::atomic<bool> mBypassEffect{false};
    std::atomic<bool> mProcessesInPlace;
};
