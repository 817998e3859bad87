// One element of a scope: its parameter values and its name.
//
// Parameter values are written by the host's threads and read by the render thread without a
// lock, so each is a relaxed atomic float. An indexed list never grows or shrinks after it is
// made, so no slot moves while it is read.
#pragma once

#include "cf/CFOwned.h"
#include "cf/CFString.h"
#include "interface/AudioUnitParameters.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>

class AUElement {
public:
    AUElement() = default;
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Turns the parameter list into an indexed list of inNumberOfParameters slots, all 0.
    // Called on the thread that constructs the unit.
    void UseIndexedParameters(UInt32 inNumberOfParameters);
    bool UsesIndexedParameters() const noexcept { return mUseIndexed; }

    // Any thread. Throws CAXException(kAudioUnitErr_InvalidParameter) for an unknown identifier.
    // Inline for an indexed list: the render thread reads every parameter on every slice.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inID) const {
        if (mUseIndexed && inID < mIndexedCount)
            return mIndexed[inID].load(std::memory_order_relaxed);
        return GetParameterSlowly(inID);
    }

    // Any thread. Stores the value unchanged: no range check, no clamp, no notice. In an indexed
    // list an identifier past the end throws kAudioUnitErr_InvalidParameter; in a keyed list a
    // new identifier is added only when inOkToCreate is true (the unit is not initialized).
    void SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue,
                      bool inOkToCreate = true);

    // Whether inID names a parameter of this element. Any thread.
    bool HasParameter(AudioUnitParameterID inID) const noexcept;

    UInt32 GetNumberOfParameters() const noexcept;
    // The identifier of the i-th parameter: i itself for an indexed list, ascending for keyed.
    AudioUnitParameterID GetParameterIDForIndex(UInt32 inIndex) const;

    // The name a host gave the element, not retained for the caller; null when it has none.
    // Host thread.
    CFStringRef GetName() const noexcept { return mElementName.get(); }
    // Keeps inName (retained) in place of the previous name (released); null removes it.
    void SetName(CFStringRef inName) noexcept;
    bool HasName() const noexcept { return mElementName != nullptr; }

private:
    // A keyed list, or an identifier past the end of an indexed one.
    AudioUnitParameterValue GetParameterSlowly(AudioUnitParameterID inID) const;

    CFOwned<CFStringRef> mElementName;
    bool mUseIndexed = false;
    UInt32 mIndexedCount = 0;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mIndexed;
    std::map<AudioUnitParameterID, std::unique_ptr<std::atomic<AudioUnitParameterValue>>> mKeyed;
};
