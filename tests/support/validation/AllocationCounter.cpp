// The replacements behind AllocationCount. They forward to the C library's own entry points
// (__libc_malloc and friends), so nothing here allocates or locks by itself, and they keep their
// counts in the calling thread's storage, so other threads are neither counted nor slowed.
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
// Calling these directly keeps the replacements from recursing, since a call to malloc here would
// land in the malloc defined below.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

// The program is built with hidden symbols; these must reach modules loaded at run time.
#define CORVANE_EXPORTED __attribute__((visibility("default")))

namespace {

// The state of one thread's count. The other fields keep their values once armed is false again.
// next numbers the allocations from 0, so a failAt of -1 matches none of them.
struct ThreadCount {
    bool armed = false;
    std::int64_t failAt = -1;
    std::int64_t next = 0;
    corvane::validation::AllocationCounts counts;
};

// Constant initialisation matters because malloc can run before any dynamic initialiser has, and
// the state must then already read as not armed.
constinit thread_local ThreadCount tCount;

// Counts one call that may allocate; true when it is the one that must fail.
bool MustFail() noexcept {
    if (!tCount.armed) return false;
    ++tCount.counts.allocations;
    // The call is counted before it is judged, so a failed one is in the total too. With failAt 2
    // the calls numbered 0 and 1 pass and the third fails; next has then moved on, so one count
    // injects one failure at most.
    if (tCount.next++ != tCount.failAt) return false;
    tCount.counts.failed = true;
    return true;
}

void Obtained(const void* inBlock) noexcept {
    if (tCount.armed && inBlock) ++tCount.counts.live;
}

void Released(const void* inBlock) noexcept {
    if (tCount.armed && inBlock) {
        // Freeing a block obtained before the count began takes live below zero: one such release
        // alone gives -1, so live has to be signed.
        ++tCount.counts.releases;
        --tCount.counts.live;
    }
}

void* Allocate(std::size_t inSize) noexcept {
    if (MustFail()) return nullptr;
    void* block = __libc_malloc(inSize);
    Obtained(block);
    return block;
}

void* AllocateAligned(std::size_t inAlignment, std::size_t inSize) noexcept {
    if (MustFail()) return nullptr;
    void* block = __libc_memalign(inAlignment, inSize);
    Obtained(block);
    return block;
}

void Release(void* inBlock) noexcept {
    Released(inBlock);
    __libc_free(inBlock);
}

using MutexLock = int (*)(pthread_mutex_t*);

MutexLock RealMutexLock() noexcept {
    // RTLD_NEXT searches the objects after this one, so it finds the C library's function and not
    // the replacement below, which would otherwise call itself. The static keeps the result for
    // later locks.
    static const auto real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

// Looked up before main, so that no lookup happens inside a count.
[[maybe_unused]] const MutexLock kResolvedAtStart = RealMutexLock();

} // namespace

extern "C" {

CORVANE_EXPORTED void* malloc(std::size_t inSize) {
    return Allocate(inSize);
}

CORVANE_EXPORTED void* calloc(std::size_t inCount, std::size_t inSize) {
    if (MustFail()) return nullptr;
    void* block = __libc_calloc(inCount, inSize);
    Obtained(block);
    return block;
}

CORVANE_EXPORTED void* realloc(void* inBlock, std::size_t inSize) {
    if (MustFail()) return nullptr;
    void* block = __libc_realloc(inBlock, inSize);
    // A null inBlock makes this a plain allocation, and size 0 makes glibc free the block. Any
    // other resize swaps one block for one, or on failure keeps the old one, so live stays as it
    // was.
    if (!inBlock) {
        Obtained(block);
    } else if (inSize == 0) {
        Released(inBlock);
    }
    return block;
}

CORVANE_EXPORTED void free(void* inBlock) {
    Release(inBlock);
}

CORVANE_EXPORTED int posix_memalign(void** outBlock, std::size_t inAlignment, std::size_t inSize) {
    // A power of two shares no bit with the number below it: 32 & 31 is 0, but 24 & 23 is 16 and
    // is refused. This returns before MustFail, so a refused call is not counted.
    if (inAlignment < sizeof(void*) || (inAlignment & (inAlignment - 1)) != 0) return EINVAL;
    void* block = AllocateAligned(inAlignment, inSize);
    if (!block) return ENOMEM;
    *outBlock = block;
    return 0;
}

CORVANE_EXPORTED void* aligned_alloc(std::size_t inAlignment, std::size_t inSize) {
    return AllocateAligned(inAlignment, inSize);
}

CORVANE_EXPORTED void* memalign(std::size_t inAlignment, std::size_t inSize) {
    return AllocateAligned(inAlignment, inSize);
}

CORVANE_EXPORTED int pthread_mutex_lock(pthread_mutex_t* inMutex) {
    if (tCount.armed) ++tCount.counts.locks;
    return RealMutexLock()(inMutex);
}

} // extern "C"

CORVANE_EXPORTED void* operator new(std::size_t inSize) {
    void* block = Allocate(inSize);
    // An injected failure arrives here as null and leaves as an exception, with no new-handler
    // tried first.
    if (!block) throw std::bad_alloc();
    return block;
}
CORVANE_EXPORTED void* operator new[](std::size_t inSize) {
    return operator new(inSize);
}
CORVANE_EXPORTED void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept {
    return Allocate(inSize);
}
CORVANE_EXPORTED void* operator new[](std::size_t inSize, const std::nothrow_t&) noexcept {
    return Allocate(inSize);
}
CORVANE_EXPORTED void* operator new(std::size_t inSize, std::align_val_t inAlignment) {
    void* block = AllocateAligned(std::size_t(inAlignment), inSize);
    if (!block) throw std::bad_alloc();
    return block;
}
CORVANE_EXPORTED void* operator new[](std::size_t inSize, std::align_val_t inAlignment) {
    return operator new(inSize, inAlignment);
}
CORVANE_EXPORTED void* operator new(std::size_t inSize, std::align_val_t inAlignment,
                                    const std::nothrow_t&) noexcept {
    return AllocateAligned(std::size_t(inAlignment), inSize);
}
CORVANE_EXPORTED void* operator new[](std::size_t inSize, std::align_val_t inAlignment,
                                      const std::nothrow_t&) noexcept {
    return AllocateAligned(std::size_t(inAlignment), inSize);
}

// The forms of delete all end in Release, whatever size or alignment they are given, because the
// forms of new above take their blocks from the same C library heap.
CORVANE_EXPORTED void operator delete(void* inBlock) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete[](void* inBlock) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete(void* inBlock, std::size_t) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete[](void* inBlock, std::size_t) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete(void* inBlock, const std::nothrow_t&) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete[](void* inBlock, const std::nothrow_t&) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete(void* inBlock, std::align_val_t) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete[](void* inBlock, std::align_val_t) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete(void* inBlock, std::size_t, std::align_val_t) noexcept {
    Release(inBlock);
}
CORVANE_EXPORTED void operator delete[](void* inBlock, std::size_t, std::align_val_t) noexcept {
    Release(inBlock);
}

namespace corvane::validation {

AllocationCount::AllocationCount(std::int64_t inFailAllocation) noexcept {
    // A count inside another would restart the outer one and end it early.
    EXPECT_FALSE(tCount.armed) << "an AllocationCount started while another one counts";
    // Without the C library's own lock every lock of the program would fail.
    EXPECT_NE(RealMutexLock(), nullptr) << "the C library's pthread_mutex_lock was not found";
    // Arming comes last, after the checks and the reset, so that what a failing expectation
    // allocates for its message stays out of this count.
    tCount = ThreadCount{};
    tCount.failAt = inFailAllocation;
    tCount.armed = true;
}

AllocationCount::~AllocationCount() {
    Stop();
}

// The counts belong to the calling thread and not to this object, so they must be read on the
// thread that made it, before another AllocationCount there resets them.
AllocationCounts AllocationCount::Counts() const noexcept {
    return tCount.counts;
}

void AllocationCount::Stop() noexcept {
    tCount.armed = false;
}

} // namespace corvane::validation
