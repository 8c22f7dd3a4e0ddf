"""Clipping: the value cast first, the limits by float(), numpy's clip over the whole value."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals
from numeric_oracle import INF, NAN, cast_float, check_generated, float_vectorize

OBJ = object
MISSING = object()


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


def clip(value, lo=MISSING, hi=MISSING):
    args = [value] + [x for x in (lo, hi) if x is not MISSING]
    return internals.call_builtin_raw("clip", *args)


@pytest.mark.parametrize("value,lo,hi,expected", [
    (None, -5, 5, None), (None, 5, MISSING, None), (5, 0, 10, 5.0), (15, None, 10, 10.0), (-5, 0, 10, 0.0),
    (5.5, 0, 10, 5.5), (15.5, 0, 10, 10.0), (-5.5, 0, 10, 0.0), ("-5", "0", "10", 0.0), ("5.5", "0", "10", 5.5),
    ("-5", "0", NAN, None), ("11", NAN, "10", None), ("-5", "0", INF, 0.0), ("-5", "0", -INF, -INF),
    ("11", INF, "10", 10.0), ("11", -INF, "10", 10.0), (1.2345, 1.0, 2.0, 1.2345), (INF, 0, 10, None),
    (-INF, 0, MISSING, None), (3, False, MISSING, 3.0), (-3, False, MISSING, 0.0), (True, 0.5, 2, 1.0),
    (5, np.array([2.0]), MISSING, 5.0),
])
def test_single_values(value, lo, hi, expected):
    same(clip(value, lo, hi), None if expected is None else np.float64(expected))


@pytest.mark.parametrize("value,lo,hi,expected", [
    (arr(None), -5, 5, arr(None, dtype=OBJ)), (arr(-1, None, None, 15), 5, 10, arr(5.0, None, None, 10.0, dtype=OBJ)),
    (arr(1.2345, NAN, None, dtype=OBJ), 1.0, 2.0, arr(1.2345, None, None, dtype=OBJ)),
    (arr(-1, 5, 10, 15), 0, MISSING, arr(0.0, 5.0, 10.0, 15.0)), (arr(-1, 5, 10, 15), None, 10, arr(-1.0, 5.0, 10.0, 10.0)),
    (arr(-1, 5, 10, 15), 0, 10, arr(0.0, 5.0, 10.0, 10.0)), (arr("-1", "5", "10", "15"), 0, 10, arr(0.0, 5.0, 10.0, 10.0)),
    (arr(1.0, None, 3.0), 5, 2, arr(2.0, None, 2.0, dtype=OBJ)), (np.array([], dtype=float), 0, 1, np.array([])),
    (arr(1, 2), NAN, MISSING, arr(None, None, dtype=OBJ)),
    # A boolean column meets float limits in numpy's half precision: 0.3 is 0.300048828125 there.
    (arr(True, False), 0.3, 10, arr(1.0, 0.300048828125)),
])
def test_arrays(value, lo, hi, expected):
    same(clip(value, lo, hi), expected)


@pytest.mark.parametrize("value,lo,hi,error,text", [
    (5, MISSING, MISSING, ValueError, "One of min_value or max_value must be given."),
    (None, None, None, ValueError, "One of min_value or max_value must be given."),
    ("-5", "0", "invalid", ValueError, "could not convert string to float: 'invalid'"),
    ("-5", "invalid", "0", ValueError, "could not convert string to float: 'invalid'"),
    (5, arr(1, 2), MISSING, TypeError, "only length-1 arrays"), (5, MISSING, [1], TypeError, "float() argument"),
])
def test_refusals(value, lo, hi, error, text):
    with pytest.raises(error) as raised:
        clip(value, lo, hi)
    assert text in str(raised.value)


# NaN limits are left to the tables above: numpy 1.24 ignores a NaN limit over a
# column, where numpy 1.26 (and this engine) gives NaN.
@pytest.mark.parametrize("lo,hi", [(-10.5, 20.25), (None, 0.0), (3, None), (5.0, -5.0), (-INF, INF), (-2, 2)])
def test_agrees_with_numpy_on_generated_inputs(lo, hi):
    def oracle(value):
        cast = cast_float(value, NAN)
        limits = [None if x is None else float(x) for x in (lo, hi)]
        return float_vectorize(np.clip, False, None, cast, *limits)
    check_generated(lambda v: clip(v, lo, hi), oracle, seed=8)
