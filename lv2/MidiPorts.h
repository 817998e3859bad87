// The ports through which MIDI notes play the fundamental: an atom input of MIDI events and two
// control ports, described here once for the plug-in and the generator of its description.
#pragma once

#include "CorvanePorts.h"
#include "NoteFollower.h"

namespace corvane_lv2 {

inline constexpr char kMidiInputSymbol[] = "midi_in";
inline constexpr char kMidiInputName[] = "MIDI in";

// A control port of the plug-in's own, not a parameter of the unit.
struct MidiControlPort {
    AddedPort port;
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    bool toggled;   // an on/off switch: 0 is off, anything above 0 is on
    bool semitones; // measured in equal-tempered semitones
};

// Off by default, so sessions saved before it existed sound the same.
inline constexpr MidiControlPort kFollowMidiPort{
    AddedPort::FollowMidi, "follow_midi", "Follow MIDI", 0.0f, 1.0f, 0.0f, true, false};
inline constexpr MidiControlPort kPitchBendRangePort{AddedPort::PitchBendRange,
                                                     "pitch_bend_range",
                                                     "Pitch bend range",
                                                     0.0f,
                                                     corvane::midi::kMaxBendRange,
                                                     corvane::midi::kDefaultBendRange,
                                                     false,
                                                     true};
inline constexpr MidiControlPort kMidiControlPorts[] = {kFollowMidiPort, kPitchBendRangePort};

} // namespace corvane_lv2
