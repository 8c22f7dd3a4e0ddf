"""Whole float64 columns run on vector loops chosen for the machine: they must
give numpy's bits exactly, at every length around the vector widths and the
interrupt blocks, for whole columns and a column against one value alike."""
import warnings

import numpy as np
import pytest

from expression import Expression
from expression import _internals as I

ENGINE = Expression()


def awkward_floats(n, seed):
    rng = np.random.default_rng(seed)
    a = rng.normal(0, 100, n) * 10.0 ** rng.integers(-8, 9, n)
    picks = rng.integers(0, n, max(1, n // 8))
    a[picks] = rng.choice([np.nan, -np.nan, np.inf, -np.inf, 0.0, -0.0, 2.5, -0.5, 1e308, -1e308, 5e-324, 0.125], picks.size)
    return a


def same_bits(ours, expected):
    ours = np.asarray(ours, dtype=float)
    expected = np.asarray(expected, dtype=float)
    both_nan = np.isnan(ours) & np.isnan(expected)
    return bool(np.all(both_nan | (ours.view(np.int64) == expected.view(np.int64))))


LENGTHS = [1, 7, 8, 9, 31, 33, 1000, (1 << 14) + 3, 40_000]


@pytest.mark.parametrize("n", LENGTHS)
def test_operators_match_numpy_bit_for_bit(n):
    # Infinities and NaN reach the caller as None: only finite results carry bits.
    a, b = awkward_floats(n, n), awkward_floats(n, n + 1)
    with np.errstate(all="ignore"):
        cases = [("a * b", a * b), ("a + b", a + b), ("a - b", a - b), ("a * 2.5", a * 2.5), ("3.0 - a", 3.0 - a),
                 ("0.1 * b", 0.1 * b), ("a + 1e300", a + 1e300)]
        for formula, expected in cases:
            ours = np.array([np.nan if x is None else x for x in ENGINE.solve(formula, {"a": a, "b": b})])
            assert same_bits(ours, np.where(np.isfinite(expected), expected, np.nan)), formula


# An int or bool standing for one value against a float column takes the
# column's loop, writing over a temporary where there is one: the bits stay
# numpy's, and the caller's column (lent or read from a list) is never written.
@pytest.mark.parametrize("formula,expected", [
    ("a * 2 + 1", lambda a: a * 2 + 1),
    ("1 - a * 2", lambda a: 1 - a * 2),
    ("2 * a - 3", lambda a: 2 * a - 3),
    ("(a + 0.5) * True", lambda a: (a + 0.5) * True),
    ("False + (a - 0.25)", lambda a: False + (a - 0.25)),
    ("a * 9007199254740993 - a", lambda a: a * 9007199254740993.0 - a),
    ("a * -7", lambda a: a * -7),
])
@pytest.mark.parametrize("n", [1, 9, 40_000])
def test_int_and_bool_values_against_float_columns_match_numpy(formula, expected, n):
    a = awkward_floats(n, 3 * n)
    kept = a.copy()
    with np.errstate(all="ignore"):
        want = expected(a)
    for column in (a, a.tolist()):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)  # numpy's overflow warnings, as numpy gives them
            answer = ENGINE.solve(formula, {"a": column})
        ours = np.array([np.nan if x is None else x for x in answer])
        assert same_bits(ours, np.where(np.isfinite(want), want, np.nan)), formula
    assert a.view(np.int64).tolist() == kept.view(np.int64).tolist()


@pytest.mark.parametrize("n", LENGTHS)
def test_element_functions_match_numpy_bit_for_bit(n):
    a = awkward_floats(n, 7 * n)
    finite = np.isfinite(a)
    with np.errstate(all="ignore"):
        for decimals in (-3, 0, 2, 7):
            ours = I.call_builtin_raw("round", a, decimals)
            expected = np.round(a, decimals)
            # Scaling that overflows keeps the value (numpy gives an infinity).
            expected = np.where(finite & ~np.isfinite(expected), a, expected)
            assert same_bits(np.where(finite, ours.astype(float), np.nan), np.where(finite, expected, np.nan)), decimals
        assert same_bits(np.where(finite, I.call_builtin_raw("abs", a).astype(float), np.nan),
                         np.where(finite, np.fabs(a), np.nan))
        # Functions that are single instructions on the vector widths.
        for name, fn in [("sqrt", np.sqrt), ("floor", np.floor), ("ceil", np.ceil), ("fix", np.trunc)]:
            expected = fn(np.where(finite, a, np.nan))
            ours = np.asarray(I.call_builtin_raw(name, a), dtype=float)
            assert same_bits(np.where(np.isfinite(expected), ours, np.nan), np.where(np.isfinite(expected), expected,
                                                                                  np.nan)), name
        for lo, hi in [(-50.0, 50.0), (50.0, -50.0), (None, 0.0), (0.0, None)]:
            ours = I.call_builtin_raw("clip", a, lo, hi).astype(float)
            expected = np.clip(np.where(finite, a, np.nan), lo, hi)
            assert same_bits(np.where(finite, ours, np.nan), expected), (lo, hi)


SHAPES = [((3, 4), (4,)), ((1,), (3, 4)), ((4, 1), (1, 4)), ((), (5,)), ((5,), ()), ((), ()), ((0,), ()), ((2, 3), (2, 3))]


@pytest.mark.parametrize("shape_a,shape_b", SHAPES)
def test_broadcast_shapes_keep_numpy_results(shape_a, shape_b):
    # Only whole columns and a column against one element take the vector
    # loops; every other broadcast must still give numpy's result and shape.
    rng = np.random.default_rng(len(shape_a) * 10 + len(shape_b))
    a = np.asarray(rng.normal(0, 10, shape_a))
    b = np.asarray(rng.normal(0, 10, shape_b))
    for op, expected in [("mul", a * b), ("add", a + b), ("sub", a - b)]:
        ours = np.asarray(I.binary(op, a, b), dtype=float)
        assert ours.shape == expected.shape and same_bits(ours.ravel(), np.ravel(expected)), op
