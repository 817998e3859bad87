// The plug-in's variants and their port layout, shared by the plug-in and the generator of its
// description so that both agree on every index.
//
// Control ports come first, one per parameter of the unit in the order of its parameter list
// (port index i is the i-th parameter); the audio inputs follow, one per channel, then the
// audio outputs, then the ports added later (AddedPort), so that no earlier index ever moves.
#pragma once

#include <array>
#include <cstdint>

namespace corvane_lv2 {

// How many parameters the unit publishes; the plug-in and the generator both refuse a unit whose
// parameter list has another length, so a new parameter cannot go unnoticed.
inline constexpr std::uint32_t kControlPortCount = 8;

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
};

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
     kStereoInputSymbols, kStereoOutputSymbols},
    {"urn:corvane:lv2:mono", "Corvane (mono)", 1, kMonoInputNames, kMonoOutputNames,
     kMonoInputSymbols, kMonoOutputSymbols},
}};

constexpr std::uint32_t AudioInputPort(std::uint32_t inChannel) noexcept {
    return kControlPortCount + inChannel;
}
constexpr std::uint32_t AudioOutputPort(const Variant& inVariant,
                                        std::uint32_t inChannel) noexcept {
    return kControlPortCount + inVariant.channels + inChannel;
}

// The ports after the audio outputs, in index order. New ports go at the end.
enum class AddedPort : std::uint32_t {
    MidiInput,      // MIDI events that move the fundamental (see MidiPorts.h)
    FollowMidi,     // toggle: whether they do
    PitchBendRange, // semitones of a full pitch bend
};
inline constexpr std::uint32_t kAddedPortCount = 3;

constexpr std::uint32_t AddedPortIndex(const Variant& inVariant, AddedPort inPort) noexcept {
    return kControlPortCount + 2 * inVariant.channels + static_cast<std::uint32_t>(inPort);
}
constexpr std::uint32_t PortCount(const Variant& inVariant) noexcept {
    return kControlPortCount + 2 * inVariant.channels + kAddedPortCount;
}

} // namespace corvane_lv2
