"""The platform's calendar date and date-time (in UTC), as the engine hands them
to Python. Their text, and `strftime()` without a format, is the compact form:
"20250704" for a date, "20250704 12:30:00" for a date-time.

A date and a date-time compare by value: a date stands for 00:00:00 of its day,
so `Date(2023, 1, 1) == DateTime(2023, 1, 1)` holds both ways, and equal values
hash alike. The host's own `datetime.datetime`, which answers first when it
stands on the left, holds a date unequal and unordered, and so does a date from
either side. A date-time without a zone is in UTC.

Texts, fields, timestamps, period boundaries and business days are the
engine's own services, which the date built-ins use too: a method and the
built-in of the same name answer alike. Business days are Monday to Friday
less the holidays of a calendar ("BR", "ANBIMA"), which every such method
takes from `tolvara.core.datetime.calendar.get_holidays` at each call.
"""
import datetime as _datetime
import operator as _operator
import zoneinfo as _zoneinfo

from tolvara.core.datetime.date_settings import DEFAULT_DATE_FORMAT, DEFAULT_DATETIME_FORMAT

_UTC = _datetime.timezone.utc


class _Engine:
    """The engine's date services, `_expression._dates`, reached at first use:
    the extension imports this package while it loads."""

    def __getattr__(self, name):
        global _dates
        import _expression

        _dates = _expression._dates
        return getattr(_dates, name)


_dates = _Engine()


def _day(value):
    """The day of a date, or of a date-time's instant in UTC, as a tuple."""
    if isinstance(value, _datetime.datetime):
        return _utc(value)[:3]
    return (value.year, value.month, value.day)


def _utc(value):
    """A date-time's instant in UTC as a tuple (one without a zone is in UTC)."""
    if value.tzinfo is not None and value.utcoffset() is not None:
        value = value.astimezone(_UTC)
    return (value.year, value.month, value.day, value.hour, value.minute, value.second, value.microsecond)


def _zoned_hash(value):
    """The hash of a date-time with a zone: a date's when it is 00:00:00 UTC of
    that day, as the date equals it then."""
    offset = value.utcoffset()
    try:
        # A zone that gives no offset leaves the date-time naive, in UTC.
        utc = value.replace(tzinfo=None) - offset if offset is not None else value
    except OverflowError:  # outside the years of dates: no date equals it
        return _datetime.datetime.__hash__(value)
    if not (utc.hour or utc.minute or utc.second or utc.microsecond):
        return hash(_datetime.date(utc.year, utc.month, utc.day))
    return _datetime.datetime.__hash__(value)


def _day_argument(value, function, argument):
    """`_day` of a date or date-time argument; TypeError naming it for anything else."""
    if not isinstance(value, _datetime.date):
        raise TypeError(f"{function}() argument '{argument}' must be a date or a date-time, not {type(value).__name__}")
    return _day(value)


def _date_strptime(cls, text, format):
    """`Date.strptime` of what the extension does not read itself."""
    return cls(*_parsed(text, format)[:3])


def _is_utc(value):
    return value.tzinfo is None or value.utcoffset() == _datetime.timedelta(0)


def _text(value, name):
    if not isinstance(value, str):
        raise TypeError(f"{name}() argument 1 must be str, not {type(value).__name__}")
    return value


def _parsed(text, format):
    """The UTC tuple `text` reads as by `format`; without one, by the compact
    form of its length ("20250704" or "20250704 12:30:00")."""
    _text(text, "strptime")
    if format is None:
        format = DEFAULT_DATE_FORMAT if len(text) == 8 else DEFAULT_DATETIME_FORMAT
    return _dates.dates_strptime(text, _text(format, "strptime"))


class _CalendarOperations:
    """The calendar fields and the business-day operations of a date, shared by
    `Date` and `DateTime` (whose time of day plays no part in them)."""

    __slots__ = ()

    # The calendar fields (`quarter`, `month_name`, `week_of_year`,
    # `week_of_month`, `day_name`, `day_of_year`), `is_business_day(calendar)`,
    # `delta(period, periodicity, calendar)` and `diff(end, periodicity,
    # calendar)` are the extension's, put on `Date` and `DateTime` when it loads,
    # with the comparisons and hashes of both (a date and a date-time compare as
    # two date-times) and `Date.strptime` and `Date.fromisoformat`.

    def timestamp(self):
        """Seconds since 1970-01-01 00:00:00 UTC: 1688083200.0 for 2023-06-30."""
        return _dates.dates_timestamp_date(_day(self))

    def is_business_day(self, calendar=None):
        """Whether the date is a Monday to Friday that is no holiday of `calendar`."""
        return _dates.dates_is_business_day(_day(self), calendar)

    @staticmethod
    def days_range(start, end):
        """The days from `start` up to `end`, not including it."""
        first = Date.ensure(start).toordinal()
        return [Date.fromordinal(n) for n in range(first, Date.ensure(end).toordinal())]

    @staticmethod
    def bizdays_range(start, end, calendar=None):
        """The business days from `start` up to `end`, not including it."""
        first, last = _day_argument(start, "bizdays_range", "start"), _day_argument(end, "bizdays_range", "end")
        return [Date(*d) for d in _dates.dates_bizdays_range(first, last, calendar)]

    @staticmethod
    def is_string_date(value):
        """Whether `value` is a compact date text of a day that exists ("20230701")."""
        return isinstance(value, str) and _dates.dates_is_string_date(value)

    @staticmethod
    def get_date_from_expression(expression, year, month, day=None, calendar=None):
        """The day a phrase names in a month: "next bizday" or "previous bizday"
        (of `day`), "3rd bizday", "15th day", "2nd bizday after 10th day",
        "1st Mon bizday before 5th day". None for a day the month lacks."""
        found = _dates.dates_expression(
            _text(expression, "get_date_from_expression"),
            _operator.index(year),
            _operator.index(month),
            None if day is None else _operator.index(day),
            calendar,
        )
        return None if found is None else Date(*found)


def _period_operation(which, kind):
    """One of the sixteen period operations: `get_first_day_of_week` ..
    `is_last_day_of_year`."""
    name = f"{which}_day_of_{kind}"
    test = which.startswith("is_")

    def operation(self, bizdays=False, calendar=None):
        found = _dates.dates_period(kind, which.removeprefix("get_"), _day(self), bool(bizdays), calendar)
        return found if test or found is None else Date(*found)

    boundary = which.rpartition("_")[2]
    operation.__name__ = operation.__qualname__ = name
    operation.__doc__ = (
        f"{'Whether the date is' if test else 'The'} the {boundary} day of its {kind} that counts: with"
        " `bizdays` only Monday to Friday count; a holiday of `calendar` never counts."
        + ("" if test else " None when no day of the period counts.")
    )
    return name, operation


for _which in ("get_first", "get_last", "is_first", "is_last"):
    for _kind in ("week", "month", "quarter", "year"):
        setattr(_CalendarOperations, *_period_operation(_which, _kind))
del _which, _kind


def _zone(tzinfo):
    """The zone a name such as "America/New_York" names; a zone object itself."""
    return _zoneinfo.ZoneInfo(tzinfo) if isinstance(tzinfo, str) else tzinfo


class Date(_datetime.date, _CalendarOperations):
    """A calendar date."""

    __slots__ = ()

    # A date hashes as the host's date of its day, and so as the date-time at
    # 00:00:00 of that day (see DateTime.__hash__).
    __hash__ = _datetime.date.__hash__

    @classmethod
    def ensure(cls, value):
        """The date of a date-time (its day in UTC); a date unchanged."""
        if isinstance(value, _datetime.datetime):
            return cls(*_utc(value)[:3])
        if isinstance(value, cls):
            return value
        if isinstance(value, _datetime.date):
            return cls(value.year, value.month, value.day)
        raise TypeError(f"Date.ensure takes a date or a date-time, not {type(value).__name__}")

    @classmethod
    def today(cls):
        """The current date in UTC."""
        return cls(*_dates.dates_today())

    def strftime(self, format=DEFAULT_DATE_FORMAT):
        return _dates.dates_strftime_date(_day(self), format)

    def isoformat(self):
        return _dates.dates_isoformat_date(_day(self))

    def __str__(self):
        return self.strftime()


class DateTime(_datetime.datetime, _CalendarOperations):
    """A date and time of day in UTC."""

    __slots__ = ()

    @classmethod
    def now(cls, tzinfo=None):
        """The current date and time: in UTC, or on the clock of the zone
        `tzinfo` names ("America/New_York") when one is given, that zone
        attached, so that it is the same instant."""
        if tzinfo is None:
            return cls(*_dates.dates_now(None))
        clock = _datetime.datetime.now(_zone(tzinfo))
        return cls(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second, clock.microsecond,
                   clock.tzinfo, fold=clock.fold)

    @classmethod
    def strptime(cls, text, format=None):
        """The instant `text` reads as by `format` (in UTC, an offset read by %z
        applied), or as a compact date or date-time ("20230630",
        "20230630 12:30:00"); ValueError for a text that does not read."""
        return cls(*_parsed(text, format))

    @classmethod
    def fromisoformat(cls, text):
        """"2023-06-30T12:30:45" is that instant in UTC; an offset is applied."""
        return cls(*_dates.dates_fromisoformat(_text(text, "fromisoformat")))

    @classmethod
    def fromtimestamp(cls, timestamp, tz=None):
        """The UTC date-time `timestamp` seconds after 1970-01-01 00:00:00 UTC
        (the host's, in the zone `tz`, when one is given)."""
        if tz is not None:
            return super().fromtimestamp(timestamp, tz)
        return cls(*_dates.dates_from_timestamp(timestamp))

    @classmethod
    def date_to_date_time(cls, date, time="FIRST_MINUTE"):
        """The date-time of a date at the start of its day ("FIRST_MINUTE"),
        00:00:00 UTC."""
        if time != "FIRST_MINUTE":
            raise ValueError(f"Unknown time of day: {time!r} (known: 'FIRST_MINUTE')")
        if not isinstance(date, _datetime.date):
            raise TypeError(f"date_to_date_time() argument 'date' must be a date, not {type(date).__name__}")
        return cls(date.year, date.month, date.day)

    def timestamp(self):
        """Seconds since 1970-01-01 00:00:00 UTC."""
        return _dates.dates_timestamp(_utc(self))

    def strftime(self, format=DEFAULT_DATETIME_FORMAT):
        if _is_utc(self):
            return _dates.dates_strftime_datetime(_utc(self), format)
        key = getattr(self.tzinfo, "key", None)
        if key is not None:
            return _dates.dates_strftime_zoned(_utc(self), key, format)
        return super().strftime(format)

    def isoformat(self, *args, **kwargs):
        """"2023-06-30T12:30:45+00:00": the instant in UTC."""
        if args or kwargs:
            return super().isoformat(*args, **kwargs)
        return _dates.dates_isoformat_datetime(_utc(self))

    def __str__(self):
        return self.strftime()


def __getattr__(name):
    # The holiday calendars, loaded when first named: they import the extension.
    if name == "calendar":
        import importlib

        return importlib.import_module(f"{__name__}.calendar")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


# The extension puts the C methods on Date and DateTime when it loads: load it
# (when this package is imported first; else it is loading and finds them here).
__import__("_expression")
