// Preset files: the unit's class-info dictionary written as an XML property list, the format
// hosts of the plug-in's home platform keep their presets in. Conversion to and from libplist's
// nodes is ours; libplist reads and writes the text.
#pragma once

#include "ToolkitError.h"
#include "cf/CFOwned.h"
#include "cf/PropertyList.h"

#include <string>

// Throws ToolkitError of the given kind (a bad option unless told) when text holds control
// characters (see ControlCharacters.h), which an XML preset file cannot hold and a terminal would
// act on. The message begins with what ("--preset-name") and shows them escaped ("\x1B").
void RefuseControlCharacters(const std::string& text, const std::string& what,
                             ErrorKind kind = ErrorKind::kBadOption);

// The XML property-list text of a state dictionary. Throws ToolkitError: (internal) for a value
// that a property list cannot hold (a dictionary key that is not a string), (preset) for a text
// with control characters (the preset's name, as any other).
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
