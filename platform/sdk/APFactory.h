// Makes the plug-in record for a component class Impl whose operations LookupT answers: the
// factory a module exports calls Factory.
#pragma once

#include "sdk/ComponentBase.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

template <class LookupT, class Impl> class APFactory {
    static_assert(std::is_base_of_v<ComponentBase, Impl>);
    static_assert(alignof(Impl) <= alignof(std::max_align_t) &&
                      sizeof(AudioComponentPlugInInstance) % alignof(Impl) == 0,
                  "the instance storage right after the record must be aligned for Impl");

public:
    // Builds an Impl in memory (the record's instance storage) and returns its address. Host
    // thread, under the open lock.
    static void* Construct(void* memory, AudioComponentInstance inInstance) {
        ComponentBase* object = ::new (memory) Impl(inInstance);
        return object;
    }

    // Runs the Impl's destructor in memory; the memory is not freed.
    static void Destruct(void* memory) {
        static_cast<Impl*>(static_cast<ComponentBase*>(memory))->~Impl();
    }

    // A new record from the C allocator with room for one Impl, filled in member order; null
    // when no memory was obtained. No Impl exists yet. Any thread.
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*) {
        void* memory = std::malloc(sizeof(AudioComponentPlugInInstance) + sizeof(Impl));
        if (!memory) return nullptr;
        auto* block = ::new (memory) AudioComponentPlugInInstance{
            {&ComponentBase::AP_Open, &ComponentBase::AP_Close, &LookupT::Lookup, nullptr},
            &Construct,
            &Destruct,
            {nullptr, nullptr}};
        return &block->mPlugInInterface;
    }
};
