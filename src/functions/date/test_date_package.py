"""The date package's methods and the date built-ins answer alike: one table of
dates, calendars and periodicities run through both, and what the package
promises of its own (texts, fields, timestamps, arithmetic)."""
import datetime
import random
import re
import time
import zoneinfo

import pytest

from expression import Expression
from tolvara.core.datetime import Date, DateTime, calendar
from tolvara.core.datetime.date_mixin import timedelta

ENGINE = Expression()
CALENDARS = [None, "BR", "ANBIMA"]
PERIODS = ["week", "month", "quarter", "year"]
PERIOD_OPERATIONS = [f"{w}_day_of_{p}" for w in ("get_first", "get_last", "is_first", "is_last") for p in PERIODS]


def _dates():
    """Holidays and their neighbours, month and year ends, leap days, and dates
    drawn from 1900 to 2100."""
    rng = random.Random(15101)
    days = set()
    for year in (1999, 2000, 2023, 2024, 2025):
        for holiday in calendar.get_holidays("BR", [year]):
            days.update(holiday + timedelta(days=k) for k in range(-3, 4))
        days.update(Date(year, m, 1) - timedelta(days=k) for m in range(1, 13) for k in range(3))
    days.update([Date(2024, 2, 29), Date(2000, 2, 29), Date(1900, 2, 28), Date(2, 1, 1), Date(9998, 12, 1)])
    start = Date(1900, 1, 1).toordinal()
    days.update(Date.fromordinal(rng.randrange(start, start + 200 * 366)) for _ in range(300))
    return sorted(days)


DATES = _dates()
TEXTS = [d.strftime() for d in DATES]


def compact(value):
    """What a formula hands back for a package answer."""
    if isinstance(value, (Date, DateTime)):
        return value.strftime()
    return value


def solve(formula, **variables):
    return ENGINE.solve(formula, variables)


@pytest.mark.parametrize("operation", PERIOD_OPERATIONS)
@pytest.mark.parametrize("bizdays", [False, True])
@pytest.mark.parametrize("cal", CALENDARS)
def test_period_operations_answer_as_the_built_ins(operation, bizdays, cal):
    got = solve(f"{operation}(d, {bizdays}, c)", d=TEXTS, c=cal)
    expected = [compact(getattr(d, operation)(bizdays=bizdays, calendar=cal)) for d in DATES]
    assert got == expected


@pytest.mark.parametrize("cal", CALENDARS)
def test_business_days_answer_as_the_built_ins(cal):
    assert solve("is_bday(d, c)", d=TEXTS, c=cal) == [Date.is_business_day(d, calendar=cal) for d in DATES]
    for built_in, phrase in (("next_bizday", "next bizday"), ("previous_bizday", "previous bizday")):
        expected = [compact(Date.get_date_from_expression(phrase, d.year, d.month, d.day, cal)) for d in DATES]
        assert solve(f"{built_in}(d, c)", d=TEXTS, c=cal) == expected
    for d in DATES[::9]:
        for position in ("1st", "third", "21st", "23rd"):
            expected = Date.get_date_from_expression(f"{position} bizday", d.year, d.month, calendar=cal)
            assert solve("nth_bizday(p, m, y, c)", p=position, m=d.month, y=d.year, c=cal) == compact(expected)
        for position in ("first", "second", "third"):
            for direction in ("after", "before"):
                expected = Date.get_date_from_expression(
                    f"{position} bizday {direction} {d.day}th day", d.year, d.month, calendar=cal)
                got = solve(f"bizday_{direction}_specific_day(p, d, c)", p=position, d=d.strftime(), c=cal)
                assert got == compact(expected)
                expected = Date.get_date_from_expression(
                    f"{position} Wed bizday {direction} {d.day}th day", d.year, d.month, calendar=cal)
                got = solve(f'bizday_{direction}_specific_weekday(p, "Wed", d, c)', p=position, d=d.strftime(), c=cal)
                assert got == compact(expected)


@pytest.mark.parametrize("periodicity", ["D", "B", "W", "M", "Y"])
@pytest.mark.parametrize("cal", CALENDARS)
def test_deltas_and_differences_answer_as_the_built_ins(periodicity, cal):
    rng = random.Random(periodicity)
    days = [d for d in DATES if 1800 < d.year < 9000]
    periods = [rng.randrange(-400, 400) for _ in days]
    got = solve("date_delta(d, n, p, c)", d=[d.strftime() for d in days], n=periods, p=periodicity, c=cal)
    assert got == [d.delta(period=n, periodicity=periodicity, calendar=cal).strftime() for d, n in zip(days, periods)]
    for call in (lambda: Date(2, 1, 1).delta(-900, periodicity, cal), lambda: solve(f'date_delta("00020101", -900, "{periodicity}", c)', c=cal)):
        with pytest.raises(OverflowError, match="date value out of range"):
            call()
    ends = DATES[::-1]
    got = solve("dates_diff(a, b, p, c)", a=TEXTS, b=TEXTS[::-1], p=periodicity, c=cal)
    assert got == [Date.diff(a, b, periodicity, cal) for a, b in zip(DATES, ends)]


@pytest.mark.parametrize("cal", CALENDARS)
def test_day_ranges_count_as_days_range_does(cal):
    for a, b in zip(DATES[::7], DATES[3::7]):
        start, end = DateTime.date_to_date_time(a), DateTime.date_to_date_time(b)
        assert solve("days_range(a, b)", a=a.strftime(), b=b.strftime()) == len(DateTime.days_range(start, end))
        expected = len(DateTime.bizdays_range(start, end, cal))
        assert solve('days_range(a, b, "B", c)', a=a.strftime(), b=b.strftime(), c=cal) == expected
        assert expected == sum(1 for d in DateTime.days_range(start, end) if Date.is_business_day(d, calendar=cal))


def test_an_unknown_periodicity_or_calendar_is_refused_alike():
    message = "Invalid periodicity. Please choose one of the following: D, B, W, M, Y."
    for call in (lambda: Date(2023, 6, 30).delta(1, "Q"), lambda: Date.diff(Date(2023, 6, 30), Date(2024, 1, 1), "Q"),
                 lambda: solve('date_delta("20230630", 1, "Q")'), lambda: solve('dates_diff("20230630", "20240101", "Q")')):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == message
    for call in (lambda: Date(2023, 6, 30).is_business_day("NYSE"), lambda: solve('is_bday("20230630", "NYSE")'),
                 lambda: Date(2023, 6, 30).get_last_day_of_month(calendar=3), lambda: calendar.get_holidays("X", [1])):
        with pytest.raises(ValueError, match="Unknown holiday calendar"):
            call()


FIELDS = ["year", "quarter", "month", "month_name", "week_of_year", "week_of_month", "day", "day_name",
          "day_of_year"]


def test_fields_answer_as_the_built_ins():
    moments = [DateTime(d.year, d.month, d.day, d.day % 24, 7, 59) for d in DATES]
    for field in FIELDS:
        assert solve(f"get_{field}(d)", d=TEXTS) == [getattr(d, field) for d in DATES], field
        assert solve(f"get_{field}(d)", d=[m.strftime() for m in moments]) == [getattr(m, field) for m in moments]
    assert solve("get_day_of_week(d)", d=TEXTS) == [d.weekday() for d in DATES]
    for field in ("hour", "minute", "second"):
        assert solve(f"get_{field}(d)", d=[m.strftime() for m in moments]) == [getattr(m, field) for m in moments]


def test_texts_and_timestamps_answer_as_the_built_ins():
    moments = [DateTime(d.year, d.month, d.day, 12, 30, 45) for d in DATES]
    assert solve("to_iso_format(d)", d=TEXTS) == [d.isoformat() for d in DATES]
    assert solve("to_iso_format(d)", d=[m.strftime() for m in moments]) == [m.isoformat() for m in moments]
    for form in ("%d/%m/%Y", "%A %j %U %B", "%Y%m%d"):
        assert solve("to_date_format(d, f)", d=TEXTS, f=form) == [d.strftime(form) for d in DATES]
    assert solve("to_timestamp(d)", d=TEXTS) == [DateTime.date_to_date_time(d).timestamp() for d in DATES]
    stamps = [m.timestamp() for m in moments]
    assert solve("from_timestamp(s, True)", s=stamps) == [DateTime.fromtimestamp(s).strftime() for s in stamps]
    isos = [m.isoformat() for m in moments]
    assert solve("from_iso_format(t, True)", t=isos) == [DateTime.fromisoformat(t).strftime() for t in isos]
    texts = [d.strftime("%d/%m/%Y") for d in DATES]
    assert solve('from_date_format(t, "%d/%m/%Y")', t=texts) == [Date.strptime(t, "%d/%m/%Y").strftime() for t in texts]


@pytest.mark.parametrize("call, expected", [
    (lambda: Date.strptime("20230630"), Date(2023, 6, 30)),
    (lambda: Date.strptime("20230630 12:30:45"), Date(2023, 6, 30)),
    (lambda: DateTime.strptime("20230630 12:30:45"), DateTime(2023, 6, 30, 12, 30, 45)),
    (lambda: DateTime.strptime("20230630"), DateTime(2023, 6, 30)),
    (lambda: DateTime.strptime("2023/06/30", "%Y/%m/%d"), DateTime(2023, 6, 30)),
    (lambda: DateTime.strptime("2023-06-30 12:30 +0300", "%Y-%m-%d %H:%M %z"), DateTime(2023, 6, 30, 9, 30)),
    (lambda: Date.fromisoformat("00010101"), Date(1, 1, 1)),
    (lambda: Date.fromisoformat("2023-06-30"), Date(2023, 6, 30)),
    (lambda: DateTime.fromisoformat("2023-06-30T12:30:45"), DateTime(2023, 6, 30, 12, 30, 45)),
    (lambda: DateTime.fromisoformat("2023-06-30T12:30:45-03:00"), DateTime(2023, 6, 30, 15, 30, 45)),
    (lambda: DateTime.fromtimestamp(1677776015), DateTime(2023, 3, 2, 16, 53, 35)),
    (lambda: DateTime.date_to_date_time(Date(2023, 6, 30), "FIRST_MINUTE"), DateTime(2023, 6, 30)),
    (lambda: Date.strptime("20230630").timestamp(), 1688083200.0),
    (lambda: DateTime(2023, 6, 30).timestamp(), 1688083200.0),
    (lambda: DateTime(2023, 6, 30, 9, tzinfo=datetime.timezone(datetime.timedelta(hours=9))).timestamp(), 1688083200.0),
    (lambda: Date(2025, 7, 4).strftime(), "20250704"),
    (lambda: DateTime(2025, 7, 4, 12, 30).strftime(), "20250704 12:30:00"),
    (lambda: DateTime(2025, 7, 4, 12, 30).strftime("%H:%M %Z"), "12:30 UTC"),
    (lambda: Date(2023, 6, 30).isoformat(), "2023-06-30"),
    (lambda: DateTime(2023, 6, 30, 12, 30, 45).isoformat(), "2023-06-30T12:30:45+00:00"),
    (lambda: DateTime(2023, 6, 30, 12, 30, 45).isoformat(" "), "2023-06-30 12:30:45"),
    (lambda: (Date(2023, 1, 1).week_of_year, Date(2023, 12, 31).week_of_year), (1, 53)),
    (lambda: (Date(2023, 6, 30).week_of_month, Date(2023, 6, 7).week_of_month, Date(2023, 6, 8).week_of_month),
     (5, 1, 2)),
    (lambda: (Date(2023, 1, 1).day_name, Date(2023, 1, 1).month_name, Date(2023, 1, 1).weekday()),
     ("Sunday", "January", 6)),
    (lambda: (Date(2023, 11, 5).quarter, Date(2024, 12, 31).day_of_year), (4, 366)),
    (lambda: (DateTime(2023, 6, 30, 23, 59, 59).hour, DateTime(2023, 6, 30, 23, 59, 59).quarter), (23, 2)),
    (lambda: Date.ensure(DateTime(2023, 6, 30, 23, 59)), Date(2023, 6, 30)),
    (lambda: Date.ensure(DateTime(2023, 6, 30, 23, tzinfo=datetime.timezone(datetime.timedelta(hours=-3)))),
     Date(2023, 7, 1)),
    (lambda: Date.ensure(datetime.date(2023, 6, 30)), Date(2023, 6, 30)),
    (lambda: (Date(2023, 7, 1) - Date(2023, 6, 1)).days, 30),
    (lambda: DateTime(2023, 6, 30, 12) + timedelta(days=2), DateTime(2023, 7, 2, 12)),
    (lambda: type(Date(2023, 6, 30) + timedelta(days=2)), Date),
    (lambda: Date(2023, 1, 31).delta(period=1, periodicity="M"), Date(2023, 2, 28)),
    (lambda: Date(2023, 4, 28).delta(1, "B", "ANBIMA"), Date(2023, 5, 2)),
    (lambda: Date.diff(Date(2023, 4, 30), Date(2023, 5, 2), "B", "ANBIMA"), 1),
    (lambda: len(DateTime.bizdays_range(DateTime(2024, 1, 1), DateTime(2024, 12, 31), "BR")), 252),
    (lambda: DateTime.bizdays_range(DateTime(2023, 7, 1), DateTime(2023, 7, 5)), [Date(2023, 7, 3), Date(2023, 7, 4)]),
    (lambda: DateTime.days_range(DateTime(2023, 7, 5), DateTime(2023, 7, 5)), []),
    (lambda: [Date.is_string_date(v) for v in ("20230701", "20241231", "Any", "20230701.0", "20231515", 20230701.0)],
     [True, True, False, False, False, False]),
    (lambda: Date.get_date_from_expression("next bizday", 2024, 12, 31, "ANBIMA"), Date(2025, 1, 2)),
    (lambda: Date.get_date_from_expression("2nd Mon bizday after 1th day", 2023, 5, calendar="BR"), Date(2023, 5, 15)),
    (lambda: Date.get_date_from_expression("3rd bizday", 2023, 2, calendar=None), Date(2023, 2, 3)),
    (lambda: Date.get_date_from_expression("23rd bizday", 2023, 2), None),
    (lambda: Date(2023, 6, 14).get_first_day_of_week(), Date(2023, 6, 11)),
    (lambda: Date(2023, 6, 18).get_first_day_of_week(bizdays=True), Date(2023, 6, 19)),
    (lambda: Date(2023, 1, 14).get_first_day_of_month(False, "BR"), Date(2023, 1, 2)),
    (lambda: Date(2023, 6, 9).is_last_day_of_week(True), True),
    (lambda: calendar.get_holidays("BR", [2024])[Date(2024, 11, 20)], "Dia Nacional de Zumbi e da Consciência Negra"),
    (lambda: Date(2023, 11, 20) in calendar.get_holidays("ANBIMA", (2023,)), False),
    # A str may hold lone surrogates: read as the text it is, as datetime reads it.
    (lambda: DateTime.strptime("\ud800 2023", "\ud800 %Y"), DateTime(2023, 1, 1)),
    (lambda: (Date(2023, 6, 30).strftime("%Y\udc80"), DateTime(2023, 6, 30).strftime("\ud800%d")),
     ("2023\udc80", "\ud80030")),
    (lambda: Date.is_string_date("2023070\ud800"), False),
    (lambda: sorted(calendar.get_holidays("ANBIMA", range(2023, 2025))) == sorted(
        {**calendar.get_holidays("BR", [2023]), **calendar.get_holidays("BR", [2024])}), True),
])
def test_what_the_package_answers(call, expected):
    got = call()
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("call, error, message", [
    (lambda: Date.strptime("20231515"), ValueError, "unconverted data remains: 15"),
    (lambda: DateTime.strptime("20231515 00:00:00"), ValueError, "does not match format"),
    (lambda: DateTime.strptime("2023-06-30", "%Y/%m/%d"), ValueError, "does not match format '%Y/%m/%d'"),
    (lambda: Date.strptime(20230630), TypeError, "must be str, not int"),
    (lambda: Date.fromisoformat("2023-13-01"), ValueError, "month must be in 1..12"),
    (lambda: Date.fromisoformat("2023-06-30T12:00"), ValueError, "Invalid isoformat string"),
    (lambda: Date.fromisoformat("2023-06-30\ud800"), ValueError, "Invalid isoformat string: '2023-06-30\\ud800'"),
    (lambda: DateTime.fromisoformat("\udfff"), ValueError, "Invalid isoformat string: '\\udfff'"),
    (lambda: Date.strptime("2023063\ud800"), ValueError, "unconverted data remains: \ud800"),
    (lambda: Date.get_date_from_expression("\ud800 bizday", 2023, 6), ValueError, "Invalid date expression: \ud800"),
    (lambda: DateTime.fromtimestamp(float("nan")), ValueError, ""),
    (lambda: DateTime.fromtimestamp(1e12), OverflowError, ""),
    (lambda: DateTime(1, 1, 2) + timedelta(days=-2), OverflowError, "date value out of range"),
    (lambda: Date(1, 1, 1) - timedelta(days=1), OverflowError, "date value out of range"),
    (lambda: Date(1, 1, 3).delta(-1, "W"), OverflowError, "date value out of range"),
    (lambda: Date.ensure("20230630"), TypeError, "Date.ensure takes a date or a date-time, not str"),
    (lambda: DateTime.date_to_date_time(Date(2023, 6, 30), "NOON"), ValueError, "Unknown time of day"),
    (lambda: Date.get_date_from_expression("someday", 2023, 6), ValueError, "Invalid date expression: someday"),
    (lambda: DateTime.now("Mars/Olympus"), KeyError, "No time zone found with key Mars/Olympus"),
    # An argument that is no date is named, not read as one.
    (lambda: Date(2023, 6, 30).diff(None), TypeError, "diff() argument 'end' must be a date or a date-time, not NoneType"),
    (lambda: DateTime(2023, 6, 30).diff("20230701", "B"), TypeError, "argument 'end' must be a date or a date-time, not str"),
    (lambda: Date(2023, 6, 30).diff(), TypeError, "diff() missing required argument 'end'"),
    (lambda: Date(2023, 6, 30).delta(period=1, days=2), TypeError, "delta() got an unexpected keyword argument 'days'"),
    (lambda: Date(2023, 6, 30).is_business_day("BR", "ANBIMA"), TypeError, "takes at most 1 arguments (2 given)"),
    (lambda: Date.bizdays_range(None, Date(2023, 7, 1)), TypeError,
     "bizdays_range() argument 'start' must be a date or a date-time, not NoneType"),
    (lambda: Date.bizdays_range(Date(2023, 7, 1), 20230801), TypeError, "argument 'end' must be a date or a date-time, not int"),
    (lambda: DateTime.date_to_date_time(None), TypeError, "date_to_date_time() argument 'date' must be a date, not NoneType"),
    (lambda: calendar.get_holidays("BR", [2**63]), OverflowError, "get_holidays() year 9223372036854775808 is out of range"),
    (lambda: calendar.get_holidays("BR", [2024, -2**40]), OverflowError, "year -1099511627776 is out of range"),
    (lambda: calendar.get_holidays("BR", [2024.0]), TypeError, "'float' object cannot be interpreted as an integer"),
    (lambda: calendar.get_holidays("XX", []), ValueError, "Unknown holiday calendar: XX"),
])
def test_what_the_package_refuses(call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()


def test_the_clock():
    before = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    now = DateTime.now()
    after = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    assert type(now) is DateTime and before <= now <= after
    assert Date.today() in (Date.ensure(before), Date.ensure(after))
    assert isinstance(DateTime.now("America/New_York").time(), datetime.time)


@pytest.mark.parametrize("zone", ["America/New_York", "Asia/Kolkata", "UTC", zoneinfo.ZoneInfo("Asia/Tokyo")])
def test_now_in_a_zone_is_the_same_instant_on_that_zones_clock(zone):
    named = zoneinfo.ZoneInfo(zone) if isinstance(zone, str) else zone
    start = time.time()
    now = DateTime.now(zone)
    end = time.time()
    assert type(now) is DateTime and now.tzinfo == named
    assert start - 1e-3 <= now.timestamp() <= end + 1e-3  # one instant, whatever the zone
    wall = datetime.datetime.fromtimestamp(now.timestamp(), named).replace(tzinfo=None)
    assert now.replace(tzinfo=None) == wall  # its fields are the zone's clock
    assert str(now) == wall.strftime("%Y%m%d %H:%M:%S")
