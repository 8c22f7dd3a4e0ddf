// The two ends of `solve`: a caller's value checked and turned into an engine
// value, and a result turned into what the caller receives.
#pragma once

#include <pybind11/pybind11.h>

#include "core/value.hpp"

namespace expr::binding {

namespace py = pybind11;

// Refuses what is no external value with ValueError "Invalid type for scalar
// argument <key>, <value>, <type>" (or "... vectorial argument ..." for a list,
// tuple or array holding a non-scalar), the texts being Python's str() of the
// caller's own objects; converts the rest (sequences become new arrays).
Value external_to_internal(py::handle key, py::handle value);

// The caller's form of a valid result: plain scalars and plain lists, numpy
// scalars as plain values, dates and date-times as compact text, a time of day
// as "HH:MM:SS", NaN and infinities (and what has no external form) as None.
py::object internal_to_external(const Value& v);

}  // namespace expr::binding
