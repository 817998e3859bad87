// The base of every component: its instance handle, the open and close members of the plug-in
// record, and the process-wide lock that serialises construction.
#pragma once

#include "interface/AudioComponent.h"
#include "interface/AudioUnitParameters.h"

#include <mutex>

class ComponentBase {
public:
    // Which entry is creating an instance: the older component entry or the plug-in record.
    enum EInstanceType { kComponentMgrInstance = 0, kAudioComponentInstance = 1 };

    // Host thread, under the open lock. Remembers the handle and which entry is opening.
    explicit ComponentBase(AudioComponentInstance inInstance) noexcept;
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Host thread, under the open lock, right after construction.
    virtual void PostConstructor() {}
    // Host thread, right before destruction.
    virtual void PreDestructor() {}
    // The component's version: major in the high 16 bits, minor in bits 8-15, revision 0-7.
    virtual UInt32 Version() { return 0x00010000; }

    AudioComponentInstance GetComponentInstance() const noexcept { return mComponentInstance; }
    EInstanceType InstanceType() const noexcept { return mInstanceType; }
    // The description the host opened this instance under; zeros when the host gave none.
    AudioComponentDescription GetComponentDescription() const noexcept;

    // The plug-in record's Open: builds the object in the record's instance storage under the
    // open lock, then runs PostConstructor. On failure the record is freed and the mapped
    // status returned. Host thread.
    static OSStatus AP_Open(void* self, AudioComponentInstance inInstance);
    // The plug-in record's Close: PreDestructor, destruction in place, then the record is freed.
    // Host thread.
    static OSStatus AP_Close(void* self);
    // The object living in a plug-in record's instance storage.
    static ComponentBase* FromPlugInRecord(void* self) noexcept;

    // Which entry is creating an instance right now; meaningful only under the open lock.
    static EInstanceType sNewInstanceType;

private:
    AudioComponentInstance mComponentInstance;
    EInstanceType mInstanceType;
};

// Holds the process-wide open lock, a recursive mutex made once on first use, for its lifetime,
// and puts the new-instance-type marker back as it found it when it lets go. A thread holding it
// may open further instances.
class ComponentInitLocker {
public:
    ComponentInitLocker();
    ~ComponentInitLocker();
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;

    static std::recursive_mutex& OpenLock() noexcept;

private:
    ComponentBase::EInstanceType mPreviousInstanceType;
};

// The block a factory returns: the plug-in interface the host calls, the construct and destruct
// members that Open and Close use, two reserved slots, then the instance storage.
struct AudioComponentPlugInInstance {
    AudioComponentPlugInInterface mPlugInInterface;
    // Builds the object in memory and returns its ComponentBase address, which is memory itself.
    void* (*mConstruct)(void* memory, AudioComponentInstance inInstance);
    // Runs the object's destructor in memory without freeing it.
    void (*mDestruct)(void* memory);
    void* mReserved[2];

    // The storage starts right after these members, aligned for any object.
    void* InstanceStorage() noexcept { return this + 1; }
};
static_assert(sizeof(AudioComponentPlugInInstance) == 8 * sizeof(void*));
