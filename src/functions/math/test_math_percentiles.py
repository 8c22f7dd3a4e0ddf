"""Percentiles and quantiles under the five rules, against numpy's percentile."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals
from numeric_oracle import INF, NAN, cast_float, check_generated

EMPTY = np.array([], dtype=float)
METHODS = ["linear", "lower", "higher", "midpoint", "nearest"]
SAMPLE = np.array([13, 7, 9.5, 11])


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


MISSING = object()


def percentile(value, p, method=MISSING):
    args = (value, p) if method is MISSING else (value, p, method)
    return internals.call_builtin_raw("percentile", *args)


def quantile(value, q, method=MISSING):
    args = (value, q) if method is MISSING else (value, q, method)
    return internals.call_builtin_raw("quantile", *args)


def unsigned_zero(x):
    """Which of two equal elements (0.0 and -0.0) a selection lands on is the partition's affair."""
    return x + 0.0 if isinstance(x, np.floating) else x


@pytest.mark.parametrize("value,p,method,expected", [
    (EMPTY, 50, MISSING, 0.0), (EMPTY, "invalid", "invalid", 0.0), (arr(None), 50, MISSING, np.float64(0.0)),
    (arr(5, 10, 15), 50, MISSING, np.float64(10.0)), (arr(-5, -10, -15), 50, MISSING, np.float64(-10.0)),
    (arr(5.5, 10.5, 15.5), 50, MISSING, np.float64(10.5)), (arr("-5.5", "-10.5", "-15.5"), 50, MISSING, np.float64(-10.5)),
    (arr(None, 7, -5, 5.5, -5.5), 50, MISSING, np.float64(0.0)), (arr(7, -5, 5.5, -5.5), 50, MISSING, np.float64(0.25)),
    (SAMPLE, 50, "linear", np.float64(10.25)), (SAMPLE, 50, "lower", np.float64(9.5)),
    (SAMPLE, 50, "higher", np.float64(11.0)), (SAMPLE, 50, "midpoint", np.float64(10.25)),
    (SAMPLE, 50, "nearest", np.float64(11.0)), (SAMPLE, 25, "linear", np.float64(8.875)),
    (SAMPLE, 25, "lower", np.float64(7.0)), (SAMPLE, 25, "higher", np.float64(9.5)),
    (SAMPLE, 25, "midpoint", np.float64(8.25)), (SAMPLE, 25, "nearest", np.float64(9.5)),
    (SAMPLE, 75, "linear", np.float64(11.5)), (SAMPLE, 75, "lower", np.float64(11.0)),
    (SAMPLE, 75, "higher", np.float64(13.0)), (SAMPLE, 75, "midpoint", np.float64(12.0)),
    (SAMPLE, 75, "nearest", np.float64(11.0)), (SAMPLE, 0, "midpoint", np.float64(7.0)),
    (SAMPLE, 100, "linear", np.float64(13.0)), (SAMPLE, "100", "nearest", np.float64(13.0)),
    (arr(5, 10, 15), 50, "lower", np.int64(10)), (arr(1.0, 2.0, NAN, None), 50, MISSING, np.float64(0.5)),
    (arr(INF, 1, 2), 50, MISSING, np.float64(1.0)), ("", 50, MISSING, 0.0), ("12.5", 50, "higher", np.float64(12.5)),
    ("abc", 50, MISSING, np.float64(0.0)), (arr(0.1, 0.7), 70, MISSING, np.float64(0.5199999999999999)),
    (arr(True, False, True), 50, "lower", np.bool_(True)), (arr(True, False), 50, MISSING, np.float64(0.5)),
    (arr(True, False), 50, "midpoint", np.float64(0.5)),
])
def test_percentile(value, p, method, expected):
    same(percentile(value, p, method), expected)


def test_quantile_is_the_percentile_over_a_hundred():
    for method in METHODS:
        for p in (0, 25, 50, 75, 100):
            same(quantile(SAMPLE, p / 100, method), percentile(SAMPLE, p, method))
    same(quantile(arr(1.0, 2.0, 3.0, 4.0, 5.0, 6.0), 0.5, "nearest"), np.float64(3.0))
    same(quantile(arr(1.0, 2.0, 3.0, 4.0, 5.0, 6.0), 0.5), np.float64(3.5))


@pytest.mark.parametrize("call,args,error", [
    (percentile, (SAMPLE, "invalid", "linear"), ValueError), (percentile, (SAMPLE, 50, "invalid"), ValueError),
    (quantile, (SAMPLE, 50, "invalid"), ValueError), (percentile, (SAMPLE, 101), ValueError),
    (percentile, (SAMPLE, -1), ValueError), (quantile, (SAMPLE, 1.5), ValueError), (percentile, (SAMPLE, NAN), ValueError),
    (percentile, (SAMPLE, 50, "Linear"), ValueError), (percentile, (SAMPLE, 50, None), ValueError),
    (percentile, (SAMPLE, None), TypeError), (percentile, (5, 50), TypeError), (quantile, (None, 0.5), TypeError),
])
def test_refusals(call, args, error):
    with pytest.raises(error):
        call(*args)


def test_range_is_checked_before_the_rule_name():
    with pytest.raises(ValueError, match="Percentiles must be in the range"):
        percentile(SAMPLE, 101, "invalid")


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("p", [0, 12.5, 50, 70, 99.9, 100])
def test_agrees_with_numpy_on_generated_inputs(method, p):
    def oracle(value):
        if len(value) == 0:
            return 0.0
        cast = cast_float(value, 0.0)
        if np.asarray(cast).dtype == bool and method in ("linear", "midpoint"):
            cast = np.asarray(cast, dtype=np.int64)  # numpy cannot interpolate booleans; we read them as 0 and 1
        return np.percentile(cast, p, method=method)
    check_generated(lambda v: unsigned_zero(percentile(v, p, method)), lambda v: unsigned_zero(oracle(v)), seed=13)


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("q", [0, 0.3, 0.5, 1])
def test_quantile_agrees_with_numpy_on_generated_inputs(method, q):
    def oracle(value):
        if len(value) == 0:
            return 0.0
        cast = cast_float(value, 0.0)
        if np.asarray(cast).dtype == bool and method in ("linear", "midpoint"):
            cast = np.asarray(cast, dtype=np.int64)
        return np.quantile(cast, float(q), method=method)
    check_generated(lambda v: unsigned_zero(quantile(v, q, method)), lambda v: unsigned_zero(oracle(v)), seed=15)
