// The plug-in's variants and their port layout, shared by the plug-in and the generator of its
// description so that both agree on every index.
//
// Control ports come first, one per parameter in the order of the parameter table (port index i
// is parameter i, its symbol the table's); the audio inputs follow, one per channel, then the
// audio outputs, then the appended control ports (kAppendedControls). A released port keeps its
// index and symbol: new ports are appended after the last.
#pragma once

#include "CorvaneParameterIdentity.h"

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

// A control port of the plug-in's own, not a parameter of the unit.
struct AppendedControl {
    const char* symbol;
    const char* name;
    const char* comment; // the tooltip: what it does, and its values
    float minimum;
    float maximum;
    float defaultValue;
    const char* designation; // a Turtle name, or null
    bool toggled;            // on (above 0) or off (0)
};

// The switch hosts show as the plug-in's bypass: off sets the unit's bypass, which passes the
// input through unchanged.
inline constexpr AppendedControl kEnabledControl{
    "enabled",
    "Enabled",
    "Switches the effect on; off passes the input through unchanged (on or off).",
    0.0f,
    1.0f,
    1.0f,
    "lv2:enabled",
    true};

inline constexpr std::array<AppendedControl, 1> kAppendedControls{{kEnabledControl}};
inline constexpr std::size_t kEnabledControlIndex = 0; // in kAppendedControls

constexpr std::uint32_t AudioInputPort(std::uint32_t inChannel) noexcept {
    return kControlPortCount + inChannel;
}
constexpr std::uint32_t AudioOutputPort(const Variant& inVariant,
                                        std::uint32_t inChannel) noexcept {
    return kControlPortCount + inVariant.channels + inChannel;
}
constexpr std::uint32_t AppendedControlPort(const Variant& inVariant,
                                            std::size_t inAppended) noexcept {
    return kControlPortCount + 2 * inVariant.channels + std::uint32_t(inAppended);
}
constexpr std::uint32_t PortCount(const Variant& inVariant) noexcept {
    return AppendedControlPort(inVariant, kAppendedControls.size());
}

} // namespace corvane_lv2
