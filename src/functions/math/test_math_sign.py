"""Absolute value through the numeric wrapper, against numpy's fabs."""
import numpy as np
import pytest

from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")


@pytest.mark.parametrize("value,expected", [
    (None, None), (NAN, None), ("abc", None), ("True", None), ("", None),
    (0, 0.0), (-0.0, 0.0), (5, 5.0), (-5, 5.0), (-5.5, 5.5), ("-5", 5.0), ("-5.5", 5.5),
    (True, 1.0), (False, 0.0),
])
def test_abs_of_single_values(value, expected):
    assert typed(ENGINE.solve("abs(a)", {"a": value})) == typed(expected)


def test_abs_of_infinities_stays_infinite_inside_the_engine():
    same(internals.call_builtin_raw("abs", float("-inf")), np.float64("inf"))


@pytest.mark.parametrize("given,expected", [
    (np.array([], dtype=float), np.array([], dtype=float)),
    (np.array([1, -2]), np.array([1.0, 2.0])),
    (np.array(["5", "-2.5"]), np.array([5.0, 2.5])),
    (np.array([-1.0, NAN, None], dtype=object), np.array([1.0, None, None], dtype=object)),
])
def test_abs_of_arrays_keeps_numpy_kinds(given, expected):
    same(internals.call_builtin_raw("abs", given), expected)


def test_abs_agrees_with_numpy_fabs_on_generated_columns():
    rng = np.random.default_rng(7)
    values = rng.normal(0, 1e6, 1000)
    values[::17] = -0.0
    same(internals.call_builtin_raw("abs", values), np.fabs(values))
    ints = rng.integers(-(2**40), 2**40, 1000)
    same(internals.call_builtin_raw("abs", ints), np.fabs(ints))
