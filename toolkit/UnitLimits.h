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
