// Writes the plug-in's presets into its bundle: one LV2 preset per preset file of the command-line
// host, each with its port values and the state that the plug-in itself would save for it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane_lv2 {

// One state property, as Turtle: its key URI and its value already written as a literal.
struct StateLiteral {
    std::string keyURI;
    std::string literal;
};

struct PresetDescription {
    std::string uri;
    std::string label; // the preset name
    std::string file;  // the preset's description file inside the bundle
    std::vector<std::pair<std::string, float>> portValues; // by port symbol
    std::vector<StateLiteral> state;
};

// The presets' entries in the bundle's manifest.ttl: each preset with the plug-ins it applies to
// and its file. The manifest declares the prefixes lv2, pset and rdfs.
std::string PresetManifestEntries(const std::vector<PresetDescription>& inPresets);

// The description file of one preset.
std::string PresetTurtle(const PresetDescription& inPreset);

// Bytes as base64, the way Turtle writes xsd:base64Binary.
std::string Base64(const unsigned char* inBytes, std::size_t inLength);

// A preset URI part from a file name: letters and digits lowered, other runs one '-'.
std::string SlugFromName(const std::string& inName);

} // namespace corvane_lv2
