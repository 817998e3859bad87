// One scope of a unit (global, input, output or group): its elements in index order.
//
// Elements are only added or removed on the host's threads, never during a render; an element
// object never moves once made, so the render path may keep pointers to elements.
#pragma once

#include "sdk/AUElement.h"

#include <memory>
#include <vector>

class AUBase;

class AUScope {
public:
    AUScope() = default;
    AUScope(const AUScope&) = delete;
    AUScope& operator=(const AUScope&) = delete;

    // Host thread: names the scope and the unit that makes its elements.
    void Initialize(AUBase* inCreator, AudioUnitScope inScope) noexcept {
        mCreator = inCreator;
        mScope = inScope;
    }
    AudioUnitScope GetScope() const noexcept { return mScope; }

    // Host thread: grows the scope with elements made by the unit's CreateElement, or drops
    // elements from the end. Throws std::bad_alloc.
    void SetNumberOfElements(UInt32 inNumberOfElements);
    UInt32 GetNumberOfElements() const noexcept { return UInt32(mElements.size()); }

    // The element at inIndex, or null when the scope has no such element.
    AUElement* GetElement(UInt32 inIndex) const noexcept {
        return inIndex < mElements.size() ? mElements[inIndex].get() : nullptr;
    }
    // Whether any element of the scope has a name.
    bool HasElementWithName() const noexcept;

private:
    AUBase* mCreator = nullptr;
    AudioUnitScope mScope = 0;
    std::vector<std::unique_ptr<AUElement>> mElements;
};
