/*
 * Opens and closes component instances that live inside the block a factory returned. AP_Open
 * takes the process-wide lock, marks which entry is creating, constructs the object in the block's
 * storage and runs PostConstructor; AP_Close takes the object down again and frees the block. The
 * ComponentBase constructor copies the shared marker, so the marker has to be set under the lock
 * before construction starts.
 */
#include "sdk/ComponentBase.h"

#include "sdk/ExceptionMapping.h"

#include <cstdlib>

ComponentBase::EInstanceType ComponentBase::sNewInstanceType = ComponentBase::kComponentMgrInstance;

ComponentBase::ComponentBase(AudioComponentInstance inInstance) noexcept
    : mComponentInstance(inInstance), mInstanceType(sNewInstanceType) {}

AudioComponentDescription ComponentBase::GetComponentDescription() const noexcept {
    // A component-manager instance handle is not the host's instance record; it has no
    // description to read.
    if (mInstanceType != kAudioComponentInstance || !mComponentInstance) return {};
    return mComponentInstance->description;
}

ComponentBase* ComponentBase::FromPlugInRecord(void* self) noexcept {
    auto* block = static_cast<AudioComponentPlugInInstance*>(self);
    // Relies on the ComponentBase address being the storage address itself, since a cast from
    // void* adjusts nothing.
    return static_cast<ComponentBase*>(block->InstanceStorage());
}

OSStatus ComponentBase::AP_Open(void* self, AudioComponentInstance inInstance) {
    if (!self) return kAudio_ParamError;
    auto* block = static_cast<AudioComponentPlugInInstance*>(self);
    void* storage = block->InstanceStorage();
    // Tells the handler whether there is an object to destroy: a throw from the constructor leaves
    // none, a throw from PostConstructor leaves a finished one.
    bool constructed = false;
    try {
        ComponentInitLocker lock;
        sNewInstanceType = kAudioComponentInstance;
        auto* object = static_cast<ComponentBase*>(block->mConstruct(storage, inInstance));
        constructed = true;
        object->PostConstructor();
    } catch (...) {
        const OSStatus status = StatusFromCurrentException();
        if (constructed) block->mDestruct(storage);
        std::free(block);
        return status;
    }
    return noErr;
}

OSStatus ComponentBase::AP_Close(void* self) {
    if (!self) return kAudio_ParamError;
    auto* block = static_cast<AudioComponentPlugInInstance*>(self);
    OSStatus status = noErr;
    try {
        FromPlugInRecord(self)->PreDestructor();
    } catch (...) {
        // The failure is kept as the result, but destruction and freeing still go ahead.
        status = StatusFromCurrentException();
    }
    block->mDestruct(block->InstanceStorage());
    std::free(block);
    return status;
}

std::recursive_mutex& ComponentInitLocker::OpenLock() noexcept {
    // Made exactly once, on first use, by the language's thread-safe static initialisation.
    static std::recursive_mutex lock;
    return lock;
}

ComponentInitLocker::ComponentInitLocker() {
    OpenLock().lock();
    mPreviousInstanceType = ComponentBase::sNewInstanceType;
}

ComponentInitLocker::~ComponentInitLocker() {
    // Restored before unlocking, so that a nested open hands the outer one its marker back and no
    // other thread sees the inner value.
    ComponentBase::sNewInstanceType = mPreviousInstanceType;
    OpenLock().unlock();
}
