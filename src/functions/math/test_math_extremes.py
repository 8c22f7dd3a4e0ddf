"""max, min and absmax: the default through float(), the length first, NaN-skipping reductions."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals
from numeric_oracle import INF, NAN, cast_float, check_generated, float_vectorize, quiet

OBJ = object
MISSING = object()
EMPTY = np.array([], dtype=float)


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


def call(name, value, default=MISSING):
    return internals.call_builtin_raw(name, *((value,) if default is MISSING else (value, default)))


@pytest.mark.parametrize("value,default,mx,mn,am", [
    (EMPTY, MISSING, 0.0, 0.0, 0.0), (EMPTY, 10.0, 10.0, 10.0, 10.0), (EMPTY, "10.0", 10.0, 10.0, 10.0),
    (arr(None), MISSING, np.float64(0.0), np.float64(0.0), np.float64(0.0)),
    (arr(None), 1, np.float64(1.0), np.float64(1.0), np.float64(1.0)),
    (arr(5, 10, 15), MISSING, np.int64(15), np.int64(5), np.int64(15)),
    (arr(-5, -10, -15), MISSING, np.int64(-5), np.int64(-15), np.int64(-15)),
    (arr(5.5, 10.5, 15.5), MISSING, np.float64(15.5), np.float64(5.5), np.float64(15.5)),
    (arr(-5.5, -10.5, -15.5), MISSING, np.float64(-5.5), np.float64(-15.5), np.float64(-15.5)),
    (arr(None, 5, -5, 5.5, -5.5), MISSING, np.float64(5.5), np.float64(-5.5), np.float64(5.5)),
    (arr(None, "5", "-5", "5.5", "-5.5"), MISSING, np.float64(5.5), np.float64(-5.5), np.float64(5.5)),
    (arr(None, "abc"), MISSING, np.float64(0.0), np.float64(0.0), np.float64(0.0)),
    (arr(None, "abc"), 1, np.float64(1.0), np.float64(1.0), np.float64(1.0)),
    (EMPTY, NAN, NAN, NAN, NAN), (EMPTY, INF, INF, INF, INF), (EMPTY, -INF, -INF, -INF, -INF),
    (arr(NAN), 1, np.float64(1.0), np.float64(1.0), np.float64(1.0)),
    (arr(NAN, 2.0), 1, np.float64(2.0), np.float64(2.0), np.float64(2.0)),
    (arr(INF), 1, np.float64(INF), np.float64(INF), np.float64(1.0)),
    (arr(INF, 2.0), 1, np.float64(INF), np.float64(2.0), np.float64(2.0)),
    (arr(-INF, 2.0), 1, np.float64(2.0), np.float64(-INF), np.float64(2.0)),
    ("12", MISSING, np.int64(12), np.int64(12), np.int64(12)), ("", MISSING, 0.0, 0.0, 0.0),
    ("abc", MISSING, np.float64(0.0), np.float64(0.0), np.float64(0.0)),
    (arr(True, False), MISSING, np.bool_(True), np.bool_(False), np.bool_(True)),
    ([3, -4], MISSING, np.int64(3), np.int64(-4), np.int64(-4)),
])
def test_the_three_on_the_same_inputs(value, default, mx, mn, am):
    for name, expected in (("max", mx), ("min", mn), ("absmax", am)):
        same(call(name, value, default), expected)


@pytest.mark.parametrize("value,expected", [
    (arr(-INF, -3.0, 2.0), np.float64(-3.0)), (arr(2.0, -3.0, 3.0), np.float64(3.0)), (arr(0.5, -7.25), np.float64(-7.25)),
    (arr(4), np.int64(4)), ("-2.5", np.float64(-2.5)),
    # numpy's abs of the lowest int64 stays negative and would pick 5 here.
    (arr(-(2**63), 5), np.int64(-(2**63))),
])
def test_absmax(value, expected):
    same(call("absmax", value), expected)


@pytest.mark.parametrize("name", ["max", "min", "absmax"])
@pytest.mark.parametrize("value,default,error,text", [
    (arr(5.5, 10.5), "invalid", ValueError, "could not convert string to float: 'invalid'"),
    (EMPTY, "invalid", ValueError, "could not convert string to float:"), (EMPTY, None, TypeError, "float() argument"),
    (5, MISSING, TypeError, "object of type 'int' has no len()"),
    (None, MISSING, TypeError, "object of type 'NoneType' has no len()"),
    (True, MISSING, TypeError, "object of type 'bool' has no len()"),
    (np.float64(2.5), MISSING, TypeError, "object of type 'numpy.float64' has no len()"),
])
def test_refusals(name, value, default, error, text):
    with pytest.raises(error) as raised:
        call(name, value, default)
    assert text in str(raised.value)


def _absmax(value, default=0.0):
    if len(value) == 0:
        return float(default)
    cast = cast_float(value, NAN)
    low, high = quiet(np.nanmin, cast), quiet(np.nanmax, cast)
    return cast_float(low if np.abs(low) > np.abs(high) else high, float(default))


def _len_first(oracle):
    return lambda v: oracle(v) if len(v) else 0.0


@pytest.mark.parametrize("name,func", [("max", np.nanmax), ("min", np.nanmin)])
def test_max_and_min_agree_with_numpy_on_generated_inputs(name, func):
    check_generated(lambda v: call(name, v), _len_first(lambda v: float_vectorize(func, False, 0.0, v)), seed=11,
                    lengths=(0, 1, 7, 200))


def test_absmax_agrees_with_numpy_on_generated_inputs():
    check_generated(lambda v: call("absmax", v), lambda v: _absmax(v), seed=12)


@pytest.mark.parametrize("n", [2, 9, 17, 40, 16_390])  # whole groups of lanes, a remainder, a second block
@pytest.mark.parametrize("where", [0, 1, 7, 8, -9, -2, -1])
def test_the_extreme_of_a_float_column_wherever_it_stands(n, where):
    rng = np.random.default_rng(n)
    base = rng.uniform(-1.0, 1.0, n)
    base[rng.integers(0, n, n // 4)] = NAN
    for name, extreme in (("max", 5.0), ("min", -5.0)):
        v = base.copy()
        v[where % n] = extreme
        same(call(name, v), np.float64(extreme))


@pytest.mark.parametrize("n", [3, 20, 16_390])
def test_of_zeros_of_either_sign_the_first_is_kept(n):
    rng = np.random.default_rng(n)
    for trial in range(8):
        v = rng.choice([-0.0, 0.0, -1.0, NAN], n)
        v[rng.integers(0, n)] = rng.choice([-0.0, 0.0])
        first_zero = v[v == 0.0][0]
        for name, x, expected in (("max", v, first_zero), ("min", -v, -first_zero)):
            ours = call(name, x)
            assert ours == 0.0 and np.signbit(ours) == np.signbit(expected), (name, trial, ours)
