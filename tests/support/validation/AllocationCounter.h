// Counting every allocation, release and mutex lock that a thread makes, for the real-time test.
//
// The program that links AllocationCounter.cpp replaces malloc, calloc, realloc, free,
// posix_memalign, aligned_alloc, memalign, every form of operator new and delete, and
// pthread_mutex_lock, and exports them, so that a module it loads calls them too. They forward
// to the C library; while a thread has armed its count, they count that thread's calls. The
// count can also make one allocation fail, to walk a unit's failure paths.
#pragma once

#include <cstdint>

namespace corvane::validation {

struct AllocationCounts {
    std::uint64_t allocations = 0; // every call that may allocate, successful or not
    std::uint64_t releases = 0;    // every release of a non-null block
    std::int64_t live = 0;         // blocks obtained minus blocks released while armed
    std::uint64_t locks = 0;       // pthread_mutex_lock calls
    bool failed = false;           // whether the injected failure happened
};

// Counts the calling thread's calls from construction to destruction. Not nested. With
// inFailAllocation = k >= 0, the allocation numbered k (from 0) while armed fails (null, or
// std::bad_alloc from operator new).
class AllocationCount {
public:
    explicit AllocationCount(std::int64_t inFailAllocation = -1) noexcept;
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // The counts so far, and when the count has ended, in total.
    AllocationCounts Counts() const noexcept;
    // Ends the count early; Counts() keeps the totals.
    void Stop() noexcept;
};

} // namespace corvane::validation
