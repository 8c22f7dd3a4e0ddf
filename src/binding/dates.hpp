// The date layer under `expression._dates`: the services behind the package
// `tolvara.core.datetime`, and the holiday lookup it may bind.
#pragma once

#include <pybind11/pybind11.h>

namespace expr::binding {

void bind_dates(pybind11::module_& m);

// `tolvara.core.datetime.calendar` binds `get_holidays`: every holiday-aware
// operation asks it from its next call on; a null handle (the package's own
// function bound again) brings the engine's own calendars back.
void holidays_bound(pybind11::handle get_holidays);

}  // namespace expr::binding
