// Standard MIDI Files (formats 0 and 1) read from their bytes: the channel messages of every
// track, merged in time order, each at its time in seconds by the file's tempo map (or by its
// SMPTE division). One pass over the bytes, then a sort of the messages: no file takes longer than
// its size allows, and what a file holds beyond the bounds below is refused with the reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// The bounds of what is read. Real files are far inside all of them.
inline constexpr std::size_t kMostMidiFileBytes = std::size_t(16) << 20;
inline constexpr std::uint32_t kMostMidiTracks = 4096;
inline constexpr std::size_t kMostMidiEvents = 1'000'000; // meta and system exclusive included
// The latest tick of any event (the sum of a track's delta times, kept in 64 bits).
inline constexpr std::int64_t kMostMidiTicks = 2'147'483'647;
// The latest time of any event, in seconds (a day).
inline constexpr double kLongestMidiSeconds = 86400.0;

// Why a file is refused, in words for the user.
class MidiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TimedMidiMessage {
    double seconds = 0.0;
    std::array<std::uint8_t, 3> bytes{}; // status first
    std::uint8_t size = 0;               // 2 or 3
};

// The file's channel messages in time order (at one tick: by track, then as written). Meta events
// (tempo and time signature aside) and system exclusive events are read over. Throws
// MidiFileError.
std::vector<TimedMidiMessage> ReadMidiMessages(std::span<const std::uint8_t> file);
