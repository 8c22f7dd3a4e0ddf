// The private submodule `expression._functions`: the built-ins and their
// modules, from which the package builds its function modules and registry.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_functions(pybind11::module_& m);

// The engine's empty report cell as one Python mapping for the life of the
// process: the miscellaneous module's ENGINES_EMPTY_CELL, which the built-ins
// answering the cell hand out itself.
pybind11::object empty_cell_object();

}  // namespace expr::binding
