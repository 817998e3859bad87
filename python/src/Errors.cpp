/*
 * Turns the toolkit's C++ exceptions into Python ones. RegisterErrors creates the two exception
 * types, keeps them in globals and registers Translate, which then picks a Python type by the kind
 * of failure. RegisterErrors has to run first, since the translation uses both globals.
 */
#include "Errors.h"

#include "EffectUnit.h"
#include "StatusNames.h"

namespace py = pybind11;

namespace {

// Owned by the module object, which outlives every call that raises them.
PyObject* gEffectError = nullptr;
PyObject* gPresetError = nullptr;

const char* const kEffectErrorDoc =
    "The effect refused an operation.\n\n"
    "Attributes:\n"
    "    status: the unit's status code (an int), or None when the failure has none\n"
    "    status_name: the status code's name, e.g. 'kAudioUnitErr_FormatNotSupported', or None";

const char* const kPresetErrorDoc =
    "A preset file is unreadable, malformed or truncated, was saved by another effect, or was "
    "refused by the effect.";

// Builds the exception instance itself instead of only setting a message, because status and
// status_name must be attributes of the object that Python code catches.
void RaiseEffectError(const std::string& message, py::object status, py::object statusName) {
    py::object error = py::reinterpret_borrow<py::object>(gEffectError)(message);
    error.attr("status") = std::move(status);
    error.attr("status_name") = std::move(statusName);
    PyErr_SetObject(gEffectError, error.ptr());
}

// Rethrows inside a try block so that the handlers can select by type. The status handler stands
// first, so a failure that carries a status keeps it. An exception matching neither handler leaves
// this function, and pybind11 passes it on to the next translator.
void Translate(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const EffectStatusError& error) {
        RaiseEffectError(error.what(), py::int_(error.Status()),
                         py::str(StatusCodeName(error.Status())));
    } catch (const ToolkitError& error) {
        switch (error.Kind()) {
        case ErrorKind::kBadOption:
            PyErr_SetString(PyExc_ValueError, error.what());
            break;
        case ErrorKind::kPreset:
            PyErr_SetString(gPresetError, error.what());
            break;
        case ErrorKind::kInput:
        case ErrorKind::kOutput:
            PyErr_SetString(PyExc_OSError, error.what());
            break;
        // A failure of this kind brings no status code, so both attributes are set to None and
        // callers can read them without checking that they exist.
        case ErrorKind::kModule:
            RaiseEffectError(error.what(), py::none(), py::none());
            break;
        default:
            PyErr_SetString(PyExc_RuntimeError, error.what());
            break;
        }
    }
}

} // namespace

void RegisterErrors(py::module_& module) {
    const std::string prefix = py::str(module.attr("__name__"));
    gEffectError = PyErr_NewExceptionWithDoc((prefix + ".EffectError").c_str(), kEffectErrorDoc,
                                             PyExc_RuntimeError, nullptr);
    gPresetError = PyErr_NewExceptionWithDoc((prefix + ".PresetError").c_str(), kPresetErrorDoc,
                                             PyExc_ValueError, nullptr);
    // On failure the C API returns null with a Python error already set; error_already_set carries
    // that error out of the module's initialisation.
    if (!gEffectError || !gPresetError) throw py::error_already_set();
    module.add_object("EffectError", py::handle(gEffectError));
    module.add_object("PresetError", py::handle(gPresetError));
    py::register_exception_translator(Translate);
}
