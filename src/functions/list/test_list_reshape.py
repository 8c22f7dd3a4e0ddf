"""Tiling, repeating, resizing, flipping and rolling, against numpy's own functions."""
import math

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from general_path import check as check_general
from expression import _internals as internals

ENGINE = Expression()
SQUARE = np.array([[1, 2], [3, 4]])


@pytest.mark.parametrize("formula,expected", [
    ("tile([1, 2, 3], 2)", [1, 2, 3, 1, 2, 3]), ("tile([1, 2, 3, 4, 5], 3)", [1, 2, 3, 4, 5] * 3),
    ("tile([], 2)", []), ("repeat([1, 2, 3], 2)", [1, 1, 2, 2, 3, 3]), ("repeat([], 2)", []),
    ("repeat([1, 2, 3, 4, 5], 3)", [1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5]),
    ("resize([1, 2, 3], 5)", [1, 2, 3, 1, 2]), ("resize([1, 2, 3, 4, 5], 7)", [1, 2, 3, 4, 5, 1, 2]),
    ("resize([1, 2, 3, 4, 5], 0)", []), ("resize([], 2)", [0.0, 0.0]),
    ("flip([5, 2, 4, 1, 3])", [3, 1, 4, 2, 5]), ('flip(["a", "b", "c"])', ["c", "b", "a"]),
    ("flip([True, False, True])", [True, False, True]), ('flip("abc")', "abc"),
    ("roll([1, 2, 3, 4, 5], 2)", [4, 5, 1, 2, 3]), ("roll([1, 2, 3, 4, 5], -2)", [3, 4, 5, 1, 2]),
    ("roll([1, 2, 3, 4, 5], 7)", [4, 5, 1, 2, 3]), ("roll([1, 2, 3, 4, 5], -7)", [3, 4, 5, 1, 2]),
    ('roll(["a", "b", "c", "d", "e"], 2)', ["d", "e", "a", "b", "c"]),
    ("roll([True, False, True, False, True], 2)", [False, True, True, False, True]),
    ('tile([1, 2], "2")', [1, 2, 1, 2]), ("tile([1, 2], 2.7)", [1, 2, 1, 2]), ('repeat([1, 2], " 2 ")', [1, 1, 2, 2]),
    ("tile(5, 3)", [5, 5, 5]), ('tile("ab", 2)', ["ab", "ab"]), ("repeat(None, 2)", [None, None]),
    ("roll([], 3)", []), ("resize(7, 3)", [7, 7, 7]),
])
def test_reshaping_formulas(formula, expected):
    assert ENGINE.solve(formula, {}) == expected


@pytest.mark.parametrize("name,count,expected", [
    ("tile", 2, np.array([[1, 2, 1, 2], [3, 4, 3, 4]])), ("tile", 0, np.zeros((2, 0), dtype=np.int64)),
    ("repeat", 2, np.array([1, 1, 2, 2, 3, 3, 4, 4])), ("resize", 6, np.array([1, 2, 3, 4, 1, 2])),
    ("roll", 1, np.array([[4, 1], [2, 3]])), ("roll", -1, np.array([[2, 3], [4, 1]])),
])
def test_two_dimensional_inputs(name, count, expected):
    same(internals.call_builtin_raw(name, SQUARE, count), expected)
    same(internals.call_builtin_raw("flip", SQUARE), np.array([[4, 3], [2, 1]]))


@pytest.mark.parametrize("name,count,error,message", [
    ("resize", -2, ValueError, "all elements of `new_shape` must be non-negative"),
    ("resize", "a", ValueError, "invalid literal for int() with base 10: 'a'"),
    ("tile", "2.5", ValueError, "invalid literal for int() with base 10: '2.5'"),
    ("tile", None, TypeError, None), ("repeat", np.array([1, 2]), TypeError, None),
    ("roll", float("nan"), ValueError, None), ("roll", float("inf"), OverflowError, None),
    ("tile", -1, ValueError, None), ("repeat", -1, ValueError, None),
    ("tile", 10**12, MemoryError, None), ("repeat", 2**62, MemoryError, None), ("resize", 10**12, MemoryError, None),
    ("tile", 10**30, OverflowError, None),
])
def test_count_refusals(name, count, error, message):
    with pytest.raises(error) as e:
        internals.call_builtin(name, np.array([1, 2, 3]), count)
    if message:
        assert str(e.value) == message


def test_count_is_converted_before_the_array_is_looked_at():
    for name in ("tile", "repeat", "resize", "roll"):
        with pytest.raises(ValueError, match="invalid literal"):
            internals.call_builtin(name, np.array(5), "x")


def _generated(rng, n):
    return [rng.integers(-9, 9, n), rng.normal(size=n), rng.integers(0, 2, n).astype(bool),
            rng.choice(["a", "bc", ""], n), np.array(rng.choice([None, 1, "x", 2.5], n).tolist(), dtype=object)]


def test_reshaping_agrees_with_numpy_on_generated_arrays():
    rng = np.random.default_rng(31)
    for n in (0, 1, 7):
        for values in _generated(rng, n):
            for count in (0, 1, 3):
                same(internals.call_builtin_raw("tile", values, count), np.tile(values, count))
                same(internals.call_builtin_raw("repeat", values, count), np.repeat(values, count))
                if n:
                    same(internals.call_builtin_raw("resize", values, count + 4), np.resize(values, count + 4))
            for shift in (-8, -1, 0, 2, 9):
                same(internals.call_builtin_raw("roll", values, shift), np.roll(values, shift))
            same(internals.call_builtin_raw("flip", values), np.flip(values))


def test_flip_returns_new_storage():
    assert ENGINE.solve("map(flip(a), True, 0) + a", {"a": [1, 2]}) == [1, 2]


# Columns kept packed with their None places (a list with None, an object
# array, a frame's texts with NaN), each answering what the same elements read
# one value at a time answer, in every reshaping built-in.
PACKED_COLUMNS = {
    "texts with None": ["a", "\xe9", None, ""] * 8,
    "texts with None, one wide": ["a", "\xe9", None, "", "\u20ac"] * 7,
    "wide texts with None": ["\u20ac", None, "\U0001f600", "b"] * 8,
    "object array of texts with NaN and None": np.array(["PETR4", math.nan, None, "VALE3"] * 8, dtype=object),
    "floats with None": [1.5, None, -0.0, math.nan] * 8,
    "ints with None": [3, None, -(2**63), 7] * 8,
}


@pytest.mark.parametrize("name", PACKED_COLUMNS)
@pytest.mark.parametrize("formula", ["flip(a)", "repeat(a, 3)", "tile(a, 2)", "resize(a, 45)", "roll(a, 5)",
                                     "repeat(a, 0)", "flip(repeat(a, 2))"])
def test_reshaping_packed_columns_answers_as_values_read_one_at_a_time(formula, name):
    check_general(formula, PACKED_COLUMNS[name], ("a",))
