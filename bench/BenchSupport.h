// What the benchmarks share: the thread's processor time and the platform's denormal setting.
#pragma once

#include <xmmintrin.h>

#include <time.h>

namespace corvane::bench {

// Processor time of the calling thread, in seconds: time spent waiting for a core on a busy
// machine is not counted.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The platform renders with denormal results flushed and denormal operands read as zero; a
// benchmark that drives a kernel directly does the same while this lives.
class FlushToZero {
public:
    FlushToZero() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
    ~FlushToZero() { _mm_setcsr(mSaved); }
    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    unsigned mSaved;
};

} // namespace corvane::bench
