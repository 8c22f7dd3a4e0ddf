"""The business day next to a date and the business-day test, through `solve`
and the registry."""
import datetime as pydt
import logging

import numpy as np
import pytest

from expected_values import same
from date_expect import BASE_LOGGER, cast_warnings, date_of, forced
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NONE_WARNING = forced("None", "NoneType")
d = date_of
warnings_of = cast_warnings


NEIGHBOURS = [
    ("previous_bizday", "20240101", "BR", "20231229"),
    ("previous_bizday", "20240106", "ANBIMA", "20240105"),
    ("previous_bizday", "20240107", "ANBIMA", "20240105"),
    ("previous_bizday", "20241116", "ANBIMA", "20241114"),
    ("previous_bizday", "20241118", "BR", "20241114"),
    ("previous_bizday", "20241121", "ANBIMA", "20241119"),
    ("previous_bizday", "20240215", "BR", "20240214"),
    ("previous_bizday", "20241111", None, "20241108"),
    ("previous_bizday", "20240103", "BR", "20240102"),
    ("previous_bizday", "20240501", "BR", "20240430"),
    ("previous_bizday", "20240419", "BR", "20240418"),
    ("previous_bizday", "20241010", "BR", "20241009"),
    ("previous_bizday", "20240623", "BR", "20240621"),
    ("previous_bizday", "20240928", "BR", "20240927"),
    ("previous_bizday", "20241117", "BR", "20241114"),
    ("previous_bizday", "20240104", "ANBIMA", "20240103"),
    ("previous_bizday", "20240105", "ANBIMA", "20240104"),
    ("previous_bizday", "20240508", "ANBIMA", "20240507"),
    ("next_bizday", "20241119", "ANBIMA", "20241121"),
    ("next_bizday", "20240608", "ANBIMA", "20240610"),
    ("next_bizday", "20240623", "ANBIMA", "20240624"),
    ("next_bizday", "20241025", "ANBIMA", "20241028"),
    ("next_bizday", "20241116", "BR", "20241118"),
    ("next_bizday", "20240712", "BR", "20240715"),
    ("next_bizday", "20240105", "BR", "20240108"),
    ("next_bizday", "20240928", "BR", "20240930"),
    ("next_bizday", "20241010", "BR", "20241011"),
    ("next_bizday", "20240101", "ANBIMA", "20240102"),
    ("next_bizday", "20240530", "ANBIMA", "20240531"),
    ("next_bizday", "20240419", "ANBIMA", "20240422"),
    ("next_bizday", "20240215", "ANBIMA", "20240216"),
] + [("next_bizday", a, "ANBIMA", b) for a, b in [
    ("20240314", "20240315"), ("20240821", "20240822"), ("20240905", "20240906"), ("20240522", "20240523"),
    ("20240227", "20240228"), ("20240118", "20240119"), ("20241104", "20241105"), ("20240730", "20240731"),
    ("20240307", "20240308")]]


@pytest.mark.parametrize("name,date,calendar,expected", NEIGHBOURS)
def test_neighbouring_business_day(name, date, calendar, expected):
    assert ENGINE.solve(f"{name}(a, c)", {"a": date, "c": calendar}) == expected
    # The calendar by keyword, and every date form of the same day, answer alike.
    for form in (date, date + " 23:59:59", d(date), pydt.datetime(d(date).year, d(date).month, d(date).day, 12)):
        same(internals.call_builtin_raw(name, form, calendar=calendar), d(expected))


@pytest.mark.parametrize("date,calendar,expected", [
    ("20240612", None, True),
    ("20240615", None, False),
    ("20260501", "BR", False),
    ("20260102", "BR", True),
    ("20241120", "ANBIMA", False),
    ("20231120", "ANBIMA", True),  # 20 November is a holiday from 2024 on
    ("20241231 10:00:00", "BR", True),
    ("invalid", None, None),
    (None, None, None),
    (12345678, None, None),
    (True, None, None),
    ("20231515", "BR", None),
])
def test_is_bday(date, calendar, expected):
    same(internals.call_builtin_raw("is_bday", date, calendar), expected)


@pytest.mark.parametrize("name,value,calendar,expected", [
    ("is_bday", np.array(["20240612", "20240615", "20240613"]), None, np.array([True, False, True])),
    ("is_bday", np.array(["20240612", None, "20240615"], dtype=object), None,
     np.array([True, None, False], dtype=object)),
    ("is_bday", np.array(["20240612", "x", "20240615"]), None, np.array([True, None, False], dtype=object)),
    ("is_bday", np.array([], dtype=str), None, np.array([], dtype=np.float64)),
    ("is_bday", np.array([d("20240612"), "20240615 10:00:00"], dtype=object), None, np.array([True, False])),
    ("previous_bizday", np.array(["20240106", "20240107"]), "ANBIMA",
     np.array([d("20240105"), d("20240105")], dtype=object)),
    ("previous_bizday", np.array(["20240106", None], dtype=object), "ANBIMA",
     np.array([d("20240105"), None], dtype=object)),
    ("next_bizday", np.array(["20241119", "2024-11-19"]), "ANBIMA", np.array([d("20241121"), None], dtype=object)),
    ("next_bizday", np.array([], dtype=object), "ANBIMA", np.array([], dtype=np.float64)),
    ("next_bizday", np.array([20241119]), "ANBIMA", np.array([None], dtype=object)),
])
def test_arrays_answer_element_by_element(name, value, calendar, expected):
    same(internals.call_builtin_raw(name, value, calendar), expected)


def test_formula_over_a_bound_list():
    dates = ["20260110", "20260111", "20260112", "20260501"]
    assert ENGINE.solve("is_bday(date, calendar)", {"date": dates, "calendar": "BR"}) == [False, False, True, False]


@pytest.mark.parametrize("name", ["previous_bizday", "next_bizday", "is_bday"])
def test_no_date_logs_the_cast_warning_once(name, caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert internals.call_builtin(name, None, "BR") is None
    assert warnings_of(caplog) == [NONE_WARNING]


def test_warnings_of_an_array_follow_its_order(caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        internals.call_builtin("next_bizday", np.array(["bad", "20240101", "20231515"]), "BR")
    assert warnings_of(caplog) == [
        f"Datetime to_date forced to default: {t}, <class 'numpy.str_'> -> None, <class 'NoneType'>"
        for t in ("bad", "20231515")]


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("previous_bizday", "20240101", "BR", 1), TypeError,
     "func_previous_bizday takes 2 arguments but 3 was given."),
    (lambda: internals.call_builtin("next_bizday", ["20240101"]), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("is_bday"), TypeError,
     "vectorize.<locals>.wrapper() missing 1 required positional argument: 'value'"),
    (lambda: internals.call_builtin("is_bday", "20240101", "XX"), ValueError,
     "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)"),
    # An unknown calendar is met only by a readable date, in a text array too.
    (lambda: internals.call_builtin("is_bday", np.array(["x", "20240101"]), "XX"), ValueError,
     "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)"),
    (lambda: internals.call_builtin("next_bizday", "99991231"), OverflowError, "date value out of range"),
    (lambda: internals.call_builtin("previous_bizday", np.array(["00010101"]), None), OverflowError,
     "date value out of range"),
])
def test_refusals(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


def test_unknown_calendar_is_not_asked_without_a_readable_date():
    same(internals.call_builtin_raw("is_bday", np.array(["x", "y"]), "XX"), np.array([None, None], dtype=object))


def test_holidays_added_through_the_hook_count_at_once():
    try:
        internals.dates_add_holiday("BR", (2024, 7, 15))
        assert internals.call_builtin("next_bizday", "20240712", "BR") == "20240716"
        same(internals.call_builtin_raw("is_bday", np.array(["20240715"]), "BR"), np.array([False]))
    finally:
        internals.dates_reset_holidays("BR")
    assert internals.call_builtin("next_bizday", "20240712", "BR") == "20240715"
