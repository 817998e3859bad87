// run() on the audio thread neither allocates nor takes a lock. This program replaces the C
// allocator and pthread_mutex_lock with counting versions that forward to the C library; the
// count covers only the calling thread, and only while a run is under way.
#include "Renderings.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

thread_local bool tCounting = false;
thread_local int tAllocatorCalls = 0;
thread_local int tLocks = 0;

void Note() noexcept {
    if (tCounting) ++tAllocatorCalls;
}

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock RealMutexLock() {
    static const MutexLock real =
        reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
// Resolved before main, so that no lookup happens inside a counted run.
const MutexLock kResolvedAtStart = RealMutexLock();

} // namespace

extern "C" {
void* malloc(std::size_t inSize) {
    Note();
    return __libc_malloc(inSize);
}
void* calloc(std::size_t inCount, std::size_t inSize) {
    Note();
    return __libc_calloc(inCount, inSize);
}
void* realloc(void* inMemory, std::size_t inSize) {
    Note();
    return __libc_realloc(inMemory, inSize);
}
void* aligned_alloc(std::size_t inAlignment, std::size_t inSize) {
    Note();
    return __libc_memalign(inAlignment, inSize);
}
int posix_memalign(void** outMemory, std::size_t inAlignment, std::size_t inSize) {
    Note();
    *outMemory = __libc_memalign(inAlignment, inSize);
    return *outMemory ? 0 : 12; // ENOMEM
}
void free(void* inMemory) {
    Note();
    __libc_free(inMemory);
}
int pthread_mutex_lock(pthread_mutex_t* inMutex) {
    if (tCounting) ++tLocks;
    return RealMutexLock()(inMutex);
}
}

namespace corvane_lv2_test {
namespace {

TEST(Realtime, RunNeitherAllocatesNorLocksWhileParametersAndBypassChangeAndRunsAreSplit) {
    ASSERT_NE(kResolvedAtStart, nullptr);
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 4096);
    ASSERT_NE(rig.Instance(), nullptr);
    rig.Input(0) = TestSignal(4096, 0);
    rig.Input(1) = TestSignal(4096, 1);
    rig.ConnectAll();
    rig.Activate();
    // Every change of a setting that reshapes the bank makes the unit recompute its filters
    // inside the next run; 4096 frames are cut into four slices. Switching the enabled port
    // sets the unit's bypass from the run, and switching it on again resets the unit.
    const std::map<std::string, float> changes[] = {
        {},
        kSettings,
        {{"Filter type", 0.0f}, {"Number of filters", 120.0f}},
        {{"Enabled", 0.0f}},
        {{"Scale", 12.0f}, {"Fundamental frequency", 40.0f}, {"Enabled", 1.0f}},
        {{"Filter type", 5.0f}}};
    for (const auto& change : changes) {
        ApplySettings(rig, change);
        tCounting = true;
        lilv_instance_run(rig.Instance(), 4096);
        tCounting = false;
        EXPECT_EQ(tAllocatorCalls, 0);
        EXPECT_EQ(tLocks, 0);
    }
    // The counters count: the same thread allocating outside a run is seen.
    tCounting = true;
    void* volatile probe = malloc(16);
    tCounting = false;
    free(probe);
    EXPECT_EQ(tAllocatorCalls, 1);
}

} // namespace
} // namespace corvane_lv2_test
