"""Texts the host may hold but UTF-8 may not (lone surrogates) on their way
back to Python: in values, in warnings sent to `logging` and in the messages of
refusals, each is the str Python's own formatting of the value would give."""
import logging

import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
BASE_LOGGER = "tolvara.sdk.engines.expression.functions.base"
ODD = ["x\udcff", "\ud800", "2023\udc80101", "a\ud83d\ude00\udfff"]


def forced(value):
    return f"Datetime to_date forced to default: {value}, {type(value)} -> None, {type(None)}"


# A date built-in of each kind (fields, names, boundaries, business days,
# conversions), over a column holding one unreadable text with a lone surrogate.
@pytest.mark.parametrize("formula, answer", [
    ("get_year(d)", 2023), ("get_month_name(d)", "January"), ("get_day_of_week(d)", 6),
    ("get_last_day_of_month(d)", "20230131"), ("is_first_day_of_year(d)", True), ("next_bizday(d)", "20230102"),
    ('is_bday(d, "BR")', False), ("to_iso_format(d)", "2023-01-01"), ("to_ordinal_days(d)", 738521),
    ('date_delta(d, 1, "B")', "20230102"), ('dates_diff(d, "20230201")', 31),
])
@pytest.mark.parametrize("odd", ODD)
def test_date_columns_with_a_lone_surrogate_answer_and_warn(caplog, formula, answer, odd):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        got = ENGINE.solve(formula, {"d": ["20230101", odd]})
    missing = False if formula.startswith("is_first") else None
    assert got == [answer, missing]
    assert [r.getMessage() for r in caplog.records] == [forced(np.str_(odd))]


@pytest.mark.parametrize("odd", ODD)
def test_refusals_show_lone_surrogates_as_python_does(odd):
    with pytest.raises(ValueError) as e:
        ENGINE.solve("next_bizday(d, c)", {"d": "20230101", "c": odd})
    assert str(e.value) == f"Unknown holiday calendar: {odd} (known calendars: ANBIMA, BR)"
    with pytest.raises(ValueError) as e:
        ENGINE.solve("d", {"d": {odd}})
    assert str(e.value) == "Invalid type for scalar argument d, %s, <class 'set'>" % ({odd},)


def test_values_and_scalar_warnings_keep_lone_surrogates(caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert internals.call_builtin("get_year", "x\udcff") is None
        assert ENGINE.solve("upper(s)", {"s": "x\udcff"}) == "X\udcff"
        assert list(internals.call_builtin_raw("cast_string", np.array(["\ud800"]))) == ["\ud800"]
    assert [r.getMessage() for r in caplog.records] == [forced("x\udcff")]
