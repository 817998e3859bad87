/*
 * Turns Python keyword arguments into parameter settings, and a parameter's value back into a
 * Python object. Each key is looked up by symbol or alias, its value is put into text, and
 * ParseParameterValue reads that text, so strings and numbers pass through one parser. The first
 * bad key or value throws, and no partial list is returned.
 */
#include "ParameterArguments.h"

#include <cmath>

namespace py = pybind11;

AudioUnitParameterValue ReadParameterValue(const NamedParameter& parameter, py::handle value) {
    std::string text;
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else if (PyBool_Check(value.ptr())) {
        // bool is a subclass of int in Python, so without this earlier branch True would pass
        // PyLong_Check and reach the parser as the text "True".
        throw py::type_error(parameter.symbol + ": " + std::string(py::str(value)) +
                             " is not a value of " + parameter.option.summary.name + "; it takes " +
                             RangeText(parameter.option));
    } else if (PyLong_Check(value.ptr())) {
        text = py::str(value);
    } else {
        // Accepts whatever Python's float() can convert, such as an object with __float__.
        PyObject* number = PyNumber_Float(value.ptr());
        if (!number) {
            // The failed conversion left a Python error pending; it has to go before another
            // exception is raised in its place.
            PyErr_Clear();
            throw py::type_error(parameter.symbol + ": a " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))) +
                                 " is not a value of " + parameter.option.summary.name +
                                 "; it takes " + RangeText(parameter.option));
        }
        // The shortest text that reads back as the same double.
        text = py::repr(py::reinterpret_steal<py::object>(number));
    }
    return ParseParameterValue(parameter.option, text, parameter.symbol);
}

std::vector<ParameterSetting> ReadParameterArguments(const std::vector<NamedParameter>& parameters,
                                                     const py::dict& arguments,
                                                     const std::string& context) {
    std::vector<ParameterSetting> settings;
    for (const auto& [key, value] : arguments) {
        const std::string name = py::str(key);
        const NamedParameter* parameter = FindNamed(parameters, name);
        if (!parameter)
            throw py::type_error(context + " got an unexpected keyword argument '" + name +
                                 "'; the effect's parameters are " + SymbolList(parameters));
        settings.emplace_back(parameter->option.summary.id, ReadParameterValue(*parameter, value));
    }
    return settings;
}

py::object ParameterValueObject(const NamedParameter& parameter, AudioUnitParameterValue value) {
    // For an indexed parameter 2.0 becomes the int 2, while 2.5 stays a float. NaN fails the trunc
    // comparison and infinity the 1e9 bound, which also keeps the cast within long long.
    if (parameter.option.summary.unit == kAudioUnitParameterUnit_Indexed &&
        value == std::trunc(value) && std::fabs(value) < 1e9f)
        return py::int_(static_cast<long long>(value));
    return py::float_(value);
}
