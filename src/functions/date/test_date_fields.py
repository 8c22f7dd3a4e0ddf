"""Calendar-field getters through the element-wise wrapper."""
import datetime
import logging

import numpy as np
import pytest

from date_expect import cast_warnings, expect_refusal, forced
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
BASE_LOGGER = "tolvara.sdk.engines.expression.functions.base"


@pytest.mark.parametrize("value,expected", [
    ("20230626", 2023),
    ("20241231 23:59:59", 2024),
    ("20231515", None),
    ("2023-07-04", None),
    (20230626, None),
    (None, None),
    ([None, "20230626", "20241231 23:59:59"], [None, 2023, 2024]),
    ([], []),
])
def test_get_year(value, expected):
    assert typed(ENGINE.solve("get_year(a)", {"a": value})) == typed(expected)


def test_get_year_result_kinds():
    same(internals.call_builtin_raw("get_year", np.array(["20230101", "20240101"])), np.array([2023, 2024]))
    same(internals.call_builtin_raw("get_year", np.array([None, "20230101"], dtype=object)),
         np.array([None, 2023], dtype=object))


def test_get_year_logs_the_cast_warning_for_no_date(caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert ENGINE.solve("get_year(a)", {"a": None}) is None
    assert [r.getMessage() for r in caplog.records if r.name == BASE_LOGGER] == [
        "Datetime to_date forced to default: None, <class 'NoneType'> -> None, <class 'NoneType'>"]


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("get_year", "20230101", 1), TypeError,
     "func_get_year takes 1 arguments but 2 was given."),
    (lambda: internals.call_builtin("get_year", ["20230101"]), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("get_year"), TypeError,
     "vectorize.<locals>.wrapper() missing 1 required positional argument: 'value'"),
])
def test_get_year_refusals(call, error, message):
    expect_refusal(call, error, message)


GETTERS = ["get_year", "get_quarter", "get_month", "get_month_name", "get_week_of_year", "get_week_of_month",
           "get_day", "get_day_name", "get_day_of_week", "get_day_of_year"]


def week_of_year(d):
    """Weeks run Sunday to Saturday; week 1 holds 1 January."""
    first_sunday_based = (d.replace(month=1, day=1).weekday() + 1) % 7
    return (d.timetuple().tm_yday - 1 + first_sunday_based) // 7 + 1


ORACLE = {
    "get_year": lambda d: d.year,
    "get_quarter": lambda d: (d.month - 1) // 3 + 1,
    "get_month": lambda d: d.month,
    "get_month_name": lambda d: d.strftime("%B"),
    "get_week_of_year": week_of_year,
    "get_week_of_month": lambda d: (d.day - 1) // 7 + 1,
    "get_day": lambda d: d.day,
    "get_day_name": lambda d: d.strftime("%A"),
    "get_day_of_week": lambda d: d.weekday(),
    "get_day_of_year": lambda d: d.timetuple().tm_yday,
}


@pytest.mark.parametrize("getter,text,expected", [
    ("get_year", "20240204", 2024),
    ("get_quarter", "20230315", 1), ("get_quarter", "20230731", 3), ("get_quarter", "20231022 08:45:00", 4),
    ("get_month", "20230101", 1), ("get_month", "20230115", 1), ("get_month", "20231205 08:45:00", 12),
    ("get_month_name", "20230101", "January"), ("get_month_name", "20230731", "July"),
    ("get_month_name", "20231215 08:45:00", "December"),
    ("get_week_of_year", "20230101", 1), ("get_week_of_year", "20230731", 31),
    ("get_week_of_year", "20231231 08:45:00", 53),
    ("get_week_of_month", "20230602", 1), ("get_week_of_month", "20230623 08:45:00", 4),
    ("get_week_of_month", "20230630", 5), ("get_week_of_month", "20230731", 5),
    ("get_day", "20230101", 1), ("get_day", "20230731", 31), ("get_day", "20231231 08:45:00", 31),
    ("get_day_name", "20230101", "Sunday"), ("get_day_name", "20230731", "Monday"),
    ("get_day_name", "20231230 08:45:00", "Saturday"),
    ("get_day_of_week", "20230101", 6), ("get_day_of_week", "20231230 08:45:00", 5), ("get_day_of_week", "20240521", 1),
    ("get_day_of_year", "20230101", 1), ("get_day_of_year", "20240521", 142),
    ("get_day_of_year", "20231231 08:45:00", 365),
])
def test_field_answers(getter, text, expected):
    assert typed(ENGINE.solve(f"{getter}(a)", {"a": text})) == typed(expected)


@pytest.mark.parametrize("getter,first,second,answers", [
    ("get_year", "20230626", "20241231 23:59:59", [2023, 2024]),
    ("get_quarter", "20230315", "20231022 23:59:59", [1, 4]),
    ("get_month", "20230115", "20231205 08:45:00", [1, 12]),
    ("get_month_name", "20230101", "20231215 08:45:00", ["January", "December"]),
    ("get_week_of_year", "20230101", "20231231 08:45:00", [1, 53]),
    ("get_week_of_month", "20230602", "20230623 08:45:00", [1, 4]),
    ("get_day", "20230101", "20231231 08:45:00", [1, 31]),
    ("get_day_of_year", "20230101", "20231231 08:45:00", [1, 365]),
    ("get_day_name", "20230101", "20231230 08:45:00", ["Sunday", "Saturday"]),
    ("get_day_of_week", "20230101", "20231230 08:45:00", [6, 5]),
])
def test_field_arrays_keep_none_in_an_object_array(getter, first, second, answers):
    same(internals.call_builtin_raw(getter, np.array([None, first, second], dtype=object)),
         np.array([None] + answers, dtype=object))
    assert ENGINE.solve(f"{getter}(a)", {"a": [None, first, second]}) == [None] + answers


def _generated_dates(count, seed):
    rng = np.random.default_rng(seed)
    ordinals = rng.integers(1, datetime.date.max.toordinal() + 1, count)
    # The years' edges and leap days, where calendar rules go wrong first.
    edges = [datetime.date(1, 1, 1), datetime.date(9999, 12, 31), datetime.date(2000, 2, 29),
             datetime.date(1900, 3, 1), datetime.date(2024, 12, 31), datetime.date(2022, 1, 1)]
    return edges + [datetime.date.fromordinal(int(o)) for o in ordinals]


@pytest.mark.parametrize("getter", GETTERS)
def test_fields_match_python_datetime_on_generated_dates(getter):
    dates = _generated_dates(400, seed=len(getter))
    seconds = np.random.default_rng(3).integers(0, 86400, len(dates))
    # Compact texts written by hand: glibc's %Y drops the zeros of years before 1000.
    date_texts = [f"{d.year:04d}{d.month:02d}{d.day:02d}" for d in dates]
    datetime_texts = [f"{t} {s // 3600:02d}:{s // 60 % 60:02d}:{s % 60:02d}" for t, s in zip(date_texts, seconds)]
    expected = [ORACLE[getter](d) for d in dates]
    for texts in (date_texts, datetime_texts):
        result = internals.call_builtin_raw(getter, np.array(texts))
        # Valid dates only: a plain integer (or text) array, never an object one.
        assert result.dtype.kind == ("U" if isinstance(expected[0], str) else "i")
        assert result.tolist() == expected


@pytest.mark.parametrize("getter", GETTERS)
def test_fields_of_dates_made_in_the_formula_need_no_cast(caplog, getter):
    d = datetime.date(2024, 5, 21)
    expected = ORACLE[getter](d)
    assert ENGINE.solve(f'{getter}(from_iso_format("2024-05-21T14:54:23", True))', {}) == expected
    assert ENGINE.solve(f'{getter}(from_iso_format("2024-05-21"))', {}) == expected
    assert cast_warnings(caplog) == []


NO_DATES = [(None, "NoneType"), ("2023-07-04", "str"), ("20231515", "str"), ("2023061", "str"),
            ("20230626 25:00:00", "str"), (141212, "int"), (20230626, "int"), (20230626.0, "float"), (True, "bool")]


@pytest.mark.parametrize("getter", GETTERS)
def test_fields_of_no_date_are_none_with_the_cast_warning(caplog, getter):
    for value, kind in NO_DATES:
        assert internals.call_builtin(getter, value) is None
    assert internals.call_builtin(getter, ("20230626",)) is None
    assert cast_warnings(caplog) == [forced(v, k) for v, k in NO_DATES] + [forced("('20230626',)", "tuple")]


@pytest.mark.parametrize("getter", GETTERS)
def test_fields_read_text_arrays_as_their_elements(caplog, getter):
    # A text array is read in place; it must answer as its elements one by one.
    values = ["20230626", "x", "20241231 23:59:59", "20231515", "", "20230101"]
    text_array = internals.call_builtin_raw(getter, np.array(values))
    text_warnings = cast_warnings(caplog)
    caplog.clear()
    object_array = internals.call_builtin_raw(getter, np.array(values, dtype=object))
    same(text_array, object_array)
    assert text_warnings == [forced(v, "numpy.str_") for v in ("x", "20231515", "")]
    assert cast_warnings(caplog) == [forced(v, "str") for v in ("x", "20231515", "")]
    same(internals.call_builtin_raw(getter, np.array([], dtype=str)), np.array([]))


@pytest.mark.parametrize("getter", GETTERS)
def test_field_refusals(getter):
    with pytest.raises(TypeError) as e:
        internals.call_builtin(getter, "20230101", 1)
    assert str(e.value) == f"func_{getter} takes 1 arguments but 2 was given."
    with pytest.raises(ValueError) as e:
        internals.call_builtin(getter, [])
    assert str(e.value) == "Input value must be a a NumPy array."
