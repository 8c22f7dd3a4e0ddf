"""Masked mapping writes into the array it is given, as numpy's item assignment does."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
OBJ = object


@pytest.mark.parametrize("arr,args,expected", [
    (np.array([1, 2, 3, 4, 5]), (), np.array([1, 2, 3, 4, 5])),
    (np.array([1, None, 3, None, 5], dtype=OBJ), ([False, True, False, True, False], 0),
     np.array([1, 0, 3, 0, 5], dtype=OBJ)),
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False, True], 100), np.array([100, 2, 100, 4, 100])),
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False, True], 100, [False, True, False, True, False], 200),
     np.array([100, 200, 100, 200, 100])),
    (np.array(["a", "b", "c", "d"]), ([True, False, True, False], "z"), np.array(["z", "b", "z", "d"])),
    (np.array([None, 2, None, 4], dtype=OBJ), ([True, False, True, False], "z"), np.array(["z", 2, "z", 4], dtype=OBJ)),
    (np.array([1, 2, 3]), ([True, False, True], 9, [False, True, False]), np.array([9, 2, 9])),
    (np.array([1, 2, 3]), ([True, False, True],), np.array([1, 2, 3])),
    (np.array([1, 2, 3]), ([True, True, False], 7, [False, True, True], 9), np.array([7, 9, 9])),
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False, True], [7, 8, 9]), np.array([7, 2, 8, 4, 9])),
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False, True], [7]), np.array([7, 2, 7, 4, 7])),
    (np.array([1, 2, 3]), (True, 0), np.array([0, 0, 0])), (np.array([1, 2, 3]), (False, 0), np.array([1, 2, 3])),
    (np.array([1, 2, 3]), (None, 0), np.array([0, 0, 0])), (np.array([1, 2, 3]), (1, 0), np.array([1, 0, 3])),
    (np.array([1, 2, 3]), (-1, 0), np.array([1, 2, 0])), (np.array([1, 2, 3]), ([0, 2], 0), np.array([0, 2, 0])),
    (np.array([1, 2, 3]), ([], 0), np.array([1, 2, 3])),
    (np.array(["a", "b"]), ([True, False], "zz"), np.array(["zz", "b"])),
    (np.array(["abcd"]), ([True], None), np.array(["None"])), (np.array(["a"]), ([True], 5), np.array(["5"])),
    (np.array([1.0, 2.0]), ([True, False], None), np.array([np.nan, 2.0])),
    (np.array([1.0, 2.0]), ([True, False], "2.5"), np.array([2.5, 2.0])),
    (np.array([1, 2]), ([True, False], "7"), np.array([7, 2])),
    (np.array([True, False]), ([False, True], 5), np.array([True, True])),
    (np.array([1, 2]), ([True, False], 2.7), np.array([2.7, 2.0])),
    (np.array([1, 2]), ([False, False], 2.7), np.array([1, 2])),
    (np.array([None, 1], dtype=OBJ), ([True, True], np.array([5, 6])), np.array([5, 6], dtype=OBJ)),
])
def test_map(arr, args, expected):
    same(internals.call_builtin_raw("map", arr, *args), expected)


@pytest.mark.parametrize("arr,args,error", [
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False, True], [7, 8, 9, 10, 11]), ValueError),
    (np.array([1, 2, 3, 4, 5]), ([True, False, True, False], 0), IndexError),
    (np.array([1, 2, 3]), (5, 0), IndexError), (np.array([1, 2, 3]), (np.array([1.0]), 0), IndexError),
    (np.array([1, 2, 3]), (np.array([True], dtype=OBJ), 0), IndexError),
    (np.array([1.0, 2.0]), ([True, False], "z"), ValueError), (np.array([1, 2]), ([True, False], None), TypeError),
    (np.array([1, 2]), ([True, False], "x"), ValueError), (np.array([1, 2]), ("x", 0), IndexError),
])
def test_map_refusals(arr, args, error):
    with pytest.raises(error):
        internals.call_builtin("map", arr, *args)


@pytest.mark.parametrize("arr,message", [
    (5, "'int' object does not support item assignment"), (None, "'NoneType' object does not support item assignment"),
    (np.int64(5), "'numpy.int64' object does not support item assignment"),
])
def test_map_of_single_values(arr, message):
    assert internals.call_builtin("map", arr) == arr
    with pytest.raises(TypeError, match=message):
        internals.call_builtin("map", arr, [True], 0)


@pytest.mark.parametrize("formula,expected", [
    ("map(X, X > 2, 0, X > 1, 5)", [1, 5, 5]),
    ("map(X, X > 100, 100, X < 0, 0)", [1, 2, 3]),
    ("concatenate(map(X, X > 1, 0), X)", [1, 0, 0, 1, 0, 0]),
    ("concatenate(map(X, X > 1, 2.5), X)", [1.0, 2.5, 2.5, 1.0, 2.5, 2.5]),
    # The first argument is the variable's array itself, changed before concatenate runs.
    ("concatenate(X, map(X, X > 1, 0))", [1, 0, 0, 1, 0, 0]),
])
def test_map_is_seen_by_later_reads_of_the_variable(formula, expected):
    given = [1, 2, 3]
    assert ENGINE.solve(formula, {"X": given}) == expected
    assert given == [1, 2, 3]


def test_map_never_touches_the_callers_array():
    given = np.array([1, 2, 3])
    assert ENGINE.solve("map(X, X > 1, 0)", {"X": given}) == [1, 0, 0]
    same(given, np.array([1, 2, 3]))


def test_map_agrees_with_numpy_assignment_on_generated_masks():
    rng = np.random.default_rng(47)
    for n in (0, 1, 8):
        for values in (rng.integers(-9, 9, n), rng.normal(size=n), rng.integers(0, 2, n).astype(bool)):
            mask = rng.integers(0, 2, n).astype(bool)
            ours, theirs = values.copy(), values.copy()
            theirs[mask] = 1
            same(internals.call_builtin_raw("map", ours, mask, 1), theirs)
            written = np.arange(mask.sum()) * 3
            ours, theirs = values.copy(), values.copy()
            theirs[mask] = written
            same(internals.call_builtin_raw("map", ours, mask, written), theirs)
