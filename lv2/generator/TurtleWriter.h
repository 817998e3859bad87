// Writes the bundle's description files from the unit's parameters.
#pragma once

#include "CorvanePorts.h"
#include "generator/PortDescription.h"
#include "generator/PresetWriter.h"

#include <string>
#include <vector>

namespace corvane_lv2 {

struct PluginFacts {
    std::string binary;          // the shared object's file name inside the bundle
    std::string descriptionFile; // the plug-ins' description file inside the bundle
    std::string licenseURI;
    unsigned minorVersion = 0;
    unsigned microVersion = 0;
};

// manifest.ttl: every variant with its binary and description file, and every preset.
std::string ManifestTurtle(const PluginFacts& inFacts,
                           const std::vector<PresetDescription>& inPresets);

// The description of every variant: who maintains it and what it does, its ports (each with a
// comment) in their groups, features, version and licence.
std::string PluginTurtle(const PluginFacts& inFacts,
                         const std::vector<ControlPortDescription>& inControls);

// Writes inText to inPath, replacing the file; throws std::runtime_error when it cannot.
void WriteFile(const std::string& inPath, const std::string& inText);

// A float as a Turtle decimal that reads back as the same float: the shortest fixed notation
// that round-trips, always with a decimal point ("200.0", "0.01").
std::string DecimalLiteral(float inValue);

// A string as a Turtle quoted literal, with '"' and '\' and control characters escaped.
std::string StringLiteral(const std::string& inText);

} // namespace corvane_lv2
