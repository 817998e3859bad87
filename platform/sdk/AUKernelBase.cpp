#include "sdk/AUKernelBase.h"

#include "sdk/AUEffectBase.h"
#include "sdk/CAException.h"

void AUKernelBase::Process(const Float32*, Float32*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

void AUKernelBase::Process(const SInt32*, SInt32*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

void AUKernelBase::Process(const SInt16*, SInt16*, UInt32, UInt32, bool&) {
    throw CAException(kAudio_UnimplementedError);
}

AudioUnitParameterValue AUKernelBase::GetParameter(AudioUnitParameterID inParamID) const {
    return mAudioUnit->GetParameter(inParamID);
}

Float64 AUKernelBase::GetSampleRate() const {
    return mAudioUnit->GetSampleRate();
}
