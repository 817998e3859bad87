// The names of the status codes that a unit returns, for error messages.
#pragma once

#include "interface/AudioUnitErrors.h"

#include <string>

// "kAudioUnitErr_InvalidPropertyValue (-10851)"; a code without a name is given as its number.
std::string StatusName(OSStatus status);

// The bare name, "kAudioUnitErr_InvalidPropertyValue"; "status -12" for a code without a name.
std::string StatusCodeName(OSStatus status);
