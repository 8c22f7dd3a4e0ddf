"""Deleting, inserting, appending and joining, against numpy's delete, insert, append and concatenate."""
import math

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
FIVE = np.array([1, 2, 3, 4, 5])


@pytest.mark.parametrize("arr,index,expected", [
    (np.array([]), 2, np.array([])), (np.array([], dtype=str), "x", np.array([])), ([], None, np.array([])),
    (FIVE, 2, np.array([1, 2, 4, 5])), (FIVE, 3, np.array([1, 2, 3, 5])), (FIVE, [0, 1], np.array([3, 4, 5])),
    (FIVE, [0, 2, 4], np.array([2, 4])), (np.array([1, 2, 3]), -1, np.array([1, 2])),
    (np.array([1, 2, 3]), [0, 0], np.array([2, 3])), (np.array([1, 2, 3]), [], np.array([1, 2, 3])),
    (np.array([1, 2, 3]), np.array([True, False, True]), np.array([2])),
    (SQUARE := np.array([[1, 2], [3, 4]]), 1, np.array([1, 3, 4])),
])
def test_delete(arr, index, expected):
    same(internals.call_builtin_raw("delete", arr, index), expected)


@pytest.mark.parametrize("arr,index,error", [
    (np.array([1, 2, 3]), 3, IndexError), (np.array([1, 2, 3]), 2.0, IndexError), (np.array([1, 2, 3]), "1", IndexError),
    (np.array([1, 2, 3]), None, IndexError), (np.array([1, 2, 3]), np.array([1.0]), IndexError),
    (np.array([1, 2, 3]), True, ValueError), (np.array([1, 2, 3]), np.array([True]), ValueError),
    (5, 0, TypeError), (None, 0, TypeError),
])
def test_delete_refusals(arr, index, error):
    with pytest.raises(error):
        internals.call_builtin("delete", arr, index)


def test_delete_out_of_range_text():
    with pytest.raises(IndexError, match="^index 3 is out of bounds for axis 0 with size 3$"):
        internals.call_builtin("delete", np.array([1, 2, 3]), 3)


@pytest.mark.parametrize("arr,index,value,expected", [
    (FIVE, 2, [0, 1], np.array([1, 2, 0, 1, 3, 4, 5])), (FIVE, 2, 0, np.array([1, 2, 0, 3, 4, 5])),
    (np.array([1, 2, 3]), 1, 4, np.array([1, 4, 2, 3])), (np.array([1, 2, 3]), 1, [4, 5], np.array([1, 4, 5, 2, 3])),
    (np.array([1.5, 2, 3, 4, 5]), 2, 0, np.array([1.5, 2.0, 0.0, 3.0, 4.0, 5.0])),
    (np.array(["1", "2", "3", "4", "5"]), 2, 0, np.array(["1", "2", "0", "3", "4", "5"])),
    (np.array([]), 0, 2, np.array([2.0])), (np.array([]), 0, "9", np.array([9.0])),
    (np.array([1]), 0, "9", np.array([9, 1])), (np.array(["1"]), 0, 9, np.array(["9", "1"])),
    (np.array([1, 2, 3]), -1, 9, np.array([1, 2, 9, 3])), (np.array([1, 2, 3]), 3, 9, np.array([1, 2, 3, 9])),
    (np.array([1, 2, 3]), 2.0, 9, np.array([1, 2, 9, 3])), (np.array([1, 2, 3]), "2", 9, np.array([1, 2, 9, 3])),
    (np.array([1.0]), 0, None, np.array([np.nan, 1.0])), (np.array([1, 2]), 1, [], np.array([1, 2])),
    (np.array(["a"]), 1, "longer", np.array(["a", "longer"])),
    (np.array([1, 2]), 1, 2.5, np.array([1.0, 2.5, 2.0])), (np.array([1, 2]), 0, [0.5, 1], np.array([0.5, 1.0, 1.0, 2.0])),
    (SQUARE, 4, 9, np.array([1, 2, 3, 4, 9])),
    (np.array([None], dtype=object), 1, np.array([1.5, 2.5]), np.array([None, 1.5, 2.5], dtype=object)),
])
def test_insert(arr, index, value, expected):
    same(internals.call_builtin_raw("insert", arr, index, value), expected)


@pytest.mark.parametrize("arr,index,value,error,message", [
    (np.array([]), 2, 9, IndexError, "index 2 is out of bounds for axis 0 with size 0"),
    (np.array([]), 2.9, 9, IndexError, "index 2 is out of bounds for axis 0 with size 0"),
    (np.array([1, 2, 3]), 4, 9, IndexError, "index 4 is out of bounds for axis 0 with size 3"),
    (np.array([1, 2, 3]), -4, 9, IndexError, "index -4 is out of bounds for axis 0 with size 3"),
    (np.array([1, 2, 3]), "a", 9, ValueError, "invalid literal for int() with base 10: 'a'"),
    (np.array([1, 2, 3]), float("nan"), 9, ValueError, None),
    (np.array([1, 2, 3]), float("inf"), 9, OverflowError, None),
    (np.array([1, 2, 3]), None, 9, TypeError, None), (np.array([1, 2, 3]), [1, 2], 9, TypeError, None),
    (np.array([1, 2, 3]), 0, "x", ValueError, None), (np.array([1, 2, 3]), 0, None, TypeError, None),
])
def test_insert_refusals(arr, index, value, error, message):
    with pytest.raises(error) as e:
        internals.call_builtin("insert", arr, index, value)
    if message:
        assert str(e.value) == message


@pytest.mark.parametrize("arr,value,expected", [
    (np.array([]), 2, np.array([2.0])), (np.array([]), [2, 3], np.array([2.0, 3.0])),
    (FIVE, 2, np.array([1, 2, 3, 4, 5, 2])), (FIVE, [6, 7], np.array([1, 2, 3, 4, 5, 6, 7])),
    (np.array([1, 2, 3]), "a", np.array(["1", "2", "3", "a"])), (SQUARE, 5, np.array([1, 2, 3, 4, 5])),
    (np.array([1, 2]), None, np.array([1, 2, None], dtype=object)),
    (np.array([True]), 2.5, np.array([1.0, 2.5])), (np.array(["ab"]), [[1, 2]], np.array(["ab", "1", "2"])),
])
def test_append(arr, value, expected):
    same(internals.call_builtin_raw("append", arr, value), expected)


@pytest.mark.parametrize("args,expected", [
    ((np.array([]), np.array([]), np.array([])), np.array([])),
    ((np.array([1]), np.array([]), np.array([])), np.array([1.0])),
    ((FIVE,), FIVE), ((np.array([1, 2, 3]), np.array([3, 4, 5])), np.array([1, 2, 3, 3, 4, 5])),
    ((np.array([1, 2, 3]), None, np.array([4, 5, 6]), "a", 7), np.array(["1", "2", "3", "4", "5", "6", "a", "7"])),
    ((np.array([1, 2]), None), np.array([1.0, 2.0])), ((np.array([True]), 2), np.array([1, 2])),
    ((SQUARE, np.array([[5, 6]])), np.array([[1, 2], [3, 4], [5, 6]])),
    (([1, 2.5], "x"), np.array(["1.0", "2.5", "x"])),
])
def test_concatenate(args, expected):
    same(internals.call_builtin_raw("concatenate", *args), expected)


@pytest.mark.parametrize("formula,expected", [
    ("concatenate(1)", [1]), ("concatenate(1, 2)", [1, 2]), ("concatenate(1, 2, 3)", [1, 2, 3]),
])
def test_concatenate_of_single_values(formula, expected):
    assert ENGINE.solve(formula, {}) == expected


@pytest.mark.parametrize("args", [(), (SQUARE, 5), (SQUARE, np.array([[1, 2, 3]])), (np.array(5),)])
def test_concatenate_refusals(args):
    with pytest.raises(ValueError):
        internals.call_builtin("concatenate", *args)


def test_concatenate_keeps_every_text_whole_and_gives_new_storage():
    first = [f"label number {i}" for i in range(651)]
    second = [f"x{i}" for i in range(22)]
    assert ENGINE.solve("concatenate(a, b)", {"a": first, "b": second}) == first + second
    assert ENGINE.solve("map(concatenate(a), True, 0) + a", {"a": [1, 2]}) == [1, 2]


def _objects(values):
    return np.array(values, dtype=object)


# Object columns (object arrays, lists with None) join as numpy joins their
# object arrays: floats stay floats, ints ints, None and NaN apart.
@pytest.mark.parametrize("pieces", [
    ([1.5, None, -0.0], [2.5, float("nan")]),
    (_objects([1.5, 2.5]), np.array([3.0, float("nan")]), [None, 7.25]),
    (_objects([1.5, None]), _objects([None, -0.0]), _objects([])),
    ([1, None, 3], np.array([4, 5]), _objects([6])),
    ([1, None], [2.5]), ([1.5, None], np.array([True])), ([None, 1.5], _objects(["a", None])),
    (_objects([]), [None, 1.0]), ([None], [None, 2]),
], ids=lambda pieces: f"{len(pieces)}-{type(pieces[0]).__name__}")
def test_concatenate_of_object_columns_agrees_with_numpy(pieces):
    expected = np.concatenate([p if isinstance(p, np.ndarray) else np.asarray(p) for p in pieces])
    ours = internals.call_builtin_raw("concatenate", *pieces)
    same(ours, expected)
    assert [math.copysign(1, x) if isinstance(x, float) else x for x in ours.tolist()] == \
        [math.copysign(1, x) if isinstance(x, float) else x for x in expected.tolist()]
    # And through a formula, as the caller's lists come back.
    assert repr(ENGINE.solve("concatenate(a, b)", {"a": pieces[0], "b": pieces[1]})) == \
        repr(ENGINE.solve("concatenate(a, b, e)", {"a": pieces[0], "b": pieces[1], "e": np.array([], dtype=bool)}))


def test_concatenate_of_a_numeric_result_with_none_reads_each_nan_as_none():
    # sqrt answers None (kept as NaN) for None and for -1; joined to a list of
    # floats with None, each None stays one and each float its value.
    variables = {"a": [4.0, None, -1.0, 9.0], "b": [None, 1.5]}
    assert ENGINE.solve("concatenate(sqrt(a), b)", variables) == [2.0, None, None, 3.0, None, 1.5]
    assert ENGINE.solve("concatenate(b, sqrt(a), b)", variables) == [None, 1.5, 2.0, None, None, 3.0, None, 1.5]


def test_editing_agrees_with_numpy_on_generated_arrays():
    rng = np.random.default_rng(41)
    for n in (1, 6):
        kinds = [rng.integers(-9, 9, n), rng.normal(size=n), rng.integers(0, 2, n).astype(bool),
                 rng.choice(["ab", "cd"], n)]
        for values in kinds:
            positions = rng.integers(-n, n, 3)
            same(internals.call_builtin_raw("delete", values, positions), np.delete(values, positions))
            mask = rng.integers(0, 2, n).astype(bool)
            same(internals.call_builtin_raw("delete", values, mask), np.delete(values, mask))
            for other in kinds:
                same(internals.call_builtin_raw("append", values, other), np.append(values, other))
                same(internals.call_builtin_raw("concatenate", values, other, np.array([])),
                     np.concatenate([values, other, np.array([])]))
                # numpy cuts texts to the array's width and floats to integers; we keep both whole.
                if "U" not in (values.dtype.kind, other.dtype.kind) and (values.dtype.kind, other.dtype.kind) != ("i", "f"):
                    position = int(rng.integers(-n, n + 1))
                    same(internals.call_builtin_raw("insert", values, position, other), np.insert(values, position, other))
