// The evaluator of the package's module `interpreter`: parse trees given as
// Python `Tree`s (parsed, or built and changed by hand) evaluated by the
// engine's own evaluator.
#pragma once

#include <optional>

#include <pybind11/pybind11.h>

#include "binding/columns/callers_objects.hpp"
#include "engine/evaluator.hpp"

namespace expr::binding {

// The caller's variable mapping as engine values: its entries with text keys,
// in the mapping's order, each the caller's object as it is (remembered by
// `callers`). None is no mapping at all (formulas without variables still
// evaluate).
std::optional<engine::Variables> variables_from_python(pybind11::handle variables, CallersObjects& callers);

void bind_interpreter(pybind11::module_& m);

// `binary(op, left, right)` and `unary(op, value)`: one operation of the
// engine's operators, by the operator's name.
void bind_operators(pybind11::module_& m);

}  // namespace expr::binding
