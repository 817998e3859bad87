/*
 * Ties a kernel to its effect unit: the constructor fetches the unit's global element once, so
 * parameter reads go straight to it, while the sample rate is asked of the unit on every call.
 */
#include "sdk/AUKernelBase.h"

#include "sdk/AUEffectBase.h"
#include "sdk/CAException.h"

AUKernelBase::AUKernelBase(AUEffectBase* inAudioUnit) noexcept
    : mAudioUnit(inAudioUnit), mGlobals(inAudioUnit->Globals()) {}

void AUKernelBase::Process(const Float32*, Float32*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

void AUKernelBase::Process(const SInt32*, SInt32*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

void AUKernelBase::Process(const SInt16*, SInt16*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

Float64 AUKernelBase::GetSampleRate() const {
    return mAudioUnit->GetSampleRate();
}
