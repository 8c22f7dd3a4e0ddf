"""Pass-through markers, conditional choice and display formats."""
import logging

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
MISC_LOGGER = "tolvara.sdk.engines.expression.functions.miscellaneous"
OBJ = lambda *items: np.array(list(items), dtype=object)


@pytest.mark.parametrize("name", ["global", "first_day", "display"])
def test_pass_through_returns_the_value_itself(name, caplog):
    with caplog.at_level(logging.WARNING, logger=MISC_LOGGER):
        for value in (None, True, 12345, "20230606", [1, 2]):
            assert internals.call_builtin_raw(name, value) == value
        same(internals.call_builtin_raw(name, np.array([1, 2, 3])), np.array([1, 2, 3]))
    logged = [r.getMessage() for r in caplog.records if r.name == MISC_LOGGER]
    expected = ["Expression Engine 'display' is deprecated, just remove the function."] * 6 if name == "display" else []
    assert logged == expected


@pytest.mark.parametrize("args,expected", [
    ((False, "a", False, "b", "c"), "c"), ((True, "a", False, "b", "c"), "a"), ((False, "a", True, "b", "c"), "b"),
    ((True, "a", True, "b", "c"), "a"), (("c",), "c"), ((False, "a"), "a"), ((True, "a"), "a"),
    ((False, "a", np.array([1, 2, 3]), "b"), "b"), ((True, "a", np.array([1, 2, 3]), "b", "c"), "a"),
    ((np.array([0]), "a", "z"), "z"), ((float("nan"), "a", "z"), "a"), (("no", "a", "z"), "a"),
    ((0.0, "a", -0.0, "b", "", "c", None, "d", "z"), "z"),
])
def test_conditional(args, expected):
    assert internals.call_builtin_raw("conditional", *args) == expected


def test_conditional_refusals():
    with pytest.raises(IndexError):
        internals.call_builtin("conditional")
    with pytest.raises(ValueError):
        internals.call_builtin("conditional", np.array([1, 2, 3]), "a", True, "b", "c")
    assert ENGINE.solve("conditional(a > 1, \"big\", \"small\")", {"a": 3}) == "big"


@pytest.mark.parametrize("value,code,expected", [
    (1.2345, "N0", "1"), (1.2345, "N2", "1.23"), (0.234567, "N2", "0.23"), (123.456, "N2", "123.46"),
    (123456.789, "N2", "123,456.79"), (0.234567, "%2", "23.46%"), (123.456, "$0", "$123"),
    (123.456, "$2", "$123.46"), (123456.789, "LN0", "123K"), (123456.789, "LN2", "123.46K"),
    (123456.789, "$LN0", "$123K"), (123456.789, "$LN2", "$123.46K"), (123456.789, "$S0", "$123 457"),
    (123456.789, "$S2", "$123 456.79"), (-1234.5, "$N1", "-$1,234.5"), (2.675, "N2", "2.67"),
    (1234567, "N0", "1,234,567"), (-0.001, "N2", "0.00"), (None, "N0", None),
])
def test_to_format(value, code, expected):
    assert ENGINE.solve("to_format(a, c)", {"a": value, "c": code}) == expected


def test_to_format_arrays():
    same(internals.call_builtin_raw("to_format", np.array([1.2345, 0.234567, 123.456, 123456.789]), "N2"),
         np.array(["1.23", "0.23", "123.46", "123,456.79"]))
    same(internals.call_builtin_raw("to_format", OBJ(None, None, None), "N0"), OBJ(None, None, None))
    same(internals.call_builtin_raw("to_format", OBJ(None, 1.5), "N1"), OBJ(None, "1.5"))
    same(internals.call_builtin_raw("to_format", np.array([]), "N0"), np.array([]))


@pytest.mark.parametrize("args,error", [
    ((["1"], "N0"), ValueError), ((1.0,), TypeError), ((1.0, "N0", 3), TypeError), ((1.0, "X2"), ValueError),
    (("abc", "N0"), TypeError),
])
def test_to_format_refusals(args, error):
    with pytest.raises(error):
        internals.call_builtin("to_format", *args)
