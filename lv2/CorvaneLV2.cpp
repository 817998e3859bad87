// The LV2 entry: one descriptor per variant, each forwarding to a CorvaneInstance. The only
// symbol the shared object exports is lv2_descriptor (lv2/exports.map).
#include "CorvaneInstance.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <new>

namespace corvane_lv2 {

namespace {

CorvaneInstance* Self(LV2_Handle inHandle) {
    return static_cast<CorvaneInstance*>(inHandle);
}

// Host thread (instantiation). Null when the module cannot be loaded or the unit refuses the
// rate; nothing leaks then.
template <std::size_t VariantIndex>
LV2_Handle Instantiate(const LV2_Descriptor*, double inSampleRate, const char* inBundlePath,
                       const LV2_Feature* const* inFeatures) {
    try {
        return new CorvaneInstance(kVariants[VariantIndex], inSampleRate,
                                   inBundlePath ? inBundlePath : "", inFeatures);
    } catch (...) {
        return nullptr;
    }
}

// Audio thread or host thread, before or between runs.
void ConnectPort(LV2_Handle inHandle, uint32_t inPort, void* inData) {
    Self(inHandle)->ConnectPort(inPort, inData);
}

// Host thread (instantiation).
void Activate(LV2_Handle inHandle) {
    Self(inHandle)->Activate();
}

// Audio thread.
void Run(LV2_Handle inHandle, uint32_t inFrames) {
    Self(inHandle)->Run(inFrames);
}

// Host thread (instantiation).
void Deactivate(LV2_Handle inHandle) {
    Self(inHandle)->Deactivate();
}

// Host thread (instantiation).
void Cleanup(LV2_Handle inHandle) {
    delete Self(inHandle);
}

// Host thread; may run while run() does.
LV2_State_Status Save(LV2_Handle inHandle, LV2_State_Store_Function inStore,
                      LV2_State_Handle inStateHandle, uint32_t, const LV2_Feature* const*) {
    try {
        return Self(inHandle)->Save(inStore, inStateHandle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// Host thread, never during run().
LV2_State_Status Restore(LV2_Handle inHandle, LV2_State_Retrieve_Function inRetrieve,
                         LV2_State_Handle inStateHandle, uint32_t, const LV2_Feature* const*) {
    try {
        return Self(inHandle)->Restore(inRetrieve, inStateHandle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface kStateInterface{Save, Restore};

// Any host thread.
const void* ExtensionData(const char* inURI) {
    return std::strcmp(inURI, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kVariants[0].uri, Instantiate<0>, ConnectPort, Activate, Run, Deactivate, Cleanup,
     ExtensionData},
    {kVariants[1].uri, Instantiate<1>, ConnectPort, Activate, Run, Deactivate, Cleanup,
     ExtensionData},
};
static_assert(std::size(kDescriptors) == kVariants.size());

} // namespace

} // namespace corvane_lv2

// Host thread (discovery): the descriptor of variant inIndex, or null past the last one.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t inIndex) {
    return inIndex < std::size(corvane_lv2::kDescriptors) ? &corvane_lv2::kDescriptors[inIndex]
                                                          : nullptr;
}
