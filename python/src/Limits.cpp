/*
 * Refuses a tail that is negative, not finite or longer than kLongestTail, with a ValueError that
 * quotes the number as Python prints it.
 */
#include "Limits.h"

#include "UnitLimits.h"

#include <pybind11/pybind11.h>

#include <cmath>
#include <string>

namespace py = pybind11;

void CheckTail(double tail) {
    const std::string shown = py::repr(py::float_(tail));
    // NaN fails every comparison, so the negated test refuses it too.
    if (!(tail >= 0.0 && std::isfinite(tail)))
        throw py::value_error("tail: " + shown + " is not a time in seconds, 0 or more");
    if (tail > kLongestTail)
        throw py::value_error("tail: " + shown + " s is more than the longest tail, " +
                              std::string(py::repr(py::float_(kLongestTail))) + " s");
}
