/*
 * Presents the effect to a host as an Audio Unit: its parameters with their ranges and menus,
 * three properties of its own, and the kernels that process the audio. Facts about parameters come
 * from ParameterTable, indexed by parameter ID. GetPropertyInfo, GetProperty and SetProperty
 * handle the unit's own property IDs first and pass the rest to AUEffectBase, so a new property
 * needs a branch in each of them, with matching sizes and access.
 */
#include "Corvane.h"

#include "BankTuning.h"
#include "CorvaneKernel.h"
#include "CorvaneProperties.h"
#include "CorvaneScales.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether the address is the one a global property lives at: the global scope's element 0.
OSStatus CheckGlobalElement(AudioUnitScope inScope, AudioUnitElement inElement) {
    // The scope is tested first, so an address wrong in both respects reports the scope.
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (inElement != 0) return kAudioUnitErr_InvalidElement;
    return noErr;
}

// A new array of one dictionary per global parameter: its symbol and its comment.
CFOwned<CFArrayRef> ParameterDescriptions() {
    CFOwned<CFMutableArrayRef> descriptions(
        CFArrayCreateMutable(kCFAllocatorDefault, kNumberOfParameters, &kCFTypeArrayCallBacks));
    const CFOwned<CFStringRef> symbolKey(CFStringCreateWithCString(
        kCFAllocatorDefault, kCorvaneDescriptionSymbolKey, kCFStringEncodingUTF8));
    const CFOwned<CFStringRef> commentKey(CFStringCreateWithCString(
        kCFAllocatorDefault, kCorvaneDescriptionCommentKey, kCFStringEncodingUTF8));
    // A failed allocation, here or in the loop, gives up the whole array; GetProperty reports the
    // null result as kAudio_MemFullError.
    if (!descriptions || !symbolKey || !commentKey) return nullptr;
    for (const ParameterDescription& parameter : ParameterTable()) {
        const std::string symbol(parameter.identity.symbol);
        const CFOwned<CFStringRef> symbolText(
            CFStringCreateWithCString(kCFAllocatorDefault, symbol.c_str(), kCFStringEncodingUTF8));
        const CFOwned<CFStringRef> commentText(CFStringCreateWithCString(
            kCFAllocatorDefault, parameter.comment, kCFStringEncodingUTF8));
        const CFOwned<CFMutableDictionaryRef> entry(
            CFDictionaryCreateMutable(kCFAllocatorDefault, 2, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
        if (!symbolText || !commentText || !entry) return nullptr;
        // The dictionary and the array were created with the CFType callbacks, so they retain what
        // is put into them and do not depend on the local owners, which end with each turn of the
        // loop.
        CFDictionarySetValue(entry.get(), symbolKey.get(), symbolText.get());
        CFDictionarySetValue(entry.get(), commentKey.get(), commentText.get());
        CFArrayAppendValue(descriptions.get(), entry.get());
    }
    // Hands over the same array under its immutable type; nothing is copied.
    return CFOwned<CFArrayRef>(descriptions.release());
}

} // namespace

Corvane::Corvane(AudioComponentInstance inComponentInstance)
    : AUEffectBase(inComponentInstance, true) {
    // The order matters: CreateElements makes the global element that Globals() returns, and
    // UseIndexedParameters sets up its storage for IDs from 0 to kNumberOfParameters - 1 before
    // values are written.
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    const auto& table = ParameterTable();
    // The defaults are written in the order of this list, not by ascending ID. A parameter missing
    // from the list would not get its default here.
    for (AudioUnitParameterID id : kDefaultWriteOrder) {
        Globals()->SetParameter(id, table[id].defaultValue);
    }
}

OSStatus Corvane::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32& outDataSize,
                                  bool& outWritable) {
    // In these branches outWritable is set even when the address is refused, but outDataSize only
    // when it is accepted. The size has to equal what GetProperty copies, because a host provides
    // its buffer by it.
    if (inID == kCorvaneProperty_SlotTuning) {
        outWritable = false;
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status == noErr) outDataSize = sizeof(CorvaneSlotTuning);
        return status;
    }
    if (inID == kCorvaneProperty_RetuneMode) {
        outWritable = true;
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status == noErr) outDataSize = sizeof(UInt32);
        return status;
    }
    // The value is a reference to an array, so the size is that of a pointer, however many
    // parameters there are.
    if (inID == kCorvaneProperty_ParameterDescriptions) {
        outWritable = false;
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status == noErr) outDataSize = sizeof(CFArrayRef);
        return status;
    }
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Corvane::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData) {
    if (inID == kCorvaneProperty_SlotTuning) {
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status != noErr) return status;
        const CorvaneSlotTuning tuning = SlotTuning();
        // Copied bytewise, as outData is untyped and need not be aligned for the structure.
        std::memcpy(outData, &tuning, sizeof tuning);
        return noErr;
    }
    if (inID == kCorvaneProperty_RetuneMode) {
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status != noErr) return status;
        const UInt32 mode = RetuneMode();
        std::memcpy(outData, &mode, sizeof mode);
        return noErr;
    }
    if (inID == kCorvaneProperty_ParameterDescriptions) {
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status != noErr) return status;
        // release() gives up this side's ownership, so the reference passes to the caller, who has
        // to release it. Each call builds a new array.
        const CFArrayRef descriptions = ParameterDescriptions().release();
        if (!descriptions) return kAudio_MemFullError;
        std::memcpy(outData, &descriptions, sizeof descriptions);
        return noErr;
    }
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Corvane::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    // Refused before the address is looked at, so a write to either gives this error in any scope.
    if (inID == kCorvaneProperty_SlotTuning || inID == kCorvaneProperty_ParameterDescriptions)
        return kAudioUnitErr_PropertyNotWritable;
    if (inID == kCorvaneProperty_RetuneMode) {
        const OSStatus status = CheckGlobalElement(inScope, inElement);
        if (status != noErr) return status;
        // The size is checked before inData is read, so the copy below cannot run past the
        // caller's buffer.
        if (inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 mode = 0;
        std::memcpy(&mode, inData, sizeof mode);
        // Only the two known modes get past this test, so the cast below yields a named value of
        // the enumeration.
        if (mode != kCorvaneRetune_Clear && mode != kCorvaneRetune_RingThrough)
            return kAudioUnitErr_InvalidPropertyValue;
        SetRetuneMode(CorvaneRetuneMode(mode));
        return noErr;
    }
    return AUEffectBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

// The kernel's tuning rule on the parameters as they stand, without a glide. A scale index
// outside the menu tunes as a new kernel does: the base of each octave alone.
CorvaneSlotTuning Corvane::SlotTuning() const {
    CorvaneSlotTuning tuning{};
    const UInt32 numFilters = corvane::TruncateToUInt32(GetParameter(kNumFiltersParam));
    const UInt32 scale = corvane::TruncateToUInt32(GetParameter(kScaleParam));
    // The fallback pattern: one step of ratio 1, so a fundamental of 100 Hz gives 100, 200, 400 Hz
    // and so on.
    double stepRatios[corvane::kMaxScaleSteps] = {1.0};
    UInt32 scaleLength = 1;
    // Negative scale values wrap to very large ones in TruncateToUInt32, so this one test sends
    // them to the fallback as well.
    if (scale < corvane::kScalePatterns.size()) {
        const corvane::ScalePattern& pattern = corvane::kScalePatterns[scale];
        scaleLength = pattern.length;
        for (UInt32 k = 0; k < scaleLength; ++k)
            stepRatios[k] = corvane::StepRatio(pattern.steps[k]);
    }
    // The same limit TuneSlots applies, so the count agrees with the number of frequencies it
    // writes. A filter count of -1 wraps to 4294967295 and is cut to kMaxFilters.
    tuning.slotCount = std::min(numFilters, kMaxFilters);
    // Half the sample rate is the Nyquist limit: at 44100 Hz, a slot that would lie at 22050 Hz or
    // above gets 0.
    corvane::TuneSlots(GetParameter(kFundamentalParam), stepRatios, scaleLength, numFilters,
                       GetSampleRate() / 2.0, tuning.frequencies);
    // Written as a negated comparison so that not-a-number is replaced too, along with negative
    // values. Entries past slotCount are already 0 from the initialisation of tuning.
    for (Float64& frequency : tuning.frequencies)
        if (!(frequency > 0.0)) frequency = 0.0; // the kernel runs no slot without a positive one
    return tuning;
}

OSStatus Corvane::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                   AudioUnitParameterInfo& outParameterInfo) {
    // Assigned, not added, and therefore first: FillInParameterName and the high-resolution case
    // below add their flags to these.
    outParameterInfo.flags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidParameter;
    // Has to come before the table is indexed; IDs are unsigned, so one comparison covers the
    // range.
    if (inParameterID >= kNumberOfParameters) return kAudioUnitErr_InvalidParameter;
    const ParameterDescription& parameter = ParameterTable()[inParameterID];
    // The false tells the host not to release the name, which stays the property of the table.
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
    // A parameter without a menu gives the same error as an unknown one. The ID is tested before
    // it indexes the table, and the order of the conditions relies on that.
    if (inScope != kAudioUnitScope_Global || inParameterID >= kNumberOfParameters ||
        ParameterTable()[inParameterID].menu.empty()) {
        return kAudioUnitErr_InvalidProperty;
    }
    // A null outStrings only asks whether the parameter has strings, so the answer is given
    // without building an array.
    if (!outStrings) return noErr;
    const auto& menu = ParameterTable()[inParameterID].menu;
    std::vector<const void*> entries;
    entries.reserve(menu.size());
    for (const CFStringRef* entry : menu)
        entries.push_back(*entry);
    // No element callbacks: the strings are static and the array must not retain them.
    *outStrings =
        CFArrayCreate(kCFAllocatorDefault, entries.data(), CFIndex(entries.size()), nullptr);
    // The caller owns the new array and has to release it, though not the strings inside.
    return *outStrings ? noErr : kAudio_MemFullError;
}

AudioUnitParameterValue Corvane::RestoredParameterValue(AudioUnitScope inScope,
                                                        AudioUnitElement inElement,
                                                        AudioUnitParameterID inID,
                                                        AudioUnitParameterValue inValue) const {
    // Values for other scopes, elements or IDs pass through unchanged, since there is no range
    // here to hold them to.
    if (inScope != kAudioUnitScope_Global || inElement != 0 || inID >= kNumberOfParameters)
        return inValue;
    return HeldToRange(inID, inValue);
}

std::unique_ptr<AUKernelBase> Corvane::NewKernel() {
    // The kernel receives this unit's address, so it must not be used after the unit is gone.
    return std::make_unique<CorvaneKernel>(this);
}
