"""Slicing by positions and mask filtering, against Python's and numpy's own selection."""
import numpy as np
import pytest

from expected_values import external, same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
FIVE = np.array([1, 2, 3, 4, 5])


@pytest.mark.parametrize("bounds,expected", [
    ((), [1, 2, 3, 4, 5]), ((2, None), [3, 4, 5]), ((None, 2), [1, 2]), ((1, 4), [2, 3, 4]), ((3, 7), [4, 5]),
    ((1, -2), [2, 3]), ((-3, None), [3, 4, 5]), ((-3, -1), [3, 4]), ((1, 3, 2), [2]), ((-3, None, -2), [3, 1]),
    ((-3, 0, -2), [3]), ((1.9, 3.2), [2, 3]), (("2",), [3, 4, 5]), ((True,), [2, 3, 4, 5]),
    ((" -2 ",), [4, 5]), (("1_0",), []), ((10**30, None, -1), [5, 4, 3, 2, 1]), ((np.array([1]), 3), [2, 3]),
])
def test_slice_bounds(bounds, expected):
    same(internals.call_builtin_raw("slice", FIVE, *bounds), np.array(expected, dtype=np.int64))


@pytest.mark.parametrize("formula", ["slice([], 2)", "slice([], None, 2)", "slice([], 1, 4)"])
def test_slice_of_empty_keeps_float_kind(formula):
    same(internals.call_builtin_raw("slice", np.array([]), 2), np.array([]))
    assert ENGINE.solve(formula, {}) == []


@pytest.mark.parametrize("bound,error", [
    ("2.5", ValueError), (float("nan"), ValueError), (float("inf"), OverflowError),
    (np.array([1, 2]), TypeError), ([1], TypeError),
])
def test_slice_refuses_bounds_as_int_does(bound, error):
    for bounds in ((bound,), (1, bound), (1, None, bound)):
        with pytest.raises(error):
            internals.call_builtin("slice", FIVE, *bounds)


def test_slice_step_zero_fails_even_on_empty():
    for arr in (FIVE, np.array([])):
        with pytest.raises(ValueError, match="slice step cannot be zero"):
            internals.call_builtin("slice", arr, None, None, 0)


def test_slice_of_other_sequences():
    assert ENGINE.solve('slice("héllo", 1, 3)', {}) == "él"
    assert internals.call_builtin_raw("slice", [1, 2, 3], 1) == [2, 3]
    assert internals.call_builtin_raw("slice", (1, 2, 3), None, None, -1) == (3, 2, 1)
    same(internals.call_builtin_raw("slice", np.array([[1, 2], [3, 4], [5, 6]]), 1), np.array([[3, 4], [5, 6]]))
    with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
        internals.call_builtin("slice", None, 1)
    with pytest.raises(IndexError):
        internals.call_builtin("slice", np.int64(5), 1)


def test_slice_agrees_with_python_slicing_on_generated_bounds():
    rng = np.random.default_rng(5)
    choices = [None, 0, 1, 2, -1, -2, 5, -7, 9]
    for n in (0, 1, 6):
        values = rng.normal(size=n)
        for _ in range(200):
            start, end = rng.choice(len(choices), 2)
            step = rng.choice([None, 1, 2, 3, -1, -2, -4])
            s, e = choices[start], choices[end]
            same(internals.call_builtin_raw("slice", values, s, e, step), values[s:e:step])


@pytest.mark.parametrize("arr,mask,expected", [
    (np.array([]), np.array([]), np.array([])),
    (FIVE, [False] * 5, np.array([], dtype=np.int64)),
    (FIVE, [True] * 5, FIVE),
    (FIVE, [True, False, True, False, True], np.array([1, 3, 5])),
    (np.array(["a", "b", "c", "d"]), [True, False, True, False], np.array(["a", "c"])),
    (np.array([None, 2, None, 4], dtype=object), [True, False, True, False], np.array([None, None], dtype=object)),
    (np.array([None, "b", 3, "d"], dtype=object), [True, False, True, False], np.array([None, 3], dtype=object)),
    (np.array([10, 20, 30]), [2, 0], np.array([30, 10])),
    (np.array([10, 20, 30]), [-1, -1, 0], np.array([30, 30, 10])),
    (np.array([10, 20, 30]), np.array([], dtype=object), np.array([], dtype=np.int64)),
    (np.array([[1, 2], [3, 4]]), [False, True], np.array([[3, 4]])),
    (np.array([[1, 2], [3, 4]]), np.array([[False, True], [True, True]]), np.array([2, 3, 4])),
    (np.array([10, 20, 30]), np.array([[0, 1], [2, -1]]), np.array([[10, 20], [30, 30]])),
])
def test_filter(arr, mask, expected):
    mask = np.array(mask) if isinstance(mask, list) else mask
    same(internals.call_builtin_raw("filter", arr, mask), expected)


@pytest.mark.parametrize("arr,mask,error", [
    ([1, 2, 3], np.array([True, False]), IndexError),
    ([1, 2, 3], np.array([3]), IndexError),
    ([1, 2, 3], np.array([1.0]), IndexError),
    ([1, 2, 3], np.array(["a"]), IndexError),
    ([1, 2, 3], np.array(True), TypeError),
    ([1, 2, 3], np.array([[True, False, True]]), IndexError),
    (None, np.array([True]), TypeError),
    (5, np.array([True]), TypeError),
])
def test_filter_refusals(arr, mask, error):
    arr = np.array(arr) if isinstance(arr, list) else arr
    with pytest.raises(error):
        internals.call_builtin("filter", arr, mask)


def test_filter_result_is_new_storage():
    values = {"a": [1, 2, 3]}
    assert ENGINE.solve("map(filter(a, a > 0), a > 0, 9) + a", values) == [10, 11, 12]


def test_filter_agrees_with_numpy_selection_on_generated_masks():
    rng = np.random.default_rng(9)
    kinds = [rng.integers(-9, 9, 7), rng.normal(size=7), rng.integers(0, 2, 7).astype(bool),
             np.array(list("abcdefg")), np.array([1, None, "x", 2.5, True, None, 0], dtype=object)]
    for values in kinds:
        for n in (0, 1, 7):
            part = values[:n]
            mask = rng.integers(0, 2, n).astype(bool)
            same(internals.call_builtin_raw("filter", part, mask), part[mask])
            positions = rng.integers(-n, n, 5) if n else np.array([], dtype=np.int64)
            same(internals.call_builtin_raw("filter", part, positions), part[positions])


def test_filter_of_empty_membership_through_the_engine():
    formula = ("sum(filter('sec_extra_data_exposure',      'treasury_tier'    in   "
               '["Tier 2 - yyy", "yyyy", "Tier 2 - xxxx", "TIPS"]))')
    empty = np.array([], dtype=object)
    result = ENGINE.solve(formula, {"sec_extra_data_exposure": empty, "treasury_tier": empty})
    assert typed(result) in (typed(0), typed(0.0))


# numpy's own reading of the same formula text: slices are views, map and
# conditional_display assign in place, arguments evaluate left to right.
def _numpy_map(arr, *args):
    for mask, value in zip(args[::2], args[1::2]):
        arr[mask] = value
    return arr


def _numpy_conditional_display(arr, op, bound, value):
    assert op == ">"
    arr[arr > bound] = value
    return arr


NUMPY_FORMULAS = {
    "slice": lambda arr, start=None, end=None, step=None: arr[start:end:step],
    "map": _numpy_map,
    "conditional_display": _numpy_conditional_display,
    "concatenate": lambda *arrays: np.concatenate(arrays),
}
SIX = [1, 2, 3, 4, 5, 6]


@pytest.mark.parametrize("formula,values", [
    # A write into a slice shows in the variable it was cut from.
    ("concatenate(map(slice(x, 0, 2), [True, False], 9), x)", SIX),
    ("concatenate(map(slice(x, None, None, -2), [True, False, True], 0), x)", SIX),
    ("concatenate(map(slice(x, 4, 0, -3), [True, True], [7, 8]), x)", SIX),
    ("concatenate(map(slice(x, 1, 5, 2), -1, 0), x)", SIX),
    ("concatenate(map(slice(x, 0, 3), slice(x, 0, 3) > 1, 0), x)", SIX),
    ("concatenate(map(slice(x, 1, None), True, slice(x, 0, 5)), x)", SIX),
    ("concatenate(map(slice(x, None, None, -1), [0, 2], [7, 8]), x)", SIX),
    ("concatenate(conditional_display(slice(x, 2, None), \">\", 4, 0), x)", SIX),
    # A slice of a slice shares with the variable, and with the slice between.
    ("concatenate(slice(x, 1, None), map(slice(slice(x, 1, None), None, None, 2), [False, True, True], 7), x)", SIX),
    # A write into the variable shows in slices made before it, and in their siblings.
    ("concatenate(slice(x, 1, 4), map(x, x > 2, 0), slice(x, 1, 4))", SIX),
    ("concatenate(slice(x, None, None, -1), map(x, 0, 9))", SIX),
    ("concatenate(slice(x, 0, 3), map(slice(x, 2, 5), [True, False, True], 9), x)", SIX),
    # Slices that take nothing.
    ("concatenate(slice(x, 4, 1), map(x, x > 0, 0), map(slice(x, 4, 1), True, 9), x)", SIX),
    ("concatenate(map(slice(x, 10, None), None, 9), x)", SIX),
    # Other element kinds.
    ("concatenate(map(slice(x, 1, 3), True, None), x)", [0.5, -1.5, 2.25, 3.0]),
    ("concatenate(map(slice(x, 1, None, 2), [True, False], \"zz\"), x)", ["a", "b", "c", "d"]),
    ("concatenate(map(slice(x, 0, 2), [True, True], 0), x)", [True, True, False]),
    ("concatenate(slice(x, 1, 3), map(x, [True, False, True], \"q\"), x)", [1, None, "t"]),
])
def test_slices_share_elements_as_numpy_views_do(formula, values):
    given = list(values)
    # Texts as general objects: numpy's fixed width would cut what the engine keeps whole.
    kind = object if any(isinstance(v, str) or v is None for v in values) else None
    expected = eval(formula, dict(NUMPY_FORMULAS, x=np.array(values, dtype=kind)))  # our own table
    assert typed(ENGINE.solve(formula, {"x": given})) == typed(external(expected))
    assert given == values


@pytest.mark.parametrize("formula,expected", [
    # A float written into integers widens the whole family, so that every
    # array keeps the written value whole.
    ("concatenate(map(slice(x, 0, 2), [True, False], 2.5), x)", [2.5, 2.0, 2.5, 2.0, 3.0, 4.0]),
    ("concatenate(slice(x, 1, 3), map(x, [True, True, False, False], 0.5), slice(x, 1, 3))",
     [0.5, 3.0, 0.5, 0.5, 3.0, 4.0, 0.5, 3.0]),
    ("concatenate(slice(x, 3, None, -2), map(slice(x, 2, 3), True, 7.5), x)", [4.0, 2.0, 7.5, 1.0, 2.0, 7.5, 4.0]),
    ("concatenate(conditional_display(slice(x, 2, None), \">\", 3, 0.5), x)", [3.0, 0.5, 1.0, 2.0, 3.0, 0.5]),
    ("concatenate(slice(x, 4, 1), map(x, 0, 0.5))", [0.5, 2.0, 3.0, 4.0]),
])
def test_a_float_written_through_a_slice_widens_every_sharer(formula, expected):
    assert typed(ENGINE.solve(formula, {"x": [1, 2, 3, 4]})) == typed(expected)


@pytest.mark.parametrize("given", [np.array([1, 2, 3, 4]), [1, 2, 3, 4], (1, 2, 3, 4)])
def test_writes_through_slices_never_reach_the_callers_values(given):
    before = np.array(given).copy()
    assert ENGINE.solve("concatenate(map(slice(x, 1, 3), True, 0.5), x)", {"x": given}) == [
        0.5, 0.5, 1.0, 0.5, 0.5, 4.0]
    same(np.array(given), before)


# Object columns kept typed (floats, ints or one-byte texts with None places)
# are filtered in that form: the kept elements, None places and all.
@pytest.mark.parametrize("column", [
    [1.5, None, 2.5, None, 3.5], [1, None, 3, 4, None], ["a", None, "bb", "None", None], ["a", "\u00e9", None, "c", "d"],
    np.array([1.5, 2.5, 3.5, 4.5, 5.5], dtype=object), np.array(["a", "b", "c", "d", "e"], dtype=object),
])
@pytest.mark.parametrize("mask", [[True, False, True, False, True], [False] * 5, [True] * 5, [False, True, False, True, False]])
def test_filter_of_typed_object_columns(column, mask):
    expected = [x for x, keep in zip(list(column), mask) if keep]
    got = ENGINE.solve("filter(a, m)", {"a": column, "m": mask})
    assert got == expected and [type(x) for x in got] == [type(x) for x in expected]
    assert ENGINE.solve("exists(filter(a, m))", {"a": column, "m": mask}) == [x is not None for x in expected]
