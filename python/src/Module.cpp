// The compiled part of the corvane package: the effect from Python, through the host toolkit
// and the host-side library. The effect module ships beside this file.
#include "EffectBinding.h"
#include "EffectLibrary.h"
#include "Errors.h"
#include "FileRendering.h"

#include <dlfcn.h>
#include <filesystem>
#include <optional>

namespace py = pybind11;

namespace {

// The file name of the effect module (set by python/CMakeLists.txt).
#ifndef CORVANE_MODULE_FILE
#define CORVANE_MODULE_FILE "Corvane.so"
#endif

// The effect module in the folder that holds this extension.
std::string ModuleBesideExtension() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleBesideExtension), &info) == 0 || !info.dli_fname)
        throw std::runtime_error("cannot tell where the corvane extension was loaded from");
    return (std::filesystem::path(info.dli_fname).parent_path() / CORVANE_MODULE_FILE).string();
}

// Made at import; it lives until the process ends, so the Parameter objects that
// Effect.parameters hands out stay valid.
std::optional<EffectLibrary> gLibrary;

} // namespace

PYBIND11_MODULE(_corvane, module) {
    module.doc() = "Corvane, the bank of tuned filters, from Python: Effect, render, render_file.";
    RegisterErrors(module);
    try {
        gLibrary.emplace(ModuleBesideExtension());
    } catch (const std::exception& error) {
        throw py::import_error(std::string("corvane: ") + error.what());
    }
    BindEffect(module, *gLibrary);
    BindFileRendering(module, *gLibrary);
    module.attr("module_path") = gLibrary->module->Path();
}
