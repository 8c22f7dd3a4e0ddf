// The private submodule `expression._functions`: the built-ins and their
// modules, from which the package builds its function modules and registry.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_functions(pybind11::module_& m);

}  // namespace expr::binding
