// The two ends of `solve`: a caller's value checked and turned into an engine
// value, and a result turned into what the caller receives.
#pragma once

#include <pybind11/pybind11.h>

#include "core/value.hpp"

namespace expr::binding {

namespace py = pybind11;

// Raises ValueError "<prefix><key>, <value>, <type of value>", the texts being
// Python's str() of the objects.
[[noreturn]] void refuse(const char* prefix, py::handle key, py::handle value);

// The check of one value against a side's kinds, both given as tuples of
// types: a value of `vectorial_types` is refused ("Invalid type for vectorial
// argument ...") at its first element that is none of `scalar_types`, any other
// value ("Invalid type for scalar argument ...") when it is none of them itself.
void validate_value(py::handle value, py::handle scalar_types, py::handle vectorial_types, py::handle key);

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
