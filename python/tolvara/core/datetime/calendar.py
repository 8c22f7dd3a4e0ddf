"""Holiday calendars: "BR" (Brazil's national holidays) and "ANBIMA" (its
financial market's, the same days)."""
import operator as _operator

from _expression import _dates


def get_holidays(calendar, years):
    """The holidays of `calendar` ("BR", "ANBIMA") in `years`, a list of years:
    a dict from each holiday's `Date` to its name."""
    return _dates.dates_holidays_by_date(calendar, [_operator.index(year) for year in years])

