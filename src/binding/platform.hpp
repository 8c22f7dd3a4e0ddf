// The platform services the module wires to Python at import: logging goes to
// Python's `logging`, and the settings object is published for
// `tolvara.config.settings`.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void install_python_logging();
// Binds the settings class and its one instance as `m._settings`.
void bind_settings(pybind11::module_& m);

}  // namespace expr::binding
