// The names Python gives the effect's parameters: each parameter's port symbol (made from its
// display name, as the LV2 plug-in names its ports: "fundamental_frequency"), and the command
// line's option spelling as an identifier ("fundamental"), accepted as well.
#pragma once

#include "ParameterValues.h"

#include <string>
#include <vector>

struct NamedParameter {
    ParameterOption option; // the unit's description and the command line's spelling
    std::string symbol;     // "fundamental_frequency"
    std::string alias;      // "fundamental"; the symbol itself when the spellings agree
};

// The unit's parameters, in its order, with their names.
std::vector<NamedParameter> NameParameters(const std::vector<ParameterOption>& parameters);

// The parameter called name (its symbol or its alias), or null.
const NamedParameter* FindNamed(const std::vector<NamedParameter>& parameters,
                                const std::string& name);

// "fundamental_frequency, interpolation_time, ..." for messages.
std::string SymbolList(const std::vector<NamedParameter>& parameters);
