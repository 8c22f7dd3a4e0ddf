"""The platform's Date and DateTime as callers meet them: compared by value (a
date is 00:00:00 of its day, in UTC), equal values hashing alike, the clock in
UTC unless a zone is named, and the lengths of the compact texts."""
import datetime
import zoneinfo

import pytest

from expression import _internals
from tolvara.core.datetime import Date, DateTime, date_settings

UTC = datetime.timezone.utc
MINUS_FIVE = datetime.timezone(datetime.timedelta(hours=-5))


class NoOffset(datetime.tzinfo):
    """A zone that gives no offset: the host reads its date-times as naive."""

    def utcoffset(self, moment):
        return None

    def __repr__(self):
        return "NoOffset()"


@pytest.mark.parametrize("date, moment, relation", [
    (Date(2023, 1, 1), DateTime(2023, 1, 1), "=="),
    (Date(2023, 1, 1), DateTime(2023, 1, 1, 0, 0, 0, 0), "=="),
    (Date(2023, 1, 1), DateTime(2023, 1, 1, tzinfo=UTC), "=="),
    (Date(2023, 1, 1), DateTime(2022, 12, 31, 19, tzinfo=MINUS_FIVE), "=="),  # 00:00 UTC
    (Date(2023, 1, 1), DateTime(2023, 1, 1, 0, 0, 0, 1), "<"),
    (Date(2023, 1, 1), DateTime(2023, 1, 1, 12, 30), "<"),
    (Date(2023, 1, 1), DateTime(2023, 1, 1, tzinfo=MINUS_FIVE), "<"),  # 05:00 UTC
    (Date(2023, 1, 1), DateTime(2023, 1, 1, tzinfo=NoOffset()), "=="),
    (Date(2023, 1, 1), DateTime(2023, 1, 1, 5, tzinfo=NoOffset()), "<"),
    (Date(2023, 1, 2), DateTime(2023, 1, 1, 23, 59, 59), ">"),
    (Date(1, 1, 1), DateTime(1, 1, 1), "=="),
    (Date(9999, 12, 31), DateTime(9999, 12, 31, 23, 59, 59, 999999), "<"),
])
def test_a_date_and_a_date_time_compare_by_value_both_ways(date, moment, relation):
    equal, before = relation == "==", relation == "<"
    after = not equal and not before
    assert (date == moment, moment == date) == (equal, equal)
    assert (date != moment, moment != date) == (not equal, not equal)
    assert (date < moment, moment > date) == (before, before)
    assert (date <= moment, moment >= date) == (equal or before, equal or before)
    assert (date > moment, moment < date) == (after, after)
    assert (date >= moment, moment <= date) == (equal or after, equal or after)
    if equal:
        assert hash(date) == hash(moment)
        assert len({date, moment}) == 1 and {date: "x"}[moment] == "x"


def test_values_of_one_kind_and_the_hosts_keep_their_own_rules():
    day, moment = Date(2023, 1, 1), DateTime(2023, 1, 1, 12)
    assert day == datetime.date(2023, 1, 1) and hash(day) == hash(datetime.date(2023, 1, 1))
    assert moment == datetime.datetime(2023, 1, 1, 12) and hash(moment) == hash(datetime.datetime(2023, 1, 1, 12))
    assert DateTime(2023, 1, 1) == datetime.date(2023, 1, 1)
    assert sorted([DateTime(2023, 1, 1, 5), Date(2023, 1, 1), Date(2022, 12, 31)]) == [
        Date(2022, 12, 31), Date(2023, 1, 1), DateTime(2023, 1, 1, 5)]
    assert Date(2023, 1, 1) != "20230101" and DateTime(2023, 1, 1) != 0
    with pytest.raises(TypeError):
        Date(2023, 1, 1) < "20230102"
    assert not isinstance(DateTime(2023, 1, 1), Date)
    assert bool(Date(1, 1, 1)) and bool(DateTime(1, 1, 1))


class HostsOwn(datetime.datetime):
    pass


@pytest.mark.parametrize("moment", [
    datetime.datetime(2023, 1, 1), datetime.datetime(2023, 1, 1, tzinfo=UTC), datetime.datetime(2023, 1, 1, 12),
    HostsOwn(2023, 1, 1)])
@pytest.mark.parametrize("day", [Date(2023, 1, 1), type("OwnDate", (Date,), {})(2023, 1, 1)])
def test_a_date_and_the_hosts_date_time_compare_as_the_host_compares_them_both_ways(day, moment):
    # The host's date-time answers first from the left and holds a date unequal
    # and unordered; the date answers alike from the left.
    assert (day == moment, moment == day, day != moment, moment != day) == (False, False, True, True)
    assert len({day, moment}) == 2
    for compare in (lambda: day < moment, lambda: moment > day, lambda: day >= moment, lambda: moment <= day):
        with pytest.raises(TypeError):
            compare()


def test_dates_from_a_formula_compare_with_the_callers():
    day = _internals.call_builtin_raw("from_iso_format", "2023-06-30T00:00:00")
    moment = _internals.call_builtin_raw("from_iso_format", "2023-06-30T12:30:45", True)
    assert type(day) is Date and day == DateTime(2023, 6, 30)
    assert type(moment) is DateTime and moment == DateTime(2023, 6, 30, 12, 30, 45) and moment > day


def utc_clock():
    return datetime.datetime.now(UTC).replace(tzinfo=None)


@pytest.mark.parametrize("zone", [None, "America/New_York", "Asia/Kolkata", zoneinfo.ZoneInfo("Asia/Tokyo")])
def test_now_reads_the_clock_in_utc_unless_a_zone_is_named(zone):
    before = utc_clock()
    now = DateTime.now() if zone is None else DateTime.now(zone)
    after = utc_clock()
    assert type(now) is DateTime

    def on_the_zones_clock(t):
        if zone is None:
            return t
        named = zoneinfo.ZoneInfo(zone) if isinstance(zone, str) else zone
        return t.replace(tzinfo=UTC).astimezone(named).replace(tzinfo=None)

    # A zone named is attached: the fields are its clock, the instant the same.
    assert (now.tzinfo is None) == (zone is None)
    assert on_the_zones_clock(before) <= now.replace(tzinfo=None) <= on_the_zones_clock(after)


def test_now_agrees_with_the_formulas_now():
    for zone in (None, "America/New_York"):
        mine = DateTime.now(zone).replace(tzinfo=None)  # the zone's clock, as the formula's now answers it
        formulas = _internals.call_builtin_raw("now", zone) if zone else _internals.call_builtin_raw("now")
        assert abs((formulas - mine).total_seconds()) < 5


@pytest.mark.parametrize("zone, error, message", [
    ("Nowhere/Atlantis", KeyError, "'No time zone found with key Nowhere/Atlantis'"),
    (3, TypeError, "tzinfo argument must be None or of a tzinfo subclass, not type 'int'"),
])
def test_now_refuses_what_names_no_zone(zone, error, message):
    with pytest.raises(error) as e:
        DateTime.now(zone)
    assert str(e.value) == message


def test_compact_text_lengths():
    assert date_settings.DEFAULT_DATE_FORMAT_LEN == 8 == len(Date(2025, 7, 4).strftime())
    assert date_settings.DEFAULT_DATE_TIME_FORMAT_LEN == 17 == len(DateTime(2025, 7, 4, 12, 30).strftime())


@pytest.mark.parametrize("first", ["import tolvara.core.datetime", "import expression"])
def test_the_date_package_has_its_c_methods_whichever_is_imported_first(first):
    import subprocess
    import sys

    code = (f"{first}\nfrom tolvara.core.datetime import Date, DateTime\n"
            "d = Date(2024, 3, 15)\n"
            "print(d.quarter, d.diff(Date(2024, 3, 18)), d.is_business_day(), Date.strptime('20240315') == d,"
            " d == DateTime(2024, 3, 15), hash(d) == hash(DateTime(2024, 3, 15)))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["1", "3", "True", "True", "True", "True"]
