// Parameter values as Python gives and gets them: numbers, and menu entries by name (any letter
// case) or index, read against the range the unit publishes, with the command line's rules
// and messages.
#pragma once

#include "ParameterNames.h"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

using ParameterSetting = std::pair<AudioUnitParameterID, AudioUnitParameterValue>;

// The value that value stands for. Raises ValueError naming the parameter's range or entries,
// TypeError for something that is neither a number nor a text.
AudioUnitParameterValue ReadParameterValue(const NamedParameter& parameter, pybind11::handle value);

// Every keyword of arguments as a parameter setting, in their order. Raises TypeError naming
// the parameters for an unknown keyword, with context ("Effect()") in front.
std::vector<ParameterSetting> ReadParameterArguments(const std::vector<NamedParameter>& parameters,
                                                     const pybind11::dict& arguments,
                                                     const std::string& context);

// A value as Python reads it: an int for a whole value of an indexed parameter, else a float.
pybind11::object ParameterValueObject(const NamedParameter& parameter,
                                      AudioUnitParameterValue value);
