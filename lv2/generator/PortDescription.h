// What the generator learns about one parameter from the unit, in the terms of an LV2 control
// port.
#pragma once

#include "CorvaneParameterIdentity.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane_lv2 {

// The LV2 unit a control port is measured in.
enum class PortUnit { None, Hertz, Seconds, Cents, Percent, Decibels };

struct ControlPortDescription {
    std::string name;    // the unit's display name
    std::string symbol;  // the parameter's stable symbol, from the parameter table
    std::string comment; // one sentence for a tooltip: what it does and its unit
    PortUnit unit = PortUnit::None;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    bool integer = false;          // the unit publishes it as indexed (whole numbers)
    std::vector<std::string> menu; // entry texts for index 0, 1, ...; empty for no menu
};

// The port symbol of the parameter with inID: its symbol in the parameter table, which never
// changes, so that the port values hosts saved keep their port. Throws std::runtime_error for a
// parameter the table does not know.
inline std::string PortSymbolOf(AudioUnitParameterID inID) {
    const ParameterIdentity* identity = FindParameterIdentity(inID);
    if (!identity)
        throw std::runtime_error("the unit publishes parameter " + std::to_string(inID) +
                                 ", which the parameter table does not know");
    return std::string(identity->symbol);
}

// Whether a control is only usable with a logarithmic slider: a positive range spanning three
// decades or more (the fundamental, 10 to 20000 Hz; the bandwidth, 0.01 to 100 cents).
bool NeedsLogarithmicScale(const ControlPortDescription& inPort);

} // namespace corvane_lv2
