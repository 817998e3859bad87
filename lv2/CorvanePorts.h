// The plug-in's variants and their port layout, shared by the plug-in and the generator of its
// description so that both agree on every index.
//
// Control ports come first, one per parameter in the order of the parameter table (port index i
// is parameter i, its symbol the table's); the audio inputs follow, one per channel, then the
// audio outputs.
#pragma once

#include "CorvaneParameterIdentity.h"

#include <array>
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
constexpr std::uint32_t PortCount(const Variant& inVariant) noexcept {
    return kControlPortCount + 2 * inVariant.channels;
}

} // namespace corvane_lv2
