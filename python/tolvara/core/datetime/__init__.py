"""The platform's calendar date and date-time (in UTC), as the engine hands them
to Python. Their text, and `strftime()` without a format, is the compact form:
"20250704" for a date, "20250704 12:30:00" for a date-time.

A date and a date-time compare by value: a date stands for 00:00:00 of its day,
so `Date(2023, 1, 1) == DateTime(2023, 1, 1)` holds both ways, and equal values
hash alike. A date-time without a zone is in UTC.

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


def _midnight(day, moment):
    """00:00:00 of `day` as a host date-time comparable with `moment`: in UTC,
    with the zone written out when `moment` carries one."""
    return _datetime.datetime(day.year, day.month, day.day, tzinfo=None if moment.tzinfo is None else _UTC)


def _is_plain_date(value):
    return isinstance(value, _datetime.date) and not isinstance(value, _datetime.datetime)


def _as_moments(left, right):
    """The pair as host date-times when one is a date and the other a date-time
    (the date standing for 00:00:00 of its day); None for any other pair."""
    if isinstance(right, _datetime.datetime) and _is_plain_date(left):
        return _midnight(left, right), right
    if isinstance(left, _datetime.datetime) and _is_plain_date(right):
        return left, _midnight(right, left)
    return None


def _comparison(name, on_own_kind):
    on_moments = getattr(_datetime.datetime, name)

    def compare(self, other):
        moments = _as_moments(self, other)
        return on_own_kind(self, other) if moments is None else on_moments(*moments)

    compare.__name__ = compare.__qualname__ = name
    return compare


def _compared_by_value(cls):
    """Gives the class the six comparisons of its host kind, a date and a
    date-time being compared as two date-times."""
    host = cls.__bases__[0]
    for name in ("__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"):
        setattr(cls, name, _comparison(name, getattr(host, name)))
    return cls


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


def _periodicity(periodicity):
    return periodicity if isinstance(periodicity, str) else str(periodicity)


class _CalendarOperations:
    """The calendar fields and the business-day operations of a date, shared by
    `Date` and `DateTime` (whose time of day plays no part in them)."""

    __slots__ = ()

    def _field(self, name):
        return _dates.dates_fields((self.year, self.month, self.day))[name]

    quarter = property(lambda self: self._field("quarter"), doc="The quarter, 1 to 4.")
    month_name = property(lambda self: self._field("month_name"), doc='The month\'s English name ("January").')
    week_of_year = property(
        lambda self: self._field("week_of_year"),
        doc="The week of the year, weeks running Sunday to Saturday, week 1 holding 1 January.",
    )
    week_of_month = property(lambda self: self._field("week_of_month"), doc="(day - 1) // 7 + 1.")
    day_name = property(lambda self: self._field("day_name"), doc='The weekday\'s English name ("Sunday").')
    day_of_year = property(lambda self: self._field("day_of_year"), doc="1 January is 1.")

    def timestamp(self):
        """Seconds since 1970-01-01 00:00:00 UTC: 1688083200.0 for 2023-06-30."""
        return _dates.dates_timestamp_date(_day(self))

    def is_business_day(self, calendar=None):
        """Whether the date is a Monday to Friday that is no holiday of `calendar`."""
        return _dates.dates_is_business_day(_day(self), calendar)

    def delta(self, period, periodicity="D", calendar=None):
        """The date `period` periods later (earlier when negative): days "D",
        business days "B" (under `calendar`), weeks "W", months "M" or years "Y"
        (the day clamped to the month's end)."""
        return Date(*_dates.dates_delta(_day(self), _operator.index(period), _periodicity(periodicity), calendar))

    def diff(self, end, periodicity="D", calendar=None):
        """The signed number of periods ("D", "B", "W", "M" or "Y") from this date
        to `end`: "B" counts the business days after the start up to the end."""
        return _dates.dates_diff(_day(self), _day(end), _periodicity(periodicity), calendar)

    @staticmethod
    def days_range(start, end):
        """The days from `start` up to `end`, not including it."""
        first = Date.ensure(start).toordinal()
        return [Date.fromordinal(n) for n in range(first, Date.ensure(end).toordinal())]

    @staticmethod
    def bizdays_range(start, end, calendar=None):
        """The business days from `start` up to `end`, not including it."""
        return [Date(*d) for d in _dates.dates_bizdays_range(_day(start), _day(end), calendar)]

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


@_compared_by_value
class Date(_datetime.date, _CalendarOperations):
    """A calendar date."""

    __slots__ = ()

    # A date hashes as the host's date of its day, and so as the date-time at
    # 00:00:00 of that day (see DateTime.__hash__).
    __hash__ = _datetime.date.__hash__

    @classmethod
    def strptime(cls, text, format=None):
        """The day `text` reads as by `format`, or as a compact date or date-time
        ("20230630", "20230630 12:30:00"); ValueError for a text that does not read."""
        return cls(*_parsed(text, format)[:3])

    @classmethod
    def fromisoformat(cls, text):
        """"2023-06-30", also "20230630"."""
        return cls(*_dates.dates_date_fromisoformat(_text(text, "fromisoformat")))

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


@_compared_by_value
class DateTime(_datetime.datetime, _CalendarOperations):
    """A date and time of day in UTC."""

    __slots__ = ()

    def __hash__(self):
        # Equal to a date when it is 00:00:00 UTC of that day: then it hashes as the date.
        offset = self.utcoffset()
        try:
            utc = self if not offset else self.replace(tzinfo=None) - offset
        except OverflowError:  # outside the years of dates: no date equals it
            return _datetime.datetime.__hash__(self)
        if not (utc.hour or utc.minute or utc.second or utc.microsecond):
            return hash(_datetime.date(utc.year, utc.month, utc.day))
        return _datetime.datetime.__hash__(self)

    @classmethod
    def now(cls, tzinfo=None):
        """The current date and time: in UTC, or on the clock of the zone
        `tzinfo` names ("America/New_York") when one is given."""
        if tzinfo is None or isinstance(tzinfo, str):
            return cls(*_dates.dates_now(tzinfo))
        clock = _datetime.datetime.now(_zone(tzinfo))
        return cls(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second, clock.microsecond)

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
