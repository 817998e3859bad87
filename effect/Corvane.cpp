#include "Corvane.h"

#include <vector>

Corvane::Corvane(AudioComponentInstance inComponentInstance)
    : AUEffectBase(inComponentInstance, true) {
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    const auto& table = ParameterTable();
    for (AudioUnitParameterID id : kDefaultWriteOrder) {
        Globals()->SetParameter(id, table[id].defaultValue);
    }
}

OSStatus Corvane::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32& outDataSize,
                                  bool& outWritable) {
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Corvane::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData) {
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Corvane::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                   AudioUnitParameterInfo& outParameterInfo) {
    outParameterInfo.flags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidParameter;
    if (inParameterID >= kNumberOfParameters) return kAudioUnitErr_InvalidParameter;
    const ParameterDescription& parameter = ParameterTable()[inParameterID];
    FillInParameterName(outParameterInfo, *parameter.name, false);
    outParameterInfo.unit = parameter.unit;
    outParameterInfo.minValue = parameter.minValue;
    outParameterInfo.maxValue = parameter.maxValue;
    outParameterInfo.defaultValue = parameter.defaultValue;
    if (parameter.highResolution) {
        outParameterInfo.flags |= kAudioUnitParameterFlag_IsHighResolution;
    }
    return noErr;
}

OSStatus Corvane::GetParameterValueStrings(AudioUnitScope inScope,
                                           AudioUnitParameterID inParameterID,
                                           CFArrayRef* outStrings) {
    if (inScope != kAudioUnitScope_Global || inParameterID >= kNumberOfParameters ||
        ParameterTable()[inParameterID].menu.empty()) {
        return kAudioUnitErr_InvalidProperty;
    }
    if (!outStrings) return noErr;
    const auto& menu = ParameterTable()[inParameterID].menu;
    std::vector<const void*> entries;
    entries.reserve(menu.size());
    for (const CFStringRef* entry : menu)
        entries.push_back(*entry);
    // No element callbacks: the strings are static and the array must not retain them.
    *outStrings =
        CFArrayCreate(kCFAllocatorDefault, entries.data(), CFIndex(entries.size()), nullptr);
    return *outStrings ? noErr : kAudio_MemFullError;
}

AudioUnitParameterValue Corvane::RestoredParameterValue(AudioUnitScope inScope,
                                                        AudioUnitElement inElement,
                                                        AudioUnitParameterID inID,
                                                        AudioUnitParameterValue inValue) const {
    if (inScope != kAudioUnitScope_Global || inElement != 0 || inID >= kNumberOfParameters)
        return inValue;
    return HeldToRange(inID, inValue);
}

AUKernelBase* Corvane::NewKernel() {
    return new CorvaneKernel(this);
}
