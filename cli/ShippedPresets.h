// The presets that ship with corvane, found by name: `--preset bell-choir` reads
// bell-choir.preset from the installed share/corvane/presets (beside the program's bin/), or, for
// a program run where it was built, from the source tree's lv2/presets.
#pragma once

#include <string>
#include <vector>

struct ShippedPreset {
    std::string name; // the file's name without ".preset"
    std::string path;
};

// The folder the shipped presets are read from, or empty when there is none.
std::string ShippedPresetFolder();

// The shipped presets in that folder, sorted by name.
std::vector<ShippedPreset> ShippedPresets();

// The file a --preset value names: the value itself when a file of that name exists or it looks
// like a path (it holds a '/' or ends in ".preset"), else the shipped preset of that name.
// Throws ToolkitError (preset) when it is neither, naming the shipped presets.
std::string ResolvePreset(const std::string& value);

// One line for the help: the shipped presets' names and where they are.
std::string ShippedPresetsHelp();
