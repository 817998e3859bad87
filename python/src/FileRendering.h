// Audio files rendered from Python through the toolkit's safe per-file render (RenderFile), with
// the command line's refusals: corvane.render_file, and what python3 -m corvane.batch checks
// before any file renders.
#pragma once

#include "EffectLibrary.h"

#include <pybind11/pybind11.h>

// Adds render_file, LONGEST_TAIL and the batch's helpers (_refuse_same_file,
// _install_interrupt_cleanup) to module.
void BindFileRendering(pybind11::module_& module, const EffectLibrary& library);
