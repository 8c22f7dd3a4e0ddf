"""Calendar-field getters through the element-wise wrapper."""
import logging

import numpy as np
import pytest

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
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message
