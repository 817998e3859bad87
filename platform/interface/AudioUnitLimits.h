// What every unit built on this platform accepts beyond its published properties. Units refuse
// more; hosts keep within these instead of meeting a refusal halfway through a render.
#pragma once

#include "interface/AudioUnitParameters.h"

// Channels of one stream format (more: kAudioUnitErr_FormatNotSupported).
inline constexpr UInt32 kAudioUnitMaxChannels = 64;
// Parameter events scheduled for one render call, counted from the last render on (more:
// kAudio_MemFullError, and none of the refused call's events is taken).
inline constexpr UInt32 kAudioUnitMaxScheduledEvents = 256;
