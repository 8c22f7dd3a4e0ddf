"""median, mean, std, var and average: invalid elements count as zero, numpy as the oracle."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from numeric_oracle import INF, NAN, cast_float, check_generated

ENGINE = Expression()
EMPTY = np.array([], dtype=float)
MISSING = object()


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


def drop_nan(value):
    return internals.call_builtin_raw("drop_nan", value)


VAR_5 = 16.666666666666668
STD_5 = 4.08248290463863


@pytest.mark.parametrize("value,median,mean,std,var", [
    (EMPTY, 0.0, 0.0, 0.0, 0.0), (arr(None), 0.0, 0.0, 0.0, 0.0), (arr(5, 10, 15), 10.0, 10.0, STD_5, VAR_5),
    (arr(-5, -10, -15), -10.0, -10.0, STD_5, VAR_5), (arr(5.5, 10.5, 15.5), 10.5, 10.5, STD_5, VAR_5),
    (arr("-5.5", "-10.5", "-15.5"), -10.5, -10.5, STD_5, VAR_5),
    (arr(None, 7, -5, 5.5, -5.5), 0.0, 0.4, 5.171073389539158, 26.74),
    (arr(7, -5, 5.5, -5.5), 0.25, 0.5, 5.777110004145672, 33.375),
    (arr(1.0, 2.0, 3.0), 2.0, 2.0, 0.816496580927726, 0.6666666666666666),
    (arr(1.0, 2.0, NAN, None), 0.5, 0.75, 0.82915619758885, 0.6875), (arr(1, INF), 0.5, 0.5, 0.5, 0.25),
    ("", 0.0, 0.0, 0.0, 0.0), ("12.5", 12.5, 12.5, 0.0, 0.0), ("abc", 0.0, 0.0, 0.0, 0.0),
    (arr(True, False, True), 1.0, 0.6666666666666666, 0.4714045207910317, 0.22222222222222224),
])
def test_the_four_statistics(value, median, mean, std, var):
    for name, expected in (("median", median), ("mean", mean), ("std", std), ("var", var)):
        got = internals.call_builtin_raw(name, value)
        same(got, expected if len(value) == 0 else np.float64(expected))


def test_drop_nan_first_leaves_invalid_elements_out():
    for value in (arr(None, 7, -5, 5.5, -5.5), arr(None, "7", "-5", "5.5", "-5.5")):
        same(internals.call_builtin_raw("median", drop_nan(value)), np.float64(0.25))
        same(internals.call_builtin_raw("average", drop_nan(value)), np.float64(0.5))
    same(internals.call_builtin_raw("std", drop_nan(arr(None))), 0.0)


@pytest.mark.parametrize("value,weights,expected", [
    (EMPTY, MISSING, 0.0), (EMPTY, arr(1, 2, 3), 0.0), (arr(None), MISSING, np.float64(0.0)),
    (arr(5, 10, 15), MISSING, np.float64(10.0)), (arr("-5.5", "-10.5", "-15.5"), MISSING, np.float64(-10.5)),
    (arr(None, 7, -5, 5.5, -5.5), MISSING, np.float64(0.4)), (arr(5, 10, 15), arr(3, 1, 1), np.float64(8.0)),
    (arr(-5, -10, -15), arr(3, 1, 1), np.float64(-8.0)), (arr(5.5, 10.5, 15.5), arr(3, 1, 1), np.float64(8.5)),
    (arr(None, -10.5, -15.5), arr(3, 1, None), np.float64(-2.625)), (arr(1.0, 2.0, 3.0), arr(1.0, 2.0, 3.0),
                                                                   np.float64(2.3333333333333335)),
    (arr(5, 10, 15), arr(3, 0, -3), np.float64(10.0)), (arr(6, None, 15), arr(3, None, -3), np.float64(7.0)),
    (arr(5, 10, 15), arr(3, 1, -1), np.float64(3.3333333333333335)), (arr(5, 10, 15), None, np.float64(10.0)),
    (arr(5, 10, 15), arr(0.1, 0.2, -0.3), np.float64(10.0)),  # a total that is zero but for rounding
    ("12", MISSING, np.float64(12.0)), ("", arr(1), 0.0), ([1, 2], [1, 3], np.float64(1.75)),
])
def test_average(value, weights, expected):
    args = (value,) if weights is MISSING else (value, weights)
    same(internals.call_builtin_raw("average", *args), expected)


def test_average_after_drop_nan_on_both_sides():
    for value, weights in ((arr(5, None, 15), arr(3, None, -3)), (arr("5", None, "15"), arr("3", None, "-3"))):
        same(internals.call_builtin_raw("average", drop_nan(value), drop_nan(weights)), np.float64(10.0))


@pytest.mark.parametrize("name,args,error,text", [
    ("average", (arr(None, -10.5, -15.5), arr(3, None)), ValueError, "Value and weights must have the same length."),
    ("average", ("12", arr(1)), TypeError, "has no len()"), ("average", (arr(1, 2), 5), TypeError, "has no len()"),
    ("average", (5,), TypeError, "object of type 'int' has no len()"),
    ("mean", (5,), TypeError, "object of type 'int' has no len()"),
    ("median", (None,), TypeError, "object of type 'NoneType' has no len()"),
    ("std", (np.float64(1.5),), TypeError, "has no len()"),
])
def test_refusals(name, args, error, text):
    with pytest.raises(error) as raised:
        internals.call_builtin_raw(name, *args)
    assert text in str(raised.value)


def test_through_the_engine():
    assert ENGINE.solve("average(a, w)", {"a": [5, 10, 15], "w": [3, 1, 1]}) == 8.0
    assert ENGINE.solve("std(a)", {"a": [1.0, 2.0, 3.0]}) == 0.816496580927726


@pytest.mark.parametrize("name", ["median", "mean", "std", "var"])
def test_agree_with_numpy_on_generated_inputs(name):
    func = getattr(np, name)
    check_generated(lambda v: internals.call_builtin_raw(name, v),
                    lambda v: func(cast_float(v, 0)) if len(v) else 0.0, seed=14)


@pytest.mark.parametrize("n", [9, 200, 8193, 100_001])
def test_large_columns_agree_with_numpy_bit_for_bit(n):
    rng = np.random.default_rng(n)
    floats = rng.normal(1e3, 1e6, n)
    floats[::101] = NAN
    ints = rng.integers(-10**12, 10**12, n)
    for value in (floats, ints):
        cast = np.nan_to_num(value) if value.dtype == float else value
        for name in ("mean", "std", "var", "median"):
            same(internals.call_builtin_raw(name, value), getattr(np, name)(cast))
        weights = rng.random(n)
        same(internals.call_builtin_raw("average", value, weights), np.average(cast, weights=weights))
        same(internals.call_builtin_raw("average", value, ints), np.average(cast, weights=ints))


def _weighted(value, weights):
    if len(value) == 0:
        return 0.0
    cast = cast_float(value, 0)
    if len(cast) != len(weights):  # a text's single number has no length: TypeError
        raise ValueError("Value and weights must have the same length.")
    w = cast_float(weights, 0)
    total = float(np.sum(w))
    if abs(total) <= 1e-9 * max(1.0, abs(total)):  # the platform's float_equals(total, 0.0)
        return np.average(cast)
    return np.average(cast, weights=w)


@pytest.mark.parametrize("weights_of", [lambda v: v[::-1], lambda v: [1] * len(v), lambda v: [0] * len(v)])
def test_average_agrees_with_numpy_on_generated_inputs(weights_of):
    check_generated(lambda v: internals.call_builtin_raw("average", v, weights_of(v)),
                    lambda v: _weighted(v, weights_of(v)), seed=16)
