"""Rounding, floor, ceiling and truncation to a precision, against numpy."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from numeric_oracle import INF, NAN, check_generated, float_vectorize

ENGINE = Expression()
OBJ = object
MISSING = object()


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


def call(name, value, precision=MISSING):
    args = (value,) if precision is MISSING else (value, precision)
    return internals.call_builtin_raw(name, *args)


@pytest.mark.parametrize("value,precision,expected", [
    (None, MISSING, None), (5.123, None, None), (5, MISSING, np.int64(5)), (-5, 2, np.int64(-5)),
    (123, -2, np.int64(100)), (-123, -2, np.int64(-100)), (1150, -2, np.int64(1200)), (1250, -2, np.int64(1200)),
    (123.123, -2, np.float64(100.0)), (-5.123, MISSING, np.float64(-5.0)), (5.123, 2, np.float64(5.12)),
    (1.2345, 2, np.float64(1.23)), (1.25, 1, np.float64(1.2)), (2.675, 2, np.float64(2.68)),
    (0.125, 2, np.float64(0.12)), (0.375, 2, np.float64(0.38)), (-0.4, MISSING, np.float64(-0.0)),
    (INF, 2, np.float64(INF)), ("abc", 2, None), (5.123, "2", np.float64(5.12)), (5.123, "invalid", None),
    (5.123, 2.9, np.float64(5.12)), (True, MISSING, np.float64(1.0)),
    (np.array([], dtype=float), MISSING, np.array([], dtype=float)), (arr(1.123), MISSING, arr(1.0)),
    (arr(1.123, None), MISSING, arr(1.0, None, dtype=OBJ)), (arr(-1.123, -2.123), 2, arr(-1.12, -2.12)),
    (arr(1123, 2173), -2, arr(1100, 2200)), (arr(-1123, -2173), -2, arr(-1100, -2200)),
    (arr(1.2345, NAN, None, dtype=OBJ), 2, arr(1.23, None, None, dtype=OBJ)), (arr(1.5, INF), MISSING, arr(2.0, INF)),
    (arr(1, 2), None, None), (arr(True, False), 0, arr(1.0, 0.0)),
    # A finite value never becomes an infinity by the scaling: it comes back as it was.
    (1e307, 2, np.float64(1e307)), (arr(1e307, 1.005), 2, arr(1e307, 1.0)), (-1.7976931348623157e308, -308,
                                                                           np.float64(-1.7976931348623157e308)),
    # Integers whose rounding leaves int64 give the float result, never a wrapped integer.
    (arr(2**63 - 1, 5), -1, arr(9.223372036854776e18, 0.0)), (arr(2**63 - 1, 5), 3, arr(2**63 - 1, 5)),
])
def test_round(value, precision, expected):
    same(call("round", value, precision), expected)


@pytest.mark.parametrize("value", [True, arr(True, False)])
@pytest.mark.parametrize("precision", [2, -1])
def test_round_of_booleans_at_a_precision_raises_numpys_type_error(value, precision):
    with pytest.raises(TypeError, match="Cannot cast ufunc"):
        call("round", value, precision)


@pytest.mark.parametrize("value,expected", [
    (None, None), (5, np.float64(5.0)), (-5.567, np.float64(-6.0)), ("5.123", np.float64(5.0)), (2.5, np.float64(2.0)),
    (3.5, np.float64(4.0)), (-2.5, np.float64(-2.0)), (np.array([], dtype=float), np.array([], dtype=float)),
    (arr(1.123, None), arr(1.0, None, dtype=OBJ)), (arr("-1.123", "-2.567"), arr(-1.0, -3.0)),
    (arr(1.2345, NAN, None, dtype=OBJ), arr(1.0, None, None, dtype=OBJ)), (True, np.float64(1.0)),
])
def test_rint(value, expected):
    same(call("rint", value), expected)


TOWARD = [
    # value, precision, floor, ceil, fix
    (None, MISSING, None, None, None), (5, None, None, None, None), ("5.567", None, None, None, None),
    (5, MISSING, 5.0, 5.0, 5.0), (-5, MISSING, -5.0, -5.0, -5.0), (5.123, MISSING, 5.0, 6.0, 5.0),
    (-5.567, MISSING, -6.0, -5.0, -5.0), (None, 2, None, None, None), (5.123, 2, 5.12, 5.13, 5.12),
    (-5.567, 2, -5.57, -5.56, -5.56), ("5.123", "2", 5.12, 5.13, 5.12), ("-5.567", "2", -5.57, -5.56, -5.56),
    (1.2345, 2, 1.23, 1.24, 1.23), (0.29, 2, 0.28, 0.29, 0.28), (0.07, 2, 0.07, 0.08, 0.07), (0.57, 2, 0.56, 0.57, 0.56),
    (-123.123, -2, -200.0, -100.0, -100.0), (123.456, -1, 120.0, 130.0, 120.0), (5.123, -2, 0.0, 100.0, 0.0),
    (NAN, 2, None, None, None), (INF, 2, INF, INF, INF), (-INF, -1, -INF, -INF, -INF), ("abc", 2, None, None, None),
    (True, 2, 1.0, 1.0, 1.0), (5, "0", 5.0, 5.0, 5.0), (-0.4, MISSING, -1.0, -0.0, -0.0),
    # Mended: the scaling that overflows leaves the value as it was.
    (1e308, 2, 1e308, 1e308, 1e308), (-1e308, 2, -1e308, -1e308, -1e308),
    # An integer product beyond int64 is made in float64 rather than wrapped.
    (2**62, 2, 4.611686018427388e18, 4.611686018427388e18, 4.611686018427388e18),
]


@pytest.mark.parametrize("row", TOWARD)
@pytest.mark.parametrize("column,name", [(2, "floor"), (3, "ceil"), (4, "fix")])
def test_floor_ceil_fix_single_values(row, column, name):
    expected = row[column]
    same(call(name, row[0], row[1]), None if expected is None else np.float64(expected))


@pytest.mark.parametrize("value,precision,floor,ceil,fix", [
    (np.array([], dtype=float), 2, [], [], []),
    (arr(1.123, None), MISSING, arr(1.0, None, dtype=OBJ), arr(2.0, None, dtype=OBJ), arr(1.0, None, dtype=OBJ)),
    (arr(-1.123, -2.567), MISSING, [-2.0, -3.0], [-1.0, -2.0], [-1.0, -2.0]),
    (arr(1.123, None), 2, arr(1.12, None, dtype=OBJ), arr(1.13, None, dtype=OBJ), arr(1.12, None, dtype=OBJ)),
    (arr(1.123, 2.567), 2, [1.12, 2.56], [1.13, 2.57], [1.12, 2.56]),
    (arr("-1.123", "-2.567"), "2", [-1.13, -2.57], [-1.12, -2.56], [-1.12, -2.56]),
    (arr(1.2345, NAN, None, dtype=OBJ), 2, arr(1.23, None, None, dtype=OBJ), arr(1.24, None, None, dtype=OBJ),
     arr(1.23, None, None, dtype=OBJ)),
    (arr(1, 2), None, None, None, None), (arr(5, -5), MISSING, [5.0, -5.0], [5.0, -5.0], [5.0, -5.0]),
])
def test_floor_ceil_fix_arrays(value, precision, floor, ceil, fix):
    for name, expected in (("floor", floor), ("ceil", ceil), ("fix", fix)):
        if isinstance(expected, list):
            expected = np.array(expected, dtype=float)
        same(call(name, value, precision), expected)


@pytest.mark.parametrize("precision", [-309, 309, 10**6])
@pytest.mark.parametrize("name", ["round", "floor", "ceil", "fix"])
def test_precisions_whose_power_of_ten_is_not_a_float_are_refused(name, precision):
    with pytest.raises(ValueError, match="precision out of range"):
        call(name, 1.5, precision)


@pytest.mark.parametrize("formula,variables,expected", [
    ("round((1 + 1.5) / 2, 1)", {}, 1.2), ("round(a, 'b')", {"a": 1.23456, "b": 3}, 1.235),
    ("1 + round(a, 1)", {"a": 1.2345}, 2.2), ("round(1.234567, 2)", {}, 1.23), ("round(2.567)", {}, 3.0),
])
def test_rounding_through_the_engine(formula, variables, expected):
    assert ENGINE.solve(formula, variables) == expected


def test_round_names_itself_in_argument_errors():
    with pytest.raises(TypeError, match="func_round"):
        internals.call_builtin("round", 1.2345, 2, 3)


def _scaled(op, precision):
    """numpy's three passes: multiply, the operation, true_divide."""
    scale = 10 ** precision

    def oracle(value):
        product = float_vectorize(np.multiply, False, NAN, value, scale)
        moved = float_vectorize(op, False, NAN, product)
        return float_vectorize(np.true_divide, False, None, moved, scale)
    return oracle


@pytest.mark.parametrize("precision", [0, 1, 2, 3, -1, -2])
def test_round_agrees_with_numpy_on_generated_inputs(precision):
    check_generated(lambda v: call("round", v, precision), lambda v: float_vectorize(np.round, False, None, v,
                                                                                      precision), seed=5)


@pytest.mark.parametrize("precision", [0, 2, -1])
@pytest.mark.parametrize("name", ["floor", "ceil", "fix"])
def test_floor_ceil_fix_agree_with_numpy_on_generated_inputs(name, precision):
    op = getattr(np, name)
    oracle = (lambda v: float_vectorize(op, False, None, v)) if precision == 0 else _scaled(op, precision)
    check_generated(lambda v: call(name, v, precision), oracle, seed=6)


def test_rint_agrees_with_numpy_on_generated_inputs():
    check_generated(lambda v: call("rint", v), lambda v: float_vectorize(np.rint, False, None, v), seed=7)
