// The registration under which hosts find the effect: its component description and the name
// of the factory its module exports. A host on the plug-in's home platform reads these from the
// bundle's registration; the unit reports the description back in its saved state, so presets
// carry these codes.
#pragma once

#include "interface/AudioComponent.h"

inline constexpr AudioComponentDescription kEffectDescription{
    kAudioUnitType_Effect, FourCharCode("Cvne"), FourCharCode("Crvn"), 0, 0};

inline constexpr const char* kEffectFactoryName = "CorvaneFactory";
