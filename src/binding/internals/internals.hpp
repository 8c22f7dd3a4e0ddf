// Private entries of the module, under `expression._internals`, that the test
// suites use to reach the core's internals from Python (oracle tests against
// numpy, lark and the datetime module). Callers of the engine never need them.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_internals_values(pybind11::module_& m);
void bind_internals_parser(pybind11::module_& m);
void bind_internals_functions(pybind11::module_& m);

}  // namespace expr::binding
