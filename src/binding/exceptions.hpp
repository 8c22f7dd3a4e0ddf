// Translation of the core's exceptions into Python's.
#pragma once

#include <pybind11/pybind11.h>

#include "core/errors.hpp"

namespace expr::binding {

// Sets the Python error for `e`, with its cause chained as `__cause__`.
void set_python_error(const PyError& e);

// Translates the core's exceptions for the module's functions, and adds to `m`
// the class `InternalError` (a RuntimeError) that every other C++ exception
// reaching the binding becomes (std::bad_alloc becomes MemoryError).
void register_error_translators(pybind11::module_& m);

}  // namespace expr::binding
