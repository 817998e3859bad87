// Makes the processor flush denormal results to zero and read denormal operands as zero while
// the guard lives, and puts the previous setting back when it goes. Render thread; it only
// touches the floating-point control register (no system call).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

class DenormalGuard {
public:
    DenormalGuard() noexcept : mSaved(_mm_getcsr()) {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalGuard() { _mm_setcsr(mSaved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR bit 15
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR bit 6

private:
    unsigned mSaved;
};
#else
// Other processors, and WebAssembly, which has no such mode: the setting is left as it is. The
// constructor is written out so that a guard nobody reads is not reported as unused.
class DenormalGuard {
public:
    DenormalGuard() noexcept {}
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};
#endif
