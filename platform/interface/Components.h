// The older component entry: one dispatch function per component, called with a selector and its
// arguments packed in a parameters record, and the per-instance storage slot it keeps its object
// in.
#pragma once

#include "interface/AudioUnitErrors.h"

#include <cstdint>

// The component-manager selectors; the audio-unit selectors (interface/AudioUnit.h) follow the
// same numbering.
enum : std::int16_t {
    kComponentOpenSelect = -1,    // params[0]: the ComponentInstance being opened
    kComponentCloseSelect = -2,   // params[0]: the ComponentInstance being closed
    kComponentCanDoSelect = -3,   // params[0]: a selector; answers 1 when it is handled, else 0
    kComponentVersionSelect = -4, // answers the component's version
};

// The status for a selector the component does not handle.
inline constexpr OSStatus kComponentBadSelectorError = -32766;

// One component instance, as the host's component manager keeps it: the storage slot where the
// component's dispatch keeps its object between calls.
struct ComponentInstanceRecord {
    void* storage;
};
using ComponentInstance = ComponentInstanceRecord*;

inline void SetComponentInstanceStorage(ComponentInstance inInstance, void* inStorage) noexcept {
    if (inInstance) inInstance->storage = inStorage;
}

inline void* GetComponentInstanceStorage(ComponentInstance inInstance) noexcept {
    return inInstance ? inInstance->storage : nullptr;
}

// A call through the older entry: the selector in what, then the operation's arguments in call
// order, one per slot (pointers and integers widened to the slot, floats by their bit pattern
// in the low 32 bits).
inline constexpr int kComponentMaxParameters = 8;
struct ComponentParameters {
    std::uint8_t flags;
    std::uint8_t paramSize; // bytes of arguments in params
    std::int16_t what;
    std::uintptr_t params[kComponentMaxParameters];
};
