// What the generator learns about one parameter from the unit, in the terms of an LV2 control
// port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_lv2 {

// The LV2 unit a control port is measured in.
enum class PortUnit { None, Hertz, Seconds, Cents, Percent, Decibels };

struct ControlPortDescription {
    std::string name;    // the unit's display name
    std::string symbol;  // derived from the name: lower case, words joined by '_'
    std::string comment; // one sentence for a tooltip: what it does and its unit
    PortUnit unit = PortUnit::None;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    bool integer = false;          // the unit publishes it as indexed (whole numbers)
    std::vector<std::string> menu; // entry texts for index 0, 1, ...; empty for no menu
};

// Whether a control is only usable with a logarithmic slider: a positive range spanning three
// decades or more (the fundamental, 10 to 20000 Hz; the bandwidth, 0.01 to 100 cents).
bool NeedsLogarithmicScale(const ControlPortDescription& inPort);

// A port symbol from a display name: letters and digits lowered, every other run of characters
// one '_', none at either end, and a leading '_' when the name starts with a digit.
// "Wet/dry mix" gives "wet_dry_mix". Renaming a parameter renames its port, which breaks the
// port values that hosts saved under the old symbol.
std::string SymbolFromName(const std::string& inName);

} // namespace corvane_lv2
