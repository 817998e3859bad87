/*
 * Builds the excitation in a zeroed interleaved buffer: clicks are assigned first, then noise
 * bursts under a decaying envelope are added. What neither touches stays silent.
 */
#include "DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kLength = 5.0;       // seconds
constexpr double kClickEvery = 0.5;   // seconds
constexpr double kLastClick = 3.5;    // seconds
constexpr double kRightDelay = 0.010; // seconds, the right channel's click after the left's
constexpr float kClickLevel = 0.8f;
constexpr double kBurstStarts[] = {0.25, 1.25, 2.25, 3.0}; // seconds
constexpr double kBurstLength = 0.08;                      // seconds
constexpr double kBurstDecay = 0.02; // seconds, time constant of the burst's envelope
constexpr float kBurstLevel = 0.4f;

// A small deterministic generator (xorshift32), so that every run makes the same noise.
class Noise {
public:
    // The seed must not be zero: xorshift maps zero to itself, and Next would then give -1 for
    // ever.
    explicit Noise(std::uint32_t seed) : mState(seed) {}
    // Uniform in [-1, 1).
    float Next() {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return float(double(mState) / 2147483648.0 - 1.0);
    }

private:
    std::uint32_t mState;
};

} // namespace

std::vector<float> MakeDemoExcitation() {
    const auto frames = std::size_t(kLength * kDemoSampleRate);
    std::vector<float> samples(frames * kDemoChannels, 0.0f);
    const auto at = [&](std::size_t frame, int channel) -> float& {
        return samples[frame * kDemoChannels + std::size_t(channel)];
    };

    // 0.5 is exact in binary, so time reaches 3.5 exactly and the last click is included: eight in
    // all.
    for (double time = 0.0; time <= kLastClick; time += kClickEvery) {
        at(std::size_t(time * kDemoSampleRate), 0) = kClickLevel;
        at(std::size_t((time + kRightDelay) * kDemoSampleRate), 1) = kClickLevel;
    }

    Noise noise(0x2545F491u);
    for (const double start : kBurstStarts) {
        const auto first = std::size_t(start * kDemoSampleRate);
        // 3528 frames. Nothing checks bounds here, so each burst must end inside the buffer: the
        // last covers frames 132300 to 135827 of 220500.
        const auto length = std::size_t(kBurstLength * kDemoSampleRate);
        for (std::size_t i = 0; i < length; ++i) {
            // Falls to 1/e after 882 frames and to about 0.018 by the burst's end.
            const auto envelope = float(std::exp(-double(i) / (kBurstDecay * kDemoSampleRate)));
            // Each channel draws its own number, so the noise differs between left and right.
            for (int channel = 0; channel < kDemoChannels; ++channel)
                at(first + i, channel) += kBurstLevel * envelope * noise.Next();
        }
    }
    return samples;
}
