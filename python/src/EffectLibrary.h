// What every Effect shares, made once when the module is imported: the effect module loaded
// through its factory, and its parameters as the unit describes them, with their Python names.
#pragma once

#include "EffectUnit.h"
#include "ParameterNames.h"

#include <memory>
#include <string>
#include <vector>

struct EffectLibrary {
    // Loads the module at modulePath and reads the parameters from an instance. Throws
    // ToolkitError (effect).
    explicit EffectLibrary(const std::string& modulePath);

    // Shared with every open Effect, so the module is unloaded only after the last one closes.
    std::shared_ptr<const EffectModule> module;
    std::vector<NamedParameter> parameters;
};
