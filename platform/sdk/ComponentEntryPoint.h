// The older component entry for a unit class Impl: opens an instance on the heap and hands every
// other selector to AUBase::ComponentEntryDispatch.
#pragma once

#include "interface/Components.h"
#include "sdk/AUBase.h"
#include "sdk/ExceptionMapping.h"

#include <memory>

template <class Impl> class ComponentEntryPoint {
public:
    // Host thread. inThis is the object kept in the instance's storage (null before open).
    static OSStatus Dispatch(ComponentParameters* inParameters, Impl* inThis) noexcept {
        if (!inParameters) return kAudio_ParamError;
        if (inParameters->what != kComponentOpenSelect) {
            try {
                return AUBase::ComponentEntryDispatch(inParameters, inThis);
            } catch (...) {
                return StatusFromCurrentException();
            }
        }
        try {
            ComponentInitLocker lock;
            ComponentBase::sNewInstanceType = ComponentBase::kComponentMgrInstance;
            auto* instance = reinterpret_cast<ComponentInstance>(inParameters->params[0]);
            // A component-manager handle is not the host's instance record; the instance type
            // marker tells the unit so.
            auto object =
                std::make_unique<Impl>(reinterpret_cast<AudioComponentInstance>(instance));
            object->PostConstructor();
            SetComponentInstanceStorage(instance, object.release());
            return noErr;
        } catch (...) {
            return StatusFromCurrentException();
        }
    }
};
