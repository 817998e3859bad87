// Preset files: the unit's class-info dictionary written as an XML property list, the format
// hosts of the plug-in's home platform keep their presets in. Conversion to and from libplist's
// nodes is ours; libplist reads and writes the text.
#pragma once

#include "cf/CFOwned.h"
#include "cf/PropertyList.h"

#include <string>

// The XML property-list text of a state dictionary. Throws ToolkitError (internal) for a value
// that a property list cannot hold (a dictionary key that is not a string), and (preset file)
// for text holding a control character (see ControlCharacters.h).
std::string PresetText(CFDictionaryRef state);

// The state dictionary held in the text of a preset file (XML, or the binary property-list
// form), scanned first within the bounds of PresetScan.h. Throws ToolkitError (preset file)
// naming source when the text is not a property list, is truncated, exceeds those bounds, or
// does not hold a dictionary.
CFOwned<CFDictionaryRef> StateFromPresetText(const std::string& text, const std::string& source);

// Reads and converts a preset file: only a regular file of at most 16 MB, opened without
// blocking. Throws ToolkitError (preset file) when it cannot be read or converted, naming what
// the path is when it is not a regular file.
CFOwned<CFDictionaryRef> ReadPresetFile(const std::string& path);
