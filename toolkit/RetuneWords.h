// The words a user gives for the unit's retune mode, in every host: "clear" and "ring".
#pragma once

#include "CorvaneProperties.h"

#include <string>

// The mode that word names, in any letter case: "clear" (kCorvaneRetune_Clear) or "ring"
// (kCorvaneRetune_RingThrough). Throws ToolkitError (usage) starting with context
// ("--retune", "retune") and naming both words otherwise.
CorvaneRetuneMode ParseRetuneMode(const std::string& word, const std::string& context);

// The word for mode: "clear" or "ring"; a value the unit does not define is given as its number.
std::string RetuneModeWord(CorvaneRetuneMode mode);
