// corvane.Effect, corvane.render and the types they hand out (Parameter, TunedSlot).
#pragma once

#include "EffectLibrary.h"

#include <pybind11/pybind11.h>

// Adds the classes and functions to module. library must outlive the module's use.
void BindEffect(pybind11::module_& module, const EffectLibrary& library);
