// The engine class of the module and its primitives (parse, evaluate, the value checks).
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_engine_class(pybind11::module_& m);

}  // namespace expr::binding
