// The engine class of the module and its primitives.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_facade(pybind11::module_& m);

}  // namespace expr::binding
