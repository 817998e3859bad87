// The module's exceptions and how the command-line host's failures become Python exceptions:
//   EffectStatusError (a status from the unit)   corvane.EffectError, with status and status_name
//   ToolkitError (usage)                         ValueError
//   ToolkitError (preset file)                   corvane.PresetError (a ValueError)
//   ToolkitError (input or output file)          OSError
//   ToolkitError (effect), without a status      corvane.EffectError, status None
#pragma once

#include <pybind11/pybind11.h>

// Creates EffectError and PresetError in module and registers the translation.
void RegisterErrors(pybind11::module_& module);
