"""Shift and trim."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
OBJ = object


@pytest.mark.parametrize("arr,window,fill,expected", [
    (np.array([]), 0, None, np.array([], dtype=OBJ)), (np.array([]), 2, None, np.array([], dtype=OBJ)),
    (np.array([]), -2, None, np.array([], dtype=OBJ)),
    (np.array([1, 2, 3, 4, 5]), 0, None, np.array([1, 2, 3, 4, 5], dtype=OBJ)),
    (np.array([1, 2, 3, 4, 5]), 2, None, np.array([None, None, 1, 2, 3], dtype=OBJ)),
    (np.array([-1, -2, -3, -4, -5]), -2, None, np.array([-3, -4, -5, None, None], dtype=OBJ)),
    (np.array([1.1, 2.2, 3.3, 4.4, 5.5]), 2, None, np.array([None, None, 1.1, 2.2, 3.3], dtype=OBJ)),
    (np.array(["a", "b", "c", "d", "e"]), 2, "", np.array(["", "", "a", "b", "c"])),
    (np.array([True, False, True, False, True]), 2, False, np.array([False, False, True, False, True])),
    (np.array([None, 2, 3, 4, None], dtype=OBJ), 2, None, np.array([None, None, None, 2, 3], dtype=OBJ)),
    (np.array([None, 2, 3, 4, None], dtype=OBJ), -2, None, np.array([3, 4, None, None, None], dtype=OBJ)),
    (np.arange(3.0, 11.0), 3, 0.0, np.array([0.0, 0.0, 0.0, 3.0, 4.0, 5.0, 6.0, 7.0])),
    (np.arange(3.0, 11.0), 2, 99.0, np.array([99.0, 99.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0])),
    (np.array([1, 2, 3, 4, 5]), -2, 0, np.array([3, 4, 5, 0, 0])),
    (np.array([1, 2, 3]), 5, None, np.array([None] * 3, dtype=OBJ)),
    (np.array([1, 2, 3]), -3, None, np.array([None] * 3, dtype=OBJ)),
    (np.array([1, 2]), 1, 0.0, np.array([0.0, 1], dtype=OBJ)), (np.array([1.0, 2.0]), 1, 0, np.array([0.0, 1.0])),
    (np.array([1, 2, 3]), 2.7, 0, np.array([0, 0, 1])), (np.array([1, 2, 3]), "2", 0, np.array([0, 0, 1])),
    (np.array([1, 2, 3]), True, 0, np.array([0, 1, 2])), (np.array([1, 2]), 1, True, np.array([1, 1])),
    (np.array(["ab", "cd"]), 1, "xyz", np.array(["xyz", "ab"])), (np.array(["a"]), 1, 5, np.array([5], dtype=OBJ)),
    (np.array(["abcde"]), 1, True, np.array(["True"])), (np.array([[1, 2], [3, 4]]), 1, 0, np.array([[0, 0], [1, 2]])),
    (np.array([1.5, np.nan, 3.5]), 1, None, np.array([None, 1.5, np.nan], dtype=OBJ)),
    (np.array([1.5, np.nan, 3.5]), -1, None, np.array([np.nan, 3.5, None], dtype=OBJ)),
    (np.array([1, 2, 3]), -7, None, np.array([None] * 3, dtype=OBJ)), (np.array([1.5]), 2**62, None, np.array([None], dtype=OBJ)),
    (np.array([1, 2]), 1, np.int64(7), np.array([7, 1])), (np.array([1, 2]), 1, np.float64(7), np.array([np.float64(7), 1], dtype=OBJ)),
])
def test_shift(arr, window, fill, expected):
    same(internals.call_builtin_raw("shift", arr, window, fill), expected)


def test_shift_leaves_its_input_and_defaults_the_fill():
    values = np.array([1.5, 2.5])
    same(internals.call_builtin_raw("shift", values, 1), np.array([None, 1.5], dtype=OBJ))
    same(values, np.array([1.5, 2.5]))
    assert ENGINE.solve("shift(a, 1)", {"a": [1.5, 2.5]}) == [None, 1.5]


# Columns as the caller passes them, shifted with None: texts (one byte a
# character, wide, with None places of their own) and object columns of floats,
# ints or texts with None places, which move along with the values.
@pytest.mark.parametrize("values,window,expected", [
    (["ab", "c", "d"], 1, [None, "ab", "c"]), (["ab", "c", "d"], -2, ["d", None, None]),
    (["a", "\u0100x", "\u00e9"], 1, [None, "a", "\u0100x"]), (["a", "\u0100x", "\u00e9"], -1, ["\u0100x", "\u00e9", None]),
    (["a", None, "None", "b"], 1, [None, "a", None, "None"]), (["a", None, "\u0100"], -1, [None, "\u0100", None]),
    ([1.5, None, 3.5, 4.5], 2, [None, None, 1.5, None]), ([None, 2, 3], -1, [2, 3, None]),
    (np.array([1.5, None, 2.5], dtype=object), 1, [None, 1.5, None]),
    (["x", "y"], 5, [None, None]), ([1.0, None], 0, [1.0, None]),
])
def test_shift_of_caller_columns_with_none(values, window, expected):
    got = ENGINE.solve("shift(a, w)", {"a": values, "w": window})
    assert got == expected and [type(x) for x in got] == [type(x) for x in expected]
    # The shifted column reads like any other afterwards.
    assert ENGINE.solve("exists(shift(a, w))", {"a": values, "w": window}) == [x is not None for x in expected]


def test_shift_hands_back_the_callers_texts():
    texts = [f"PETR{i}" for i in range(50)]
    got = ENGINE.solve("shift(s, 3)", {"s": texts})
    assert got[:3] == [None] * 3 and all(a is b for a, b in zip(got[3:], texts))


@pytest.mark.parametrize("arr,window,error", [
    (np.array([1]), None, TypeError), (np.array([1]), "a", ValueError), (np.array([1]), float("nan"), ValueError),
    (np.array([1]), float("inf"), OverflowError), (None, 1, AttributeError), ([1, 2], 1, AttributeError),
    ("ab", 1, AttributeError), (np.int64(3), 1, IndexError), (None, None, TypeError),
])
def test_shift_refusals(arr, window, error):
    with pytest.raises(error):
        internals.call_builtin("shift", arr, window)


@pytest.mark.parametrize("args,expected", [
    ((np.array([0, 0, 1, 2, 0, 0]), "fb", 0), np.array([1, 2])),
    ((np.array([0, 0, 1, 2, 0, 0]), "b", 0), np.array([0, 0, 1, 2])),
    ((np.array([0, 0, 1, 2, 0, 0]), "f", 0), np.array([1, 2, 0, 0])),
    ((np.array([0, 0, 1, 2, 0, 0]),), np.array([0, 0, 1, 2, 0, 0])),
    ((np.array([None, 1, None], dtype=OBJ),), np.array([1], dtype=OBJ)),
    ((np.array([0, 0, 1, 2, 0, 0]), "x", 0), np.array([1, 2])), ((np.array([0, 1, 0]), None, 0), np.array([1])),
    ((np.array([0, 1, 0]), "F", 0), np.array([1])),
    ((np.array([0.0, 1.5, 0.0]), "fb", 0), np.array([1.5])), ((np.array([False, True]), "f", 0), np.array([True])),
    ((np.array([np.nan, 1.0, np.nan]), "fb", np.nan), np.array([np.nan, 1.0, np.nan])),
    ((np.array(["", "a", ""]), "fb", ""), np.array(["a"])),
    # Nothing left: every element trimmed, or nothing to trim at all.
    ((np.array([0, 0, 0]), "fb", 0), np.array([], dtype=np.int64)),
    ((np.array([0, 0, 0]), "f", 0), np.array([], dtype=np.int64)),
    ((np.array([]),), np.array([])), ((np.array([], dtype=np.int64), "b", 0), np.array([], dtype=np.int64)),
])
def test_trim(args, expected):
    same(internals.call_builtin_raw("trim", *args), expected)


def test_trim_of_values_that_are_not_arrays():
    assert internals.call_builtin_raw("trim", "abc") == "abc"
    assert internals.call_builtin_raw("trim", [0, 1]) == [0, 1]
    with pytest.raises(TypeError):
        internals.call_builtin("trim", None)
    with pytest.raises(TypeError):
        internals.call_builtin("trim", 5)


def test_trim_by_an_array_value_that_broadcasts_to_another_size():
    # The comparison may have fewer elements than the array (none at all) or more.
    same(internals.call_builtin_raw("trim", np.array(7.5), "fb", np.array([])), np.array([], dtype=float))
    same(internals.call_builtin_raw("trim", np.array([1.0]), "fb", np.array([])), np.array([], dtype=float))
    # Positions in the flattened comparison [[F, T, F], [T, F, T]]: from 1 up to 6.
    same(internals.call_builtin_raw("trim", np.array([0, 1, 0]), "fb", np.array([[0], [1]])), np.array([1, 0]))


def test_trim_agrees_with_numpy_trim_zeros_on_generated_arrays():
    rng = np.random.default_rng(43)
    for n in (1, 2, 9):
        for _ in range(30):
            values = rng.integers(0, 3, n) * rng.integers(0, 2, n)
            if not values.any():
                continue
            for mode in ("f", "b", "fb"):
                same(internals.call_builtin_raw("trim", values, mode, 0), np.trim_zeros(values, mode))


def _trimmed_as_numpy(values, mode, value):
    """The cuts where numpy's element-wise != first and last holds."""
    differs = np.flatnonzero(np.asarray(values != value))
    if differs.size == 0:
        return values[:0]
    start = differs[0] if "f" in mode.lower() else 0
    end = differs[-1] + 1 if "b" in mode.lower() else len(values)
    return values[start:end]


def test_trim_of_float_columns_by_one_number_agrees_with_numpys_comparison():
    rng = np.random.default_rng(44)
    specials = np.array([0.0, -0.0, 2.5, np.nan, np.inf, -np.inf, 2.0**60, 2.0**60 + 2**8])
    values_of = [0, 0.0, -0.0, 2.5, np.float64(2.5), np.nan, np.inf, 2**60, 2**60 + 1, np.int64(0), True]
    for n in (0, 1, 2, 9, 40):
        for _ in range(12):
            values = np.where(rng.random(n) < 0.8, rng.choice(specials, n), 0.0)
            for value in values_of:
                for mode in ("f", "b", "fb"):
                    same(internals.call_builtin_raw("trim", values, mode, value),
                         _trimmed_as_numpy(values, mode, value))
