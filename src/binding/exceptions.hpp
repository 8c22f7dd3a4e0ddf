// Translation of the core's exceptions into Python's.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>

#include "core/errors.hpp"

namespace expr::binding {

// Sets the Python error for `e`, with its cause chained as `__cause__`.
void set_python_error(const PyError& e);

// Sets the Python error for the exception `p` holds, as the module's functions
// raise it: for a function called by Python without pybind11 in between.
void set_error_from(std::exception_ptr p) noexcept;

// Translates the core's exceptions for the module's functions, and adds to `m`
// the class `InternalError` (a RuntimeError) that every other C++ exception
// reaching the binding becomes (std::bad_alloc becomes MemoryError).
void register_error_translators(pybind11::module_& m);

}  // namespace expr::binding
