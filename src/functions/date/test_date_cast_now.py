"""The date cast and the current date, date-time and time of day."""
import datetime
import re

import numpy as np
import pytest

from date_expect import cast_warnings, expect_refusal, forced
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals
from tolvara.core.datetime import Date, DateTime

ENGINE = Expression()
DATE_2023_07_04 = datetime.date(2023, 7, 4)


@pytest.mark.parametrize("args,expected,warnings", [
    ((None,), None, [forced("None", "NoneType")]),
    (("invalid",), None, [forced("invalid", "str")]),
    ((141212,), None, [forced("141212", "int")]),
    ((20230704,), None, [forced("20230704", "int")]),
    ((True,), None, [forced("True", "bool")]),
    (("2023-07-04",), None, [forced("2023-07-04", "str")]),
    (("20231515",), None, [forced("20231515", "str")]),
    (("20230704",), "20230704", []),
    (("20230704", None, True), "20230704", []),
    (("20231231 23:59:59",), "20231231 23:59:59", []),
    (("20231231 23:59:59", None, True), "20231231", []),
    (("20231231 23:59:59", None, "yes"), "20231231", []),
    (("20231231 23:59:59", None, 0), "20231231 23:59:59", []),
    # The default comes back as given, never cast itself.
    (("invalid", "20230704"), "20230704", [forced("invalid", "str", "20230704", "str")]),
    (("invalid", 1.5), 1.5, [forced("invalid", "str", "1.5", "float")]),
])
def test_cast_date_single_values(caplog, args, expected, warnings):
    assert typed(internals.call_builtin("cast_date", *args)) == typed(expected)
    assert cast_warnings(caplog) == warnings


def test_cast_date_makes_dates_and_date_times():
    same(internals.call_builtin_raw("cast_date", "20230704"), DATE_2023_07_04)
    same(internals.call_builtin_raw("cast_date", "20231231 23:59:59"), datetime.datetime(2023, 12, 31, 23, 59, 59))


@pytest.mark.parametrize("values,args,expected", [
    (np.array([None, None, None], dtype=object), (), np.array([None, None, None], dtype=object)),
    (np.array(["2023-07-04", "invalid", "20231515", 141212]), (), np.array([None] * 4, dtype=object)),
    (np.array(["20230704", "20230804", "20220704"]), (),
     np.array([DATE_2023_07_04, datetime.date(2023, 8, 4), datetime.date(2022, 7, 4)], dtype=object)),
    (np.array(["2023-07-04", "invalid", 141212], dtype=object), (1,), np.array([1, 1, 1])),
    (np.array(["20230704", "invalid", 141212], dtype=object), (1,), np.array([DATE_2023_07_04, 1, 1], dtype=object)),
    (np.array(["2023-07-04", "invalid", 141212], dtype=object), (None,), np.array([None] * 3, dtype=object)),
    (np.array(["20230704", "invalid", 141212], dtype=object), (None,),
     np.array([DATE_2023_07_04, None, None], dtype=object)),
    (np.array(["20230704 10:00:00"]), (None, True), np.array([DATE_2023_07_04], dtype=object)),
    (np.array([], dtype=str), (), np.array([])),
])
def test_cast_date_arrays(values, args, expected):
    same(internals.call_builtin_raw("cast_date", values, *args), expected)


def test_cast_date_array_warns_once_per_element_with_its_own_type(caplog):
    internals.call_builtin("cast_date", np.array(["x", "20230704", "141212"]))
    assert cast_warnings(caplog) == [forced("x", "numpy.str_"), forced("141212", "numpy.str_")]


def test_cast_date_flag_without_truth_value_falls_back_where_it_decides(caplog):
    flag = np.array([True, False])
    assert internals.call_builtin("cast_date", "20231231 23:59:59", None, flag) is None
    assert internals.call_builtin("cast_date", "20231231", None, flag) == "20231231"
    assert cast_warnings(caplog) == [forced("20231231 23:59:59", "str")]


def test_cast_date_through_formulas():
    assert ENGINE.solve('cast_date("20230704")', {}) == "20230704"
    assert ENGINE.solve("cast_date(a, 0)", {"a": ["20230704", "nope"]}) == ["20230704", 0]
    assert ENGINE.solve("get_year(cast_date(a, None, True))", {"a": "20231231 23:59:59"}) == 2023


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("cast_date", "a", None, False, 1), TypeError,
     "func_cast_date takes 3 arguments but 4 was given."),
    (lambda: internals.call_builtin("cast_date", ["20230704"]), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("today", 1), TypeError,
     "func_today() takes 0 positional arguments but 1 was given"),
    (lambda: internals.call_builtin("now", None, None), TypeError,
     "func_now() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda: internals.call_builtin("time", "Nowhere/Atlantis"), KeyError, "'No time zone found with key Nowhere/Atlantis'"),
    (lambda: internals.call_builtin("now", 3), TypeError,
     "tzinfo argument must be None or of a tzinfo subclass, not type 'int'"),
])
def test_cast_and_clock_refusals(call, error, message):
    expect_refusal(call, error, message)


def _utc_now():
    return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)


@pytest.mark.parametrize("zone", [None, "America/New_York", "Asia/Kolkata"])
def test_now_and_time_read_the_clock_of_the_zone(zone):
    from zoneinfo import ZoneInfo
    before = _utc_now()
    now = internals.call_builtin_raw("now", zone) if zone else internals.call_builtin_raw("now")
    clock = internals.call_builtin_raw("time", zone) if zone else internals.call_builtin_raw("time")
    after = _utc_now()
    assert type(now) is DateTime and type(clock) is datetime.time

    def wall(t):
        if zone is None:
            return t
        return t.replace(tzinfo=datetime.timezone.utc).astimezone(ZoneInfo(zone)).replace(tzinfo=None)

    assert wall(before) - datetime.timedelta(seconds=1) <= now <= wall(after) + datetime.timedelta(seconds=1)
    clock_then = datetime.datetime.combine(now.date(), clock)
    assert abs((clock_then - now).total_seconds()) < 5 or abs((clock_then - now).total_seconds()) > 86000


def test_clock_results_reach_the_caller_as_compact_texts():
    today = ENGINE.solve("today()", {})
    assert re.fullmatch(r"\d{8}", today)
    assert today in {_utc_now().strftime("%Y%m%d"), (_utc_now() - datetime.timedelta(seconds=5)).strftime("%Y%m%d")}
    assert re.fullmatch(r"\d{8} \d\d:\d\d:\d\d", ENGINE.solve("now()", {}))
    assert re.fullmatch(r"\d\d:\d\d:\d\d", ENGINE.solve('time("America/New_York")', {}))
    assert type(internals.call_builtin_raw("today")) is Date
    # A date made in the formula is a date to the others, with no warning.
    assert ENGINE.solve("get_year(now()) == get_year(today()) or get_month(today()) == 1", {}) is True


ELEMENT_WISE = (["cast_date", "to_iso_format", "to_date_format", "to_timestamp", "to_ordinal_days", "from_iso_format",
                 "from_timestamp", "from_date_format", "from_ordinal_days", "get_year", "get_quarter", "get_month",
                 "get_month_name", "get_week_of_year", "get_week_of_month", "get_day", "get_day_name",
                 "get_day_of_week", "get_day_of_year", "get_hour", "get_minute", "get_second"]
                + [f"{kind}_{which}_day_of_{period}" for kind in ("get", "is") for which in ("first", "last")
                   for period in ("week", "month", "quarter", "year")])


@pytest.mark.parametrize("name", ELEMENT_WISE)
def test_element_wise_date_built_ins_are_registered_behind_the_wrapper(name):
    expect_refusal(lambda: internals.call_builtin(name), TypeError,
                   "vectorize.<locals>.wrapper() missing 1 required positional argument: 'value'")


def test_clock_built_ins_are_registered_as_they_are():
    # Not behind the element-wise wrapper: called with nothing, each answers one value of its kind.
    kinds = {"now": DateTime, "today": Date, "time": datetime.time}
    assert {name: type(internals.call_builtin_raw(name)) for name in kinds} == kinds
