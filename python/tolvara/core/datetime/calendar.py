"""Holiday calendars: "BR" (Brazil's national holidays) and "ANBIMA" (its
financial market's, the same days).

Every holiday-aware operation, the date built-ins (`is_bday`, `next_bizday`,
`dates_diff` with "B", the period boundaries with a calendar) and the methods
of `Date` alike, takes its holidays from this module's `get_holidays` at each
call. A function bound here in its place (by assignment, `mock.patch`, or a
write into the module's namespace) is what they follow from their next call:
it is asked as `get_holidays(calendar, years=[...])` for the years a call
reaches, each year once a call and calendar, and must answer a mapping whose
keys are dates; binding the module's own
function again brings the engine's calendars back.
"""
import types as _types
import sys as _sys

from _expression import _dates, _functions


def get_holidays(calendar, years):
    """The holidays of `calendar` ("BR", "ANBIMA") in `years`, a list of years:
    a dict from each holiday's `Date` to its name."""
    return _dates.dates_holidays_by_date(calendar, years)


class _Followed(_types.ModuleType):
    """This module, whose `get_holidays` the engine follows however it is bound."""

    def __setattr__(self, name, value):
        super().__setattr__(name, value)
        _functions.rebind("calendar", name, value)

    def __delattr__(self, name):
        super().__delattr__(name)

        def unbound(*args, **kwargs):
            raise NameError(f"name '{name}' is not defined")

        _functions.rebind("calendar", name, unbound)


_functions.native("calendar", "get_holidays", get_holidays)
_sys.modules[__name__].__class__ = _Followed
_functions.follow_namespace("calendar", globals())
