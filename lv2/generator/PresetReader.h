// LV2 preset descriptions from the command-line host's preset files.
#pragma once

#include "generator/PresetWriter.h"
#include "host/AudioUnitHost.h"

#include <string>
#include <vector>

namespace corvane_lv2 {

// Restores each preset file into a new instance of the unit made by inFactory and describes it
// as an LV2 preset: the unit's parameter values as port values, and the state the plug-in saves.
// Throws std::runtime_error (naming the file) when a file cannot be read, the unit refuses it or
// it has no name.
std::vector<PresetDescription> ReadPresets(AudioComponentFactoryFunction inFactory,
                                           const std::vector<std::string>& inPresetPaths);

} // namespace corvane_lv2
