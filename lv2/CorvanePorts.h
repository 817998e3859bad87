// The plug-in's variants and their port layout, shared by the plug-in and the generator of its
// description so that both agree on every index.
//
// Control ports come first, one per parameter in the order of the parameter table (port index i
// is parameter i, its symbol the table's); the audio inputs follow, one per channel, then the
// audio outputs, then the appended ports (kAppendedPorts). A released port keeps its
// index and symbol: new ports are appended after the last.
#pragma once

#include "CorvaneParameterIdentity.h"
#include "NoteFollower.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane_lv2 {

// One control port per row of the parameter table; the plug-in and the generator both refuse a
// unit whose parameter list differs from the table, so a new parameter cannot go unnoticed.
inline constexpr std::uint32_t kControlPortCount = kParameterIdentities.size();

// The most channels a variant has.
inline constexpr std::uint32_t kMaxChannels = 2;

struct Variant {
    const char* uri;        // the plug-in's identity; never changes for a released variant
    const char* name;       // what hosts list
    std::uint32_t channels; // audio inputs, and as many outputs
    const char* const* inputNames;
    const char* const* outputNames;
    const char* const* inputSymbols;
    const char* const* outputSymbols;
    const char* groupType;                  // the port-group class of the inputs and the outputs
    const char* const* channelDesignations; // each channel's place in its group
};

// The port-groups vocabulary (http://lv2plug.in/ns/ext/port-groups#), as Turtle names.
inline constexpr const char* kStereoDesignations[] = {"pg:left", "pg:right"};
inline constexpr const char* kMonoDesignations[] = {"pg:center"};

inline constexpr const char* kStereoInputNames[] = {"Left in", "Right in"};
inline constexpr const char* kStereoOutputNames[] = {"Left out", "Right out"};
inline constexpr const char* kStereoInputSymbols[] = {"in_left", "in_right"};
inline constexpr const char* kStereoOutputSymbols[] = {"out_left", "out_right"};
inline constexpr const char* kMonoInputNames[] = {"In"};
inline constexpr const char* kMonoOutputNames[] = {"Out"};
inline constexpr const char* kMonoInputSymbols[] = {"in"};
inline constexpr const char* kMonoOutputSymbols[] = {"out"};

// URNs: the project has no web address to hang http URIs on.
inline constexpr char kProjectURI[] = "urn:corvane:lv2";

inline constexpr std::array<Variant, 2> kVariants{{
    {"urn:corvane:lv2:stereo", "Corvane", 2, kStereoInputNames, kStereoOutputNames,
     kStereoInputSymbols, kStereoOutputSymbols, "pg:StereoGroup", kStereoDesignations},
    {"urn:corvane:lv2:mono", "Corvane (mono)", 1, kMonoInputNames, kMonoOutputNames,
     kMonoInputSymbols, kMonoOutputSymbols, "pg:MonoGroup", kMonoDesignations},
}};

// The ports after the audio outputs, in index order; a new one goes at the end.
enum class AddedPort : std::uint32_t {
    Enabled,        // the bypass switch hosts show
    MidiInput,      // MIDI events that move the fundamental
    FollowMidi,     // toggle: whether they do
    PitchBendRange, // semitones of a full pitch bend
    RingThrough,    // toggle: the unit's retune mode, ring through or clear
};

// A port of the plug-in's own, not a parameter of the unit: a control port, or the atom input
// of MIDI events (which has no range).
struct AppendedPort {
    AddedPort port;
    bool midiEvents; // an atom sequence of MIDI events rather than a control port
    const char* symbol;
    const char* name;
    const char* comment; // the tooltip: what it does, and its values
    float minimum;
    float maximum;
    float defaultValue;
    const char* designation; // a Turtle name, or null
    const char* unit;        // a Turtle name, or null
    bool toggled;            // on (above 0) or off (0)
};

inline constexpr std::array<AppendedPort, 5> kAppendedPorts{{
    // Off sets the unit's bypass, which passes the input through unchanged.
    {AddedPort::Enabled, false, "enabled", "Enabled",
     "Switches the effect on; off passes the input through unchanged (on or off).", 0.0f, 1.0f,
     1.0f, "lv2:enabled", nullptr, true},
    // The plug-in's main control input; it may be left unconnected (hosts without MIDI).
    {AddedPort::MidiInput, true, "midi_in", "MIDI in",
     "MIDI notes and pitch bend that play the fundamental while Follow MIDI is on.", 0.0f, 0.0f,
     0.0f, "lv2:control", nullptr, false},
    // Off by default, so sessions saved before it existed sound the same.
    {AddedPort::FollowMidi, false, "follow_midi", "Follow MIDI",
     "Lets MIDI notes set the fundamental; after the first note the Fundamental frequency control "
     "no longer applies (on or off).",
     0.0f, 1.0f, 0.0f, nullptr, nullptr, true},
    {AddedPort::PitchBendRange, false, "pitch_bend_range", "Pitch bend range",
     "How far a full pitch bend moves the note, in semitones either way (0 to 24).", 0.0f,
     corvane::midi::kMaxBendRange, corvane::midi::kDefaultBendRange, nullptr, "units:semitone12TET",
     false},
    // Off by default: the bank clears on every change, as sessions saved before it existed
    // expect. Not part of the unit's saved state; the port's own value is what a host saves.
    {AddedPort::RingThrough, false, "ring_through", "Ring through retunes",
     "Keeps the filters ringing through changes of fundamental, scale, bandwidth, number of "
     "filters or filter type, and glides alike at every buffer size (best with Follow MIDI); "
     "off clears the bank at every change (on or off).",
     0.0f, 1.0f, 0.0f, nullptr, nullptr, true},
}};

constexpr const AppendedPort& Appended(AddedPort inPort) noexcept {
    return kAppendedPorts[static_cast<std::size_t>(inPort)];
}
constexpr bool AppendedPortsInOrder() noexcept {
    for (std::size_t i = 0; i < kAppendedPorts.size(); ++i) {
        if (static_cast<std::size_t>(kAppendedPorts[i].port) != i) return false;
    }
    return true;
}
static_assert(AppendedPortsInOrder(), "kAppendedPorts lists the ports in AddedPort's order");

constexpr std::uint32_t AudioInputPort(std::uint32_t inChannel) noexcept {
    return kControlPortCount + inChannel;
}
constexpr std::uint32_t AudioOutputPort(const Variant& inVariant,
                                        std::uint32_t inChannel) noexcept {
    return kControlPortCount + inVariant.channels + inChannel;
}
constexpr std::uint32_t AddedPortIndex(const Variant& inVariant, AddedPort inPort) noexcept {
    return kControlPortCount + 2 * inVariant.channels + static_cast<std::uint32_t>(inPort);
}
constexpr std::uint32_t PortCount(const Variant& inVariant) noexcept {
    return kControlPortCount + 2 * inVariant.channels + std::uint32_t(kAppendedPorts.size());
}

} // namespace corvane_lv2
