// What the generator learns about one parameter from the unit, in the terms of an LV2 control
// port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_lv2 {

// The LV2 unit a control port is measured in.
enum class PortUnit { None, Hertz, Seconds, Cents, Percent, Decibels, Semitones };

struct ControlPortDescription {
    std::string name;   // the unit's display name
    std::string symbol; // derived from the name: lower case, words joined by '_'
    PortUnit unit = PortUnit::None;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    bool integer = false;          // the unit publishes it as indexed (whole numbers)
    bool toggled = false;          // an on/off switch
    std::vector<std::string> menu; // entry texts for index 0, 1, ...; empty for no menu
};

// A port symbol from a display name: letters and digits lowered, every other run of characters
// one '_', none at either end, and a leading '_' when the name starts with a digit.
// "Wet/dry mix" gives "wet_dry_mix". Renaming a parameter renames its port, which breaks the
// port values that hosts saved under the old symbol.
std::string SymbolFromName(const std::string& inName);

} // namespace corvane_lv2
