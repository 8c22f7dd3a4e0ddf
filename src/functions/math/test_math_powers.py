"""Powers and roots through the numeric wrapper, against numpy."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals
from numeric_oracle import INF, NAN, Bounds, check_generated, exact_value, float_vectorize, units_off
from sweeps import sample

OBJ = object


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


@pytest.mark.parametrize("value,exponent,expected", [
    (None, 2, None), (5, None, None), (NAN, 2, None), (INF, 2, np.float64(INF)), (-INF, 2, np.float64(INF)),
    (-INF, 3, np.float64(-INF)), (0, 2, np.int64(0)), (5, 2, np.int64(25)), (-5, 3, np.int64(-125)),
    (5.5, 3, np.float64(166.375)), (-5.5, 3, np.float64(-166.375)), ("-5.5", 2, np.float64(30.25)),
    ("5.5", "3", np.float64(166.375)), (5, "abc", None), (5, 0, np.int64(1)), (None, 0, np.float64(1.0)),
    ("abc", 0, np.float64(1.0)), (4, 0.5, np.int64(1)), (2.0, 2.5, np.float64(4.0)), (2.0, -1, np.float64(0.5)),
    (0.0, -1, np.float64(INF)), (2.0, 3.0, np.float64(8.0)), (True, 2, np.int64(1)), (False, 0, np.int64(1)),
    (arr(None), 2, arr(None, dtype=OBJ)), (arr(1, None, 3, 4), 2, arr(1.0, None, 9.0, 16.0, dtype=OBJ)),
    (arr(1, 2, 3, 4), 3, arr(1, 8, 27, 64)), (arr(-1, -2, -3, -4), 3, arr(-1, -8, -27, -64)),
    (arr("-1", "-2", "-3", "-4"), "3", arr(-1, -8, -27, -64)),
    (arr(5.5, None, -5.5), 3, arr(166.375, None, -166.375, dtype=OBJ)),
    (arr(2.0, 3.0, NAN, None, dtype=OBJ), 3.0, arr(8.0, 27.0, None, None, dtype=OBJ)),
    (arr(2, None), -1, arr(0.5, None, dtype=OBJ)), (arr(True, False), 2, arr(1, 0)),
    (np.array([], dtype=float), 2, np.array([], dtype=float)),
    (np.array([], dtype=np.int64), -1, np.array([], dtype=np.int64)),
    (arr(2**62, 3), 2, arr(0, 9)),  # int64 wraps as numpy's loop does
])
def test_power(value, exponent, expected):
    same(internals.call_builtin_raw("power", value, exponent), expected)


@pytest.mark.parametrize("value", [2, "5", arr(1, 2), True])
def test_negative_powers_of_integers_raise_numpys_value_error(value):
    with pytest.raises(ValueError, match="Integers to negative integer powers are not allowed."):
        internals.call_builtin_raw("power", value, -1)


@pytest.mark.parametrize("name,value,expected", [
    ("square", None, None), ("square", -INF, np.float64(INF)), ("square", 0, np.int64(0)), ("square", -5, np.int64(25)),
    ("square", "5.5", np.float64(30.25)), ("square", arr(-1, -2, None, -4), arr(1.0, 4.0, None, 16.0, dtype=OBJ)),
    ("square", arr("-1", "-2", "-3", "-4"), arr(1, 4, 9, 16)), ("square", arr(2.0, NAN, None, dtype=OBJ),
                                                               arr(4.0, None, None, dtype=OBJ)),
    ("square", arr(True, False), arr(1, 0)),  # numpy's int8, held as int64
    ("sqrt", None, None), ("sqrt", 4, np.float64(2.0)), ("sqrt", 9, np.float64(3.0)), ("sqrt", "4.84", np.float64(2.2)),
    ("sqrt", -4, None), ("sqrt", "-4.84", None), ("sqrt", -INF, None), ("sqrt", INF, np.float64(INF)),
    ("sqrt", arr(4.0, NAN, None, dtype=OBJ), arr(2.0, None, None, dtype=OBJ)), ("sqrt", arr(True, False), arr(1.0, 0.0)),
    ("cbrt", 8, np.float64(2.0)), ("cbrt", -8, np.float64(-2.0)), ("cbrt", -INF, np.float64(-INF)),
    ("cbrt", arr(8.0, NAN, None, dtype=OBJ), arr(2.0, None, None, dtype=OBJ)), ("cbrt", True, np.float64(1.0)),
    ("sqrt", np.array([], dtype=float), np.array([], dtype=float)),
])
def test_square_and_roots(name, value, expected):
    same(internals.call_builtin_raw(name, value), expected)


def test_roots_of_decimal_texts_within_a_few_places():
    got = internals.call_builtin_raw("cbrt", arr("8", "8.24", "27"))
    np.testing.assert_allclose(got, [2.0, 2.0198032680999, 3.0], rtol=1e-7)
    got = internals.call_builtin_raw("sqrt", arr(4, 4.84, 16))
    np.testing.assert_allclose(got, [2.0, 2.2, 4.0], rtol=1e-12)


# Squares and square roots are correctly rounded by IEEE arithmetic on every processor,
# numpy's vector loops too: bit for bit.
@pytest.mark.parametrize("name", ["square", "sqrt"])
def test_square_and_square_root_agree_with_numpy_on_generated_inputs(name):
    check_generated(lambda v: internals.call_builtin_raw(name, v),
                    lambda v: float_vectorize(getattr(np, name), False, None, v), seed=3)


# Our cube root is the correctly rounded one but within 2**-11 of a unit of a halfway
# point, where the extended-precision root (within that of the exact root) decides;
# numpy's is its own vector loop's or the C library's, each a few units off.
CUBE_ROOT_UNITS = 0.5 + 2**-11


def test_cube_root_agrees_with_numpy_on_generated_inputs():
    check_generated(lambda v: internals.call_builtin_raw("cbrt", v),
                    lambda v: float_vectorize(np.cbrt, False, None, v), seed=3, bounds=Bounds("cbrt", CUBE_ROOT_UNITS))


def cube_root_inputs():
    rng = np.random.default_rng(17)
    x = np.concatenate([
        rng.normal(0, 1000, 4000),
        np.ldexp(1 + rng.random(4000), rng.integers(-1074, 1024, 4000)),  # every binade, subnormals too
        np.array([132.92, -0.125, 0.125, 27.0, 3.0, 1e-300, 5e-324, 1.7976931348623157e308]),
    ])
    return x[np.isfinite(x) & (x != 0)]


def test_cube_root_is_within_half_a_unit_and_its_tie_break():
    x = sample(cube_root_inputs())
    for value, got in zip(x.tolist(), internals.call_builtin_raw("cbrt", x).tolist()):
        assert units_off(got, exact_value("cbrt", value)) <= CUBE_ROOT_UNITS, value


# Powers of floats are the C library's pow, within one unit of the exact power (glibc's
# is correctly rounded but for 0.52 of a unit); numpy's vector loop of long float
# columns can be a few units off (3.479 ** 1 gives 3.4789999999999996).
@pytest.mark.parametrize("exponent", [0, 1, 2, 3, 5, -1, -2])
def test_power_agrees_with_numpy_on_generated_inputs(exponent):
    check_generated(lambda v: internals.call_builtin_raw("power", v, exponent),
                    lambda v: float_vectorize(np.power, False, None, v, exponent), seed=4,
                    bounds=Bounds("power", 1, exponent))
