"""Masked mapping writes into the array it is given, as numpy's item assignment does."""
import warnings

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from tolvara.sdk.engines.expression.functions import list as list_functions
from tolvara.sdk.engines.expression.interpreter import evaluate_expression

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


# ---- a caller's own numpy array, written by numpy's rules of item assignment

class WithFloat:
    """A value numpy converts through __float__ into a float array."""
    def __init__(self, x):
        self.x = x

    def __float__(self):
        return self.x

    def __repr__(self):
        return f"WithFloat({self.x})"


WRITTEN = [0, 7, -3, 2.7, float("nan"), float("inf"), -float("inf"), 1e300, 1e10, 2**40, 2**70, -2**63, True, None,
           "7", "2.5", "z", "zzzz", np.float64("nan"), np.float64(2.5), np.int64(9), [1, 2], [float("nan")],
           [1.5, 2.5], [1e300], ["a", "b"], [None], [[1, 2]], (1, 2), np.array([1.0, np.nan]), np.array([5]),
           np.array(["q", "r"]), WithFloat(2.5), WithFloat(float("nan"))]


def generated_array(rng):
    n = int(rng.integers(0, 5))
    dtype = ["i4", "i8", "f8", "?", "O", "U3"][int(rng.integers(0, 6))]
    if dtype == "O":
        a = np.empty(n, dtype=object)
        a[:] = [[1, None, "x", 2.5, True][i % 5] for i in range(n)]
    else:
        a = rng.integers(-5, 5, n).astype(dtype)
    a.flags.writeable = bool(rng.random() >= 0.2)
    return a


def generated_mask(rng, n):
    kind = int(rng.integers(0, 8))
    if kind == 0:
        return rng.integers(0, 2, int(rng.integers(0, 4))).astype(bool)  # most often of another length
    if kind == 1:
        return int(rng.integers(-4, 4))
    if kind == 2:
        return [int(x) for x in rng.integers(-3, 3, int(rng.integers(0, 3)))]
    if kind == 3:
        return [None, True, False][int(rng.integers(0, 3))]
    if kind == 4:
        return [bool(x) for x in rng.integers(0, 2, n)]
    if kind == 5:
        return np.array([], dtype=bool)
    return rng.integers(0, 2, n).astype(bool)


def assignment_outcome(write):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # numpy's warnings of casts; the outcome is what is compared
            write()
    except Exception as e:  # the exception's type is the outcome
        return type(e)
    return None


def same_contents(ours, theirs):
    if ours.dtype != theirs.dtype or ours.shape != theirs.shape:
        return False
    # By repr: NaN is NaN, and a list or an array stored in an object array is compared whole.
    return all(type(x) is type(y) and repr(x) == repr(y) for x, y in zip(ours.tolist(), theirs.tolist()))


@pytest.mark.sweep
@pytest.mark.parametrize("seed", range(40))
def test_direct_map_writes_as_numpy_item_assignment(seed):
    rng = np.random.default_rng(seed)
    for _ in range(75):
        given = generated_array(rng)
        mask = generated_mask(rng, len(given))
        value = WRITTEN[int(rng.integers(0, len(WRITTEN)))]
        ours, theirs = given.copy(), given.copy()
        ours.flags.writeable = theirs.flags.writeable = given.flags.writeable
        theirs_error = assignment_outcome(lambda: theirs.__setitem__(mask, value))
        ours_error = assignment_outcome(lambda: list_functions.func_map(ours, mask, value))
        case = (given.tolist(), given.dtype, given.flags.writeable, mask, value)
        assert ours_error is theirs_error, case
        assert same_contents(ours, theirs), (case, ours, theirs)


@pytest.mark.parametrize("given, mask, value, error", [
    (np.array([1, 2, 3]), np.array([True, False, True]), float("nan"), ValueError),
    (np.array([1, 2, 3], dtype="i4"), -1, float("inf"), OverflowError),
    (np.array([1, 2, 3]), -1, 1e300, OverflowError),
    (np.array([1, 2, 3]), [0, 2], 2**70, OverflowError),
    (np.array([1.0, 2.0]), 0, "x", ValueError),
])
def test_direct_map_refuses_what_numpy_refuses_and_keeps_the_array(given, mask, value, error):
    kept = given.copy()
    with pytest.raises(error):
        list_functions.func_map(given, mask, value)
    same(given, kept)


def test_direct_map_stores_what_numpy_stores():
    objects = np.array([1, None, "x"], dtype=object)
    assert list_functions.func_map(objects, 1, [1, 2]) is objects
    assert objects[1] == [1, 2] and type(objects[1]) is list
    floats = np.array([1.0, 2.0])
    list_functions.func_map(floats, np.array([False, True]), WithFloat(2.5))
    same(floats, np.array([1.0, 2.5]))
    frozen = np.array([1, 2, 3])
    frozen.flags.writeable = False
    with pytest.raises(ValueError):
        list_functions.func_map(frozen, np.array([True, False]), 0)
    one = np.array([4])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        list_functions.func_map(one, np.array([], dtype=bool), 0)  # numpy 1.24 takes it and writes nothing here
    same(one, np.array([4]))


@pytest.mark.parametrize("formula, expected", [
    ("concatenate(map(a, a > 1, 9), a)", [1, 9, 9, 1, 9, 9]),
    ("map(a, a > 1, 9.5)", [1, 9, 9]),
])
def test_map_of_a_callers_array_in_a_formula_over_its_objects(formula, expected):
    given = np.array([1, 2, 3], dtype="i4")
    got = evaluate_expression(formula, {"a": given})
    assert np.asarray(got).tolist() == expected
    assert given.dtype == np.int32 and given.tolist() == [1, 9, 9]
