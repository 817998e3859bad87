// The LV2 entry: one descriptor per variant, each forwarding to a CorvaneInstance. The only
// symbol the shared object exports is lv2_descriptor (lv2/exports.map).
#include "CorvaneInstance.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <exception>
#include <new>

namespace corvane_lv2 {

namespace {

CorvaneInstance* Self(LV2_Handle inHandle) {
    return static_cast<CorvaneInstance*>(inHandle);
}

void* FeatureData(const LV2_Feature* const* inFeatures, const char* inURI) {
    for (auto feature = inFeatures; feature && *feature; ++feature) {
        if (std::strcmp((*feature)->URI, inURI) == 0) return (*feature)->data;
    }
    return nullptr;
}

// Says why an instance could not be made, naming the plug-in and its bundle: through the host's
// log when it offers one, else on standard error.
void ReportFailure(const LV2_Feature* const* inFeatures, const Variant& inVariant,
                   const char* inBundlePath, double inSampleRate, const char* inWhat) {
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, static_cast<LV2_URID_Map*>(FeatureData(inFeatures, LV2_URID__map)),
                        static_cast<LV2_Log_Log*>(FeatureData(inFeatures, LV2_LOG__log)));
    lv2_log_error(&logger, "%s (%s, bundle %s): no instance at %g Hz: %s\n", inVariant.name,
                  inVariant.uri, inBundlePath ? inBundlePath : "unknown", inSampleRate, inWhat);
}

// Host thread (instantiation). Null, with the reason logged, when the unit cannot be opened or
// refuses the rate; nothing leaks then.
template <std::size_t VariantIndex>
LV2_Handle Instantiate(const LV2_Descriptor*, double inSampleRate, const char* inBundlePath,
                       const LV2_Feature* const* inFeatures) {
    const Variant& variant = kVariants[VariantIndex];
    try {
        return new CorvaneInstance(variant, inSampleRate, inFeatures);
    } catch (const std::exception& error) {
        ReportFailure(inFeatures, variant, inBundlePath, inSampleRate, error.what());
    } catch (...) {
        ReportFailure(inFeatures, variant, inBundlePath, inSampleRate, "unknown failure");
    }
    return nullptr;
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
