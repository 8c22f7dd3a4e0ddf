// Translation of the core's exceptions into Python's.
#pragma once

#include <pybind11/pybind11.h>

#include "core/errors.hpp"

namespace expr::binding {

// Sets the Python error for `e`, with its cause chained as `__cause__`.
void set_python_error(const PyError& e);

void register_error_translators();

}  // namespace expr::binding
