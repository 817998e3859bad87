// An allocator for tests: counts the blocks it hands out and takes back, and can be told to run
// out of memory after a number of allocations.
#pragma once

#include "cf/CFBase.h"

#include <cstdlib>

class CountingAllocator {
public:
    CountingAllocator() = default;
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    CFAllocatorRef Get() const noexcept { return &mContext; }

    // Blocks handed out and not yet taken back.
    CFIndex LiveBlocks() const noexcept { return mLiveBlocks; }
    CFIndex Allocations() const noexcept { return mAllocations; }

    // From now on, the allocations after the next count of them fail; -1 lets all succeed.
    void FailAfter(CFIndex count) noexcept { mAllowedAllocations = count; }

private:
    static void* Allocate(CFIndex size, void* info) {
        auto& self = *static_cast<CountingAllocator*>(info);
        if (self.mAllowedAllocations == 0) return nullptr;
        if (self.mAllowedAllocations > 0) --self.mAllowedAllocations;
        ++self.mAllocations;
        ++self.mLiveBlocks;
        return std::malloc(static_cast<std::size_t>(size));
    }

    static void Deallocate(void* memory, void* info) {
        auto& self = *static_cast<CountingAllocator*>(info);
        --self.mLiveBlocks;
        std::free(memory);
    }

    CFIndex mLiveBlocks = 0;
    CFIndex mAllocations = 0;
    CFIndex mAllowedAllocations = -1;
    CFAllocatorContext mContext{this, &CountingAllocator::Allocate, &CountingAllocator::Deallocate};
};
