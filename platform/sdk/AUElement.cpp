/*
 * Keeps an element's parameter values either in a fixed array, where the identifier is the slot
 * number, or in an ordered map. UseIndexedParameters switches to the array for good: from then on
 * each lookup tests mUseIndexed first and the map stays empty. Values are atomics, so storing to
 * an existing parameter needs no lock against a reader.
 */
#include "sdk/AUElement.h"

#include "sdk/CAException.h"

#include <iterator>

AUElement::~AUElement() = default;

void AUElement::SetName(CFStringRef inName) noexcept {
    if (inName == mElementName.get()) return;
    mElementName = CFRetained(inName);
}

void AUElement::UseIndexedParameters(UInt32 inNumberOfParameters) {
    mIndexed = std::make_unique<std::atomic<AudioUnitParameterValue>[]>(inNumberOfParameters);
    for (UInt32 i = 0; i < inNumberOfParameters; ++i)
        mIndexed[i].store(0.0f, std::memory_order_relaxed);
    mIndexedCount = inNumberOfParameters;
    mUseIndexed = true;
    mKeyed.clear();
}

AudioUnitParameterValue AUElement::GetParameterSlowly(AudioUnitParameterID inID) const {
    // GetParameter has already served the identifiers inside the array, so an indexed list gets
    // here only with one past its end.
    if (mUseIndexed) throw CAXException("GetParameter", kAudioUnitErr_InvalidParameter);
    const auto found = mKeyed.find(inID);
    if (found == mKeyed.end()) throw CAXException("GetParameter", kAudioUnitErr_InvalidParameter);
    return found->second->load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue,
                             bool inOkToCreate) {
    if (mUseIndexed) {
        if (inID >= mIndexedCount)
            throw CAXException("SetParameter", kAudioUnitErr_InvalidParameter);
        mIndexed[inID].store(inValue, std::memory_order_relaxed);
        return;
    }
    const auto found = mKeyed.find(inID);
    if (found != mKeyed.end()) {
        found->second->store(inValue, std::memory_order_relaxed);
    } else if (inOkToCreate) {
        // Inserting relinks map nodes that a concurrent reader could be walking, so creation is
        // left to the caller to allow. Without it, an unknown identifier changes nothing and
        // raises no error.
        mKeyed.emplace(inID, std::make_unique<std::atomic<AudioUnitParameterValue>>(inValue));
    }
}

bool AUElement::HasParameter(AudioUnitParameterID inID) const noexcept {
    return mUseIndexed ? inID < mIndexedCount : mKeyed.count(inID) != 0;
}

UInt32 AUElement::GetNumberOfParameters() const noexcept {
    return mUseIndexed ? mIndexedCount : static_cast<UInt32>(mKeyed.size());
}

AudioUnitParameterID AUElement::GetParameterIDForIndex(UInt32 inIndex) const {
    if (mUseIndexed) return inIndex;
    if (inIndex >= mKeyed.size())
        throw CAXException("GetParameterIDForIndex", kAudioUnitErr_InvalidParameter);
    // The map is in ascending order: with keys 3, 7 and 20, index 1 gives 7.
    return std::next(mKeyed.begin(), inIndex)->first;
}
