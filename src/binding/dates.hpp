// The date layer under `expression._dates`: the services behind the package
// `tolvara.core.datetime`.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_dates(pybind11::module_& m);

}  // namespace expr::binding
