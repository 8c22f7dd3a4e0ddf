"""Absolute value through the numeric wrapper, against numpy's fabs."""
import numpy as np
import pytest

from expected_values import same, typed
from expression import Expression
from expression import _internals as internals
from numeric_oracle import check_generated, float_vectorize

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


@pytest.mark.parametrize("value,expected", [
    (None, None), ("abc", None), (0, np.int64(0)), (5, np.int64(1)), (-5, np.int64(-1)), ("-5", np.int64(-1)),
    (5.5, np.float64(1.0)), ("-5.5", np.float64(-1.0)), (-0.0, np.float64(0.0)), (float("inf"), np.float64(1.0)),
    (np.array([], dtype=float), np.array([], dtype=float)), (np.array([None]), np.array([None], dtype=object)),
    (np.array([None, 5, -5, 5.5, -5.5], dtype=object), np.array([None, 1.0, -1.0, 1.0, -1.0], dtype=object)),
    (np.array([None, "5", "-5", "5.5", "-5.5"], dtype=object), np.array([None, 1.0, -1.0, 1.0, -1.0], dtype=object)),
    (np.array([5, -5, 0]), np.array([1, -1, 0])),
    (np.array([1.0, float("inf"), float("-inf"), NAN]), np.array([1.0, 1.0, -1.0, None], dtype=object)),
])
def test_sign_keeps_the_kind_of_its_input(value, expected):
    same(internals.call_builtin_raw("sign", value), expected)


@pytest.mark.parametrize("value", [True, np.array([True, False])])
def test_sign_of_booleans_raises_numpys_type_error(value):
    with pytest.raises(TypeError, match="ufunc 'sign' did not contain a loop"):
        internals.call_builtin_raw("sign", value)


@pytest.mark.parametrize("name,func", [("abs", np.fabs), ("sign", np.sign)])
def test_abs_and_sign_agree_with_numpy_on_generated_inputs(name, func):
    check_generated(lambda v: internals.call_builtin_raw(name, v), lambda v: float_vectorize(func, False, None, v))
