"""Date deltas and differences: single values and arrays paired element by element."""
import datetime as pydt
import logging

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
BASE_LOGGER = "tolvara.sdk.engines.expression.functions.base"
EXTRA_SUNDAYS = [(2023, 6, 4), (2023, 6, 11), (2023, 6, 18), (2023, 6, 25)]


def d(text):
    return pydt.date(int(text[:4]), int(text[4:6]), int(text[6:]))


def obj(*values):
    return np.array(list(values) + [0], dtype=object)[:-1]


@pytest.fixture
def br_with_sundays():
    for day in EXTRA_SUNDAYS:
        internals.dates_add_holiday("BR", day)
    yield "BR"
    internals.dates_reset_holidays("BR")


DELTAS = [
    ("20230630", [1, 2, 3, 5, 10, -10], "D", None, ["20230701", "20230702", "20230703", "20230705", "20230710",
                                                     "20230620"]),
    ("20230701", [2], "D", None, ["20230703"]),
    ("20230702", [1, 0], "D", None, ["20230703", "20230702"]),
    ("20230630", [1, 5, 10, -5, -10], "B", None, ["20230703", "20230707", "20230714", "20230623", "20230616"]),
    ("20230630", [1, 2, -2], "W", None, ["20230707", "20230714", "20230616"]),
    ("20230630", [1, 3, -2], "M", None, ["20230730", "20230930", "20230430"]),
    ("20230630", [1, 3], "M", "BR", ["20230730", "20230930"]),
    ("20230630", [1, 2, -1], "Y", None, ["20240630", "20250630", "20220630"]),
    ("20230131", [1], "M", None, ["20230228"]),  # the kept day clamps to the month's end
    # Fractions cut toward zero, whatever the unit.
    ("20230630", [10.5, -10.5], "D", None, ["20230710", "20230620"]),
    ("20230630", [10.5, -10.5], "B", None, ["20230714", "20230616"]),
    ("20230630", [2.5, -2.5], "W", None, ["20230714", "20230616"]),
    ("20230630", [3.5, -2.5], "M", None, ["20230930", "20230430"]),
    ("20230630", [2.5, -1.5], "Y", None, ["20250630", "20220630"]),
    ("20230630", [1, 1.0, "1", np.int64(1), np.float64(1.9)], "D", "BR", ["20230701"] * 5),
]


@pytest.mark.parametrize("date,periods,periodicity,calendar,expected", DELTAS)
def test_date_delta(date, periods, periodicity, calendar, expected):
    for period, want in zip(periods, expected):
        got = ENGINE.solve("date_delta(a, p, u, c)", {"a": date, "p": period, "u": periodicity, "c": calendar})
        assert got == want, period


@pytest.mark.parametrize("date,periods,periodicity,expected", [
    ("20230630", [1, 5, 10, -10, 10.5, -10.5], "D", ["20230701", "20230705", "20230710", "20230620", "20230710",
                                                      "20230620"]),
    ("20230614", [1, 5, 10, -10, 10.5, -10.5], "B", ["20230615", "20230621", "20230628", "20230530", "20230628",
                                                      "20230530"]),
])
def test_date_delta_with_added_holidays(br_with_sundays, date, periods, periodicity, expected):
    assert [internals.call_builtin("date_delta", date, p, periodicity, br_with_sundays) for p in periods] == expected


def test_date_delta_arrays(br_with_sundays):
    raw = internals.call_builtin_raw
    same(raw("date_delta", "20230630", np.array([1, 2, 3])), obj(d("20230701"), d("20230702"), d("20230703")))
    same(raw("date_delta", obj(d("20230630"), d("20230701"), d("20230702")), 1),
         obj(d("20230701"), d("20230702"), d("20230703")))
    same(raw("date_delta", obj(d("20230630"), "20230701", None, "date", pydt.datetime(2023, 7, 2, 12), "20230701"),
             obj(1, 2, 3, 1, 0, None)),
         obj(d("20230701"), d("20230703"), None, None, d("20230702"), None))
    same(raw("date_delta", "20230630", obj(1, None, 3), "M", "BR"), obj(d("20230730"), None, d("20230930")))
    for unit, want in [("D", "20230701"), ("W", "20230707"), ("M", "20230730"), ("Y", "20240630")]:
        same(raw("date_delta", obj(None, "20230630", "invalid"), 1, unit, "BR"), obj(None, d(want), None))
    for date in ("20230614", d("20230614")):
        same(raw("date_delta", obj(None, date, "invalid"), 1, "B", "BR"), obj(None, d("20230615"), None))
    same(raw("date_delta", ["20230630", "20230701"], [1, 2]), obj(d("20230701"), d("20230703")))
    same(raw("date_delta", np.array(["20230630", "x"]), 1), obj(d("20230701"), None))
    # A single date value and a date-time as their day.
    for date in (d("20230630"), pydt.datetime(2023, 6, 30, 12)):
        same(raw("date_delta", date, 1, "B"), d("20230703"))
        same(raw("date_delta", date, -5, "B"), d("20230623"))


EMPTY = np.array([], dtype=np.float64)


@pytest.mark.parametrize("args,expected", [
    ((None, 1), None),
    ((None, 1, "B", "BR"), None),
    (("20230630", None), None),
    ((None, np.array([1, 2])), None),
    (("Invalid", 1), None),
    (("invalid", 1, "Y"), None),
    (("20230630", "invalid"), None),
    ((20230630, 1), None),
    ((("20230630",), 1), None),
    (("invalid", np.array([1, 2])), None),  # a single unreadable date with an array of periods
    ((np.array(["20230630"]), "x"), None),
    (([], []), EMPTY),
    ((np.array([], dtype=str), 1, "B"), EMPTY),
    ((np.array([], dtype=str), "20230630", "Y"), EMPTY),
    (("20230630", np.array([], dtype=np.int64)), EMPTY),
    ((np.array([], dtype=object), np.array([], dtype=str)), EMPTY),
])
def test_date_delta_no_answer_and_empty(args, expected):
    same(internals.call_builtin_raw("date_delta", *args), expected)


@pytest.mark.parametrize("args,message", [
    ((obj(d("20230630"), d("20230701"), d("20230702")), np.array([1, 2.0, "3"]), "Y"),
     "`period` array cannot have string type"),
    ((np.array(["20230630"]), ["1"]), "`period` array cannot have string type"),
    ((["20230630", "20230701"], [1]), "`date` and `period` must have the same length"),
    ((["20230630", "20230701"], np.array(["1"])), "`date` and `period` must have the same length"),
    (("20230630", 1, "Q"), "Invalid periodicity. Please choose one of the following: D, B, W, M, Y."),
    (("20230630", 1, "D", "XX"), "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)"),
])
def test_date_delta_refusals(args, message):
    with pytest.raises(ValueError) as e:
        internals.call_builtin("date_delta", *args)
    assert str(e.value) == message


@pytest.mark.parametrize("args", [("20230630", 2**70), ("20230630", -(2**70), "B"), ("99991231", 1),
                                  ("20230630", 10**12, "B"), ("20230630", 10**6, "Y")])
def test_date_delta_beyond_the_date_range(args):
    with pytest.raises(OverflowError) as e:
        internals.call_builtin("date_delta", *args)
    assert str(e.value) == "date value out of range"


def test_date_delta_logs_the_cast_warning_of_an_unreadable_text(caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert internals.call_builtin("date_delta", "invalid", 1) is None
    assert [r.getMessage() for r in caplog.records if r.name == BASE_LOGGER] == [
        "Datetime to_date forced to default: invalid, <class 'str'> -> None, <class 'NoneType'>"]


DIFFS = [
    ("20230614", "20230614", "D", None, 0), ("20230614", "20230614", "W", None, 0),
    ("20230614", "20230614", "M", None, 0), ("20230614", "20230614", "Y", None, 0),
    ("20230614", "20230618", "D", None, 4), ("20230618", "20230614", "D", None, -4),
    ("20230430", "20230502", "B", "ANBIMA", 1), ("20230610", "20230619", "B", None, 6),
    ("20230619", "20230610", "B", None, -6),  # minus the business days in (end, start]
    ("20230614", "20230704", "W", None, 2), ("20230614", "20240101", "M", None, 6),
    ("20230101", "20230401", "M", None, 3), ("20230401", "20230101", "M", None, -3),
    ("20230614", "20320614", "Y", None, 9), ("20200101", "20230101", "Y", None, 3),
    ("20230101", "20200101", "Y", None, -3), ("20230614 10:00:00", "20230618", "D", None, 4),
]


@pytest.mark.parametrize("start,end,periodicity,calendar,expected", DIFFS)
def test_dates_diff(start, end, periodicity, calendar, expected):
    got = ENGINE.solve("dates_diff(a, b, u, c)", {"a": start, "b": end, "u": periodicity, "c": calendar})
    assert got == expected and type(got) is int


def test_dates_diff_ignores_holidays_for_days():
    try:
        internals.dates_add_holiday("BR", (2023, 6, 15))
        internals.dates_add_holiday("BR", (2023, 6, 16))
        assert internals.call_builtin("dates_diff", "20230614", "20230618", "D", "BR") == 4
        assert internals.call_builtin("dates_diff", "20230614", "20230619", "B", "BR") == 1
    finally:
        internals.dates_reset_holidays("BR")


@pytest.mark.parametrize("args,expected", [
    ((np.array(["20230614", "20230615", "20230616"]), np.array(["20230618"] * 3), "D"), np.array([4, 3, 2])),
    ((obj("20230614", "20230615", d("20230616")), "20230618", "D"), np.array([4, 3, 2])),
    ((obj("20230614", "20230615", d("20230616")), d("20230618"), "D"), np.array([4, 3, 2])),
    (("20230614", obj("20230618", "20230619", d("20230620")), "D"), np.array([4, 5, 6])),
    ((d("20230614"), obj("20230618", "20230619", d("20230620")), "D"), np.array([4, 5, 6])),
    ((obj(None, "20230614", "invalid"), "20230618", "D"), obj(None, 4, None)),
    ((obj(None, "20230610", "invalid"), "20230619", "B"), obj(None, 6, None)),
    ((np.array(["20230704", "20230614", "invalid"]), "20230704", "W"), obj(0, 2, None)),
    ((np.array(["20240101", "20230614", "invalid"]), "20240101", "M"), obj(0, 6, None)),
    ((np.array(["20320614", "20230614", "invalid"]), "20320614", "Y"), obj(0, 9, None)),
    ((["20230614", "20230615"], ["20230618", "20230620"]), np.array([4, 5])),
    ((np.array(["20230618"]), pydt.datetime(2023, 6, 14, 23)), np.array([-4])),  # a date-time counts as its day
    (([["20230614"], ["20230615"]], "20230618"), np.array([[4], [3]])),  # nested lists pair in turn
    ((np.array([], dtype=str), np.array([], dtype=str)), EMPTY),
    ((np.array([], dtype=str), "20230618"), EMPTY),
    ((np.array([], dtype=str), "20230619", "B"), EMPTY),
    ((np.array([], dtype=str), "20240101", "M"), EMPTY),
    ((np.array([], dtype=str), "20320614", "Y"), EMPTY),
    ((np.array([], dtype=str), np.array([], dtype=str), "INVALID"), EMPTY),
    ((None, "20230618"), None), (("20230614", None), None), ((None, None), None),
    ((None, "20230618", "B"), None), ((None, None, "Y"), None),
    (("20230614", "Invalid"), None), (("Invalid", "20230614", "M"), None),
    (("invalid", np.array(["20230614"])), None),  # an unreadable text against an array
    ((np.array([], dtype=str), "invalid"), None),
    ((("20230614",), "20230618"), None), ((20230614, "20230618"), None),
])
def test_dates_diff_pairs_and_no_answers(args, expected):
    same(internals.call_builtin_raw("dates_diff", *args), expected)


def test_dates_diff_an_element_that_is_an_array_pairs_in_turn():
    got = internals.call_builtin_raw("dates_diff", obj(np.array(["20230614", "20230615"])), "20230618")
    assert got.shape == (1, 2) and got.tolist() == [[4, 3]]


@pytest.mark.parametrize("args,message", [
    ((np.array(["20230614", "20230615"]), np.array(["20230618"]), "D"),
     "`start_date` and `end_date` must have the same length"),
    ((["20230614"], np.array([], dtype=str)), "`start_date` and `end_date` must have the same length"),
    (("20230731", "20230805", "INVALID"), "Invalid periodicity. Please choose one of the following: D, B, W, M, Y."),
    ((np.array(["x", "20230731"]), "20230805", "d"),
     "Invalid periodicity. Please choose one of the following: D, B, W, M, Y."),
    ((np.array(["20230731"]), "20230805", "B", "XX"), "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)"),
])
def test_dates_diff_refusals(args, message):
    with pytest.raises(ValueError) as e:
        internals.call_builtin("dates_diff", *args)
    assert str(e.value) == message


def _compact(day):
    return f"{day.year:04d}{day.month:02d}{day.day:02d}"


def _outcome(call):
    """The value a call answers, or its exception's class and text."""
    try:
        return "value", call()
    except (TypeError, ValueError, OverflowError) as e:
        return type(e).__name__, str(e)


def _element_by_element(dates, periods, unit, calendar):
    """What pairing answers: date_delta of each pair, the first error ending all,
    the answers gathered as numpy gathers them."""
    many_dates = isinstance(dates, np.ndarray)
    n = len(dates) if many_dates else len(periods)
    results = []
    for i in range(n):
        date = dates[i] if many_dates else dates
        period = periods[i] if isinstance(periods, np.ndarray) else periods
        results.append(internals.call_builtin_raw("date_delta", date, period, unit, calendar))
    return np.array(results)


def _generated_pairs(rng, n):
    ordinals = rng.integers(1, pydt.date.max.toordinal() + 1, n)
    dates = [_compact(pydt.date.fromordinal(int(o))) for o in ordinals]
    near = [_compact(pydt.date(2020, 1, 1) + pydt.timedelta(days=int(k))) for k in rng.integers(0, 3000, n)]
    dates = [a if k % 3 == 0 else b for k, (a, b) in enumerate(zip(dates, near))]
    for k, odd in zip(rng.integers(0, n, 6), ["20230101 12:30:00", "2023-01-01", "20231301", "x", "00010101",
                                             "99991231"]):
        dates[k] = odd
    return np.array(dates), rng.integers(-400, 400, n)


# (dates, periods) as generated, or with one side single; every unit under every calendar.
@pytest.mark.parametrize("unit", ["D", "B", "W", "M", "Y"])
@pytest.mark.parametrize("calendar", [None, "BR", "ANBIMA"])
@pytest.mark.parametrize("shape", ["pairs", "one period", "one np period", "one date", "big periods"])
def test_date_delta_arrays_answer_as_their_pairs(caplog, unit, calendar, shape):
    rng = np.random.default_rng(len(unit + shape) * 7 + len(calendar or ""))
    dates, periods = _generated_pairs(rng, 300)
    if shape == "one period":
        periods = int(periods[0])
    elif shape == "one np period":
        periods = np.int64(periods[1])
    elif shape == "one date":
        dates = "20240229"
    elif shape == "big periods":
        periods = periods * 10_000  # most fail: the first failing pair decides the error
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        expected = _outcome(lambda: _element_by_element(dates, periods, unit, calendar))
        expected_log = [r.getMessage() for r in caplog.records]
        caplog.clear()
        got = _outcome(lambda: internals.call_builtin_raw("date_delta", dates, periods, unit, calendar))
        got_log = [r.getMessage() for r in caplog.records]
    assert got[0] == expected[0], (got, expected)
    if got[0] == "value":
        same(got[1], expected[1])
    else:
        assert got == expected
    assert got_log == expected_log


@pytest.mark.parametrize("periods", [
    np.array([1, -1, 2], dtype=np.int32), np.array([1.5, -1.0, 2.0]), np.array([True, False, True]),
    np.array([1, None, 2], dtype=object), np.array([[1], [2], [3]]),
])
def test_date_delta_arrays_of_other_periods_answer_as_their_pairs(periods):
    dates = np.array(["20230630", "20230701", "x"])
    expected = _outcome(lambda: _element_by_element(dates, periods, "B", "BR"))
    got = _outcome(lambda: internals.call_builtin_raw("date_delta", dates, periods, "B", "BR"))
    assert got[0] == expected[0], (got, expected)
    if got[0] == "value":
        same(got[1], expected[1])
    else:
        assert got == expected
