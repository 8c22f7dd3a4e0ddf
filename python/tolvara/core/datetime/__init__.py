"""The platform's calendar date and date-time (in UTC), as the engine hands them
to Python. Their text, and `strftime()` without a format, is the compact form:
"20250704" for a date, "20250704 12:30:00" for a date-time.

A date and a date-time compare by value: a date stands for 00:00:00 of its day,
so `Date(2023, 1, 1) == DateTime(2023, 1, 1)` holds both ways, and equal values
hash alike. A date-time without a zone is in UTC.
"""
import datetime as _datetime
import zoneinfo as _zoneinfo

from tolvara.core.datetime.date_settings import DEFAULT_DATE_FORMAT, DEFAULT_DATETIME_FORMAT

_UTC = _datetime.timezone.utc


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


def _zone(tzinfo):
    """The zone a name such as "America/New_York" names; a zone object itself."""
    return _zoneinfo.ZoneInfo(tzinfo) if isinstance(tzinfo, str) else tzinfo


@_compared_by_value
class Date(_datetime.date):
    """A calendar date."""

    __slots__ = ()

    # A date hashes as the host's date of its day, and so as the date-time at
    # 00:00:00 of that day (see DateTime.__hash__).
    __hash__ = _datetime.date.__hash__

    def strftime(self, format=DEFAULT_DATE_FORMAT):
        return super().strftime(format)

    def __str__(self):
        return self.strftime()


@_compared_by_value
class DateTime(_datetime.datetime):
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
        clock = _datetime.datetime.now(_UTC if tzinfo is None else _zone(tzinfo))
        return cls(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second, clock.microsecond)

    def strftime(self, format=DEFAULT_DATETIME_FORMAT):
        return super().strftime(format)

    def __str__(self):
        return self.strftime()
