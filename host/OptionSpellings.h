// The command-line spelling of each parameter's option: the one place that knows them.
// Everything else about a parameter (name, unit, range, default, menu) comes from the unit.
#pragma once

#include "interface/AudioUnitParameters.h"

#include <string>

// The option name, without the leading dashes, for the parameter with this ID and display name:
// the spelling we chose for the effect's eight parameters, or one made from the display name
// (lower case, words joined by dashes) for any other.
std::string OptionSpelling(AudioUnitParameterID id, const std::string& displayName);
