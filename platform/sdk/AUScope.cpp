/*
 * Grows or shrinks a scope's element list at its end and searches that list for a named element.
 */
#include "sdk/AUScope.h"

#include "sdk/AUBase.h"

void AUScope::SetNumberOfElements(UInt32 inNumberOfElements) {
    if (inNumberOfElements < mElements.size()) {
        mElements.resize(inNumberOfElements);
        return;
    }
    mElements.reserve(inNumberOfElements);
    while (mElements.size() < inNumberOfElements) {
        // The size before the push is the new element's index: growing from 2 to 4 makes elements
        // 2 and 3.
        mElements.push_back(mCreator->CreateElement(mScope, UInt32(mElements.size())));
    }
}

bool AUScope::HasElementWithName() const noexcept {
    for (const auto& element : mElements) {
        if (element->HasName()) return true;
    }
    return false;
}
