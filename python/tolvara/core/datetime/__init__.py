"""The platform's calendar date and date-time (in UTC), as the engine hands them
to Python. Their text, and `strftime()` without a format, is the compact form:
"20250704" for a date, "20250704 12:30:00" for a date-time.
"""
import datetime as _datetime

from tolvara.core.datetime.date_settings import DEFAULT_DATE_FORMAT, DEFAULT_DATETIME_FORMAT


class Date(_datetime.date):
    """A calendar date."""

    __slots__ = ()

    def strftime(self, format=DEFAULT_DATE_FORMAT):
        return super().strftime(format)

    def __str__(self):
        return self.strftime()


class DateTime(_datetime.datetime):
    """A date and time of day in UTC."""

    __slots__ = ()

    def strftime(self, format=DEFAULT_DATETIME_FORMAT):
        return super().strftime(format)

    def __str__(self):
        return self.strftime()
