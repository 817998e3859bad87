// How hosts find Corvane: the component description it is registered under and the name of the
// factory its module exports. The one place for these codes. Saved states carry the subtype and
// manufacturer and a restore refuses other codes, so they never change.
#pragma once

#include "interface/AudioComponent.h"

inline constexpr AudioComponentDescription kCorvaneComponentDescription{
    kAudioUnitType_Effect, FourCharCode("Cvne"), FourCharCode("Crvn"), 0, 0};

inline constexpr const char* kCorvaneFactoryName = "CorvaneFactory";
