// What the effect accepts beyond its published properties, from the platform's own limits, and
// the hosts' shared defaults: the host keeps within these instead of letting the unit refuse a
// render halfway.
#pragma once

#include "interface/AudioUnitLimits.h"

#include <cstdint>

// Channels of one stream format.
inline constexpr std::uint32_t kMostChannels = kAudioUnitMaxChannels;
// Parameter events scheduled for one render call.
inline constexpr std::uint32_t kMostEventsPerRenderCall = kAudioUnitMaxScheduledEvents;
// Frames per render call when the user names none.
inline constexpr std::uint32_t kDefaultBlockFrames = 512;
// The longest tail of silence after an input, in seconds: an hour rings out any bank.
inline constexpr double kLongestTail = 3600.0;

// Sample rates the hosts accept, from an option or from a file's header, in Hz: beyond any
// audio interface above, and low enough that the bank's delay lines of a tenth of a second fit
// in memory.
inline constexpr double kLowestSampleRate = 1.0;
inline constexpr double kHighestSampleRate = 1e7;

// The most memory a render may ask the bank for, in bytes: one channel at the highest rate
// (1.9 GB) fits, and so do 64 channels at 96 kHz (1.2 GB); 64 channels at 192 kHz do not.
inline constexpr std::uint64_t kMostBankBytes = std::uint64_t(2) << 30;

// The bytes the effect's kernels allocate for channels at sampleRate. Each channel's kernel
// keeps two state stores of 120 slots x a tenth of a second (at least one sample) plus one
// double, and fixed arrays of 120 frequencies, 1200 coefficients and 120 comb positions.
constexpr std::uint64_t PredictedBankBytes(double sampleRate, std::uint32_t channels) {
    constexpr std::uint64_t kSlots = 120;
    const double tenth = sampleRate / 10.0;
    const std::uint64_t lineSamples = tenth >= 1.0 ? std::uint64_t(tenth) : 1;
    const std::uint64_t stores = 2 * (kSlots * lineSamples + 1) * sizeof(double);
    const std::uint64_t fixed = (kSlots + kSlots * 10) * sizeof(double) + kSlots * 4;
    return std::uint64_t(channels) * (stores + fixed);
}
