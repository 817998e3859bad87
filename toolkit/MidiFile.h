// The fundamental played from a Standard MIDI File: its notes, through the same note follower
// as the LV2 plug-in, become scheduled changes of the fundamental at their frames.
#pragma once

#include "ParameterValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MidiInput {
    std::string path;                    // empty: no MIDI file
    std::optional<std::uint8_t> channel; // 0 to 15; none: every channel
};

// The changes of the fundamental (described by fundamental, as the unit publishes it) that the
// file's notes make, at frames of a render at sampleRate (each message at its time in seconds by
// the file's tempo map, rounded to the nearest frame), in time order, at most one per frame.
// Read by MidiReader.h within its bounds (a file of at most 16 MiB among them). Throws
// ToolkitError (usage) naming the file and what is wrong with it: missing, not a regular file,
// not a MIDI file, damaged or truncated, past a bound, or a tempo map that is absurd (a tempo of
// zero, events beyond a day).
std::vector<ScheduledChange> ReadMidiChanges(const MidiInput& midi,
                                             const ParameterOption& fundamental, double sampleRate);
