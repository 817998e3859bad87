// A buffer of float samples with guard zones before and after it, filled with a canary pattern,
// so that a write outside the samples (one past the end, or just before the start) is seen.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace corvane::validation {

class GuardedBuffer {
public:
    // Samples in each guard zone: more than a cache line and more than a vector register's
    // reach, so an off-by-one and a vector store past the end both land in it.
    static constexpr std::size_t kGuardSamples = 64;
    // A signalling NaN with a recognisable payload: no arithmetic result and no sample a unit
    // writes has this bit pattern.
    static constexpr std::uint32_t kCanary = 0x7FA5C3E1u;

    explicit GuardedBuffer(std::size_t inFrames) : mFrames(inFrames) {
        mStorage.resize(inFrames + 2 * kGuardSamples);
        for (std::size_t i = 0; i < kGuardSamples; ++i) {
            std::memcpy(&mStorage[i], &kCanary, sizeof(kCanary));
            std::memcpy(&mStorage[kGuardSamples + inFrames + i], &kCanary, sizeof(kCanary));
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer(GuardedBuffer&&) = default;
    GuardedBuffer& operator=(GuardedBuffer&&) = default;

    float* Data() noexcept { return mStorage.data() + kGuardSamples; }
    const float* Data() const noexcept { return mStorage.data() + kGuardSamples; }
    std::size_t Frames() const noexcept { return mFrames; }
    std::span<float> Samples() noexcept { return {Data(), mFrames}; }
    std::span<const float> Samples() const noexcept { return {Data(), mFrames}; }

    // Whether both guard zones still hold the canary in every sample.
    bool GuardsIntact() const noexcept {
        for (std::size_t i = 0; i < kGuardSamples; ++i) {
            if (!IsCanary(&mStorage[i]) || !IsCanary(&mStorage[kGuardSamples + mFrames + i])) {
                return false;
            }
        }
        return true;
    }

private:
    // Compared as bits, never loaded as a float: arithmetic would quieten the NaN.
    static bool IsCanary(const float* inSample) noexcept {
        std::uint32_t bits;
        std::memcpy(&bits, inSample, sizeof(bits));
        return bits == kCanary;
    }

    std::size_t mFrames;
    std::vector<float> mStorage;
};

} // namespace corvane::validation
