// The date layer under `expression._dates`: the services behind the package
// `tolvara.core.datetime`, and the holiday lookup it may bind.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

namespace expr::binding {

void bind_dates(pybind11::module_& m);

// `tolvara.core.datetime.calendar` binds `get_holidays`: every holiday-aware
// operation asks it from its next call on; a null handle (the package's own
// function bound again) brings the engine's own calendars back.
void holidays_bound(pybind11::handle get_holidays);

// Puts the C methods of `Date` and `DateTime` on the classes of the package
// `platform` (tolvara.core.datetime), once, when the extension loads.
void install_date_methods(pybind11::handle platform);

// The ordinal of a date (not a date-time) read from the object itself; nullopt
// for anything else.
std::optional<int32_t> date_key(PyObject* key);

// The engine's own holidays of calendar `name` in `years` (any iterable of
// integers; a year outside 1..9999 has none, one beyond a C int raises
// OverflowError naming it), as `get_holidays` answers them: Date to name.
pybind11::dict own_holidays(pybind11::handle name, pybind11::handle years);

}  // namespace expr::binding
