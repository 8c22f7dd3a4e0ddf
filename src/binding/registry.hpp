// The registry formulas call: the mapping the package's `get_functions()`
// returns, read as engine functions. An entry that is one of the engine's own
// built-ins is called natively; any other callable is called in Python.
#pragma once

#include <memory>

#include <pybind11/pybind11.h>

#include "functions/framework/registry.hpp"

namespace expr::binding {

using RegistryRef = std::shared_ptr<const fn::Registry>;

// The registry of `solve` and `evaluate_expression`: what the interpreter's
// `get_functions` answers. Read on first use (which builds the package's
// registry if nothing asked for it yet, unless it could only be the engine's
// own: then that, and the package builds it when asked) and again after the package's mapping
// changed; in between, asking costs one test. While the interpreter binds
// another function there, it is called for every formula; null when it
// answers None. Call with the GIL held.
RegistryRef formula_registry();

// The interpreter binds `get_functions` (a null handle: the package's own).
void registry_function_bound(pybind11::handle get_functions);

// The package's registry is `mapping`, built or changed: the next formula reads it.
void registry_changed(pybind11::handle mapping);

// The registry of an evaluator's own `functions`: the formula registry for the
// package's mapping itself, else the mapping read now; null for None.
RegistryRef registry_of(pybind11::handle functions);

}  // namespace expr::binding
