"""Element choice by a condition and the truth reductions, against numpy's where, all and any."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
OBJ_X = np.array([None, 2, 3, 4, 5], dtype=object)
Y = np.array([6, 7, 8, 9, 10])


@pytest.mark.parametrize("condition,x,y,expected", [
    (np.array([]), np.array([]), np.array([]), np.array([])),
    (np.array([True]), np.array([]), np.array([]), np.array([])),
    (np.array([True, False]), np.array([1]), np.array([2]), np.array([1, 2])),
    (np.array([True, False]), np.array([1, 1]), np.array([2, 2]), np.array([1, 2])),
    (np.array([True, False]), 1, np.array([2, 2]), np.array([1, 2])),
    (np.array([True, False]), np.array([1, 1]), 2, np.array([1, 2])),
    (np.array([True, False, True, False, True]), np.array([1, 2, 3, 4, 5]), Y, np.array([1, 7, 3, 9, 5])),
    (np.array([True, False, True, False, True]), OBJ_X, Y, np.array([None, 7, 3, 9, 5], dtype=object)),
    (True, 1, 2, np.array([1])), (False, 1, 2, np.array([2])),
    (np.array([True]), OBJ_X, Y, OBJ_X), (True, OBJ_X, Y, OBJ_X),
    (np.array([False]), OBJ_X, Y, Y.astype(object)), (False, OBJ_X, Y, Y.astype(object)),
    (None, 1, 2, np.array([], dtype=np.int64)),
    (np.array([1, 0, float("nan")]), 1.5, True, np.array([1.5, 1.0, 1.5])),
    (np.array(["", "a"], dtype=object), "x", "y", np.array(["y", "x"])),
    (np.array([[True, False], [False, True]]), np.array([1, 2]), 0, np.array([[1, 0], [0, 2]])),
])
def test_where_np(condition, x, y, expected):
    same(internals.call_builtin_raw("where_np", condition, x, y), expected)


@pytest.mark.parametrize("condition,x,y,shapes", [
    (np.array([True, False]), np.array([]), np.array([]), "(2,) (0,) (0,)"),
    (np.array([True, False]), np.array([1]), np.array([]), "(2,) (1,) (0,)"),
    ([True, False], 1, Y, "(2,) (1,) (5,)"),
    ([True, False], Y, 1, "(2,) (5,) (1,)"),
])
def test_where_np_broadcast_errors(condition, x, y, shapes):
    with pytest.raises(ValueError, match=r"^operands could not be broadcast together with shapes " + shapes.replace("(", r"\(").replace(")", r"\)")):
        internals.call_builtin("where_np", condition, x, y)


def test_where_np_is_not_lazy():
    with pytest.raises(KeyError):
        ENGINE.solve("where_np([True], 1, undefined_name)", {})


def test_where_np_agrees_with_numpy_on_generated_arrays():
    rng = np.random.default_rng(13)
    for n in (0, 1, 8):
        kinds = [rng.integers(-5, 5, n), rng.normal(size=n), rng.integers(0, 2, n).astype(bool)]
        condition = rng.integers(0, 3, n)
        for x in kinds:
            for y in kinds:
                same(internals.call_builtin_raw("where_np", condition, x, y), np.where(condition, x, y))


CASES = [
    ([], True, False), ([True] * 5, True, True), ([True, False, True, True, True], False, True),
    ([False] * 5, False, False), ([None] * 5, False, False), ([1, 2, 3, 4, 5], True, True),
    ([1, 2, 3, 4, 0], False, True), ([1, 2, 3, 4, None], False, True), ([False, False, False, False, True], False, True),
    (None, True, False), (0, False, False), (3, True, True), (float("nan"), True, True), ("", False, False),
    ([[1, 0], [1, 1]], False, True),
]


@pytest.mark.parametrize("given,expected_all,expected_any", CASES)
def test_all_and_any(given, expected_all, expected_any):
    same(internals.call_builtin_raw("all", given), np.bool_(expected_all))
    same(internals.call_builtin_raw("any", given), np.bool_(expected_any))


def test_all_and_any_agree_with_numpy_on_generated_arrays():
    rng = np.random.default_rng(17)
    for n in (0, 1, 6):
        for values in (rng.integers(0, 2, n), rng.choice([0.0, 1.5, np.nan], n), rng.integers(0, 2, n).astype(bool)):
            same(internals.call_builtin_raw("all", values), np.all(values))
            same(internals.call_builtin_raw("any", values), np.any(values))


def test_reductions_through_formulas():
    assert ENGINE.solve("any(a > 2)", {"a": [1, 2, 3]}) is True
    assert ENGINE.solve("all(a > 2)", {"a": [1, 2, 3]}) is False


# Long columns are folded a block at a time: the one element that decides may
# sit first, last or on either side of a block's edge.
@pytest.mark.parametrize("where", [0, 65535, 65536, 65537, 199_999])
def test_all_and_any_of_long_columns(where):
    one = np.zeros(200_000, dtype=bool)
    one[where] = True
    assert ENGINE.solve("any(m)", {"m": one}) is True and ENGINE.solve("all(m)", {"m": one}) is False
    assert ENGINE.solve("any(m)", {"m": ~one}) is True and ENGINE.solve("all(m)", {"m": ~one}) is False
    assert ENGINE.solve("all(m)", {"m": one | True}) is True and ENGINE.solve("any(m)", {"m": one & False}) is False
    values = np.where(one, 2.5, 0.0)
    assert ENGINE.solve("any(a)", {"a": values}) is True and ENGINE.solve("all(a)", {"a": values}) is False


def test_where_np_of_a_column_against_numpy():
    a = np.random.default_rng(3).normal(0, 1, 1000)
    texts = np.array([f"t{i}" for i in range(1000)])
    for formula, expected in [("where_np(a > 0, a, 0)", np.where(a > 0, a, 0)),
                              ("where_np(a > 0, 1, a)", np.where(a > 0, 1, a)),
                              ("where_np(a > 0, s, \"-\")", np.where(a > 0, texts, "-")),
                              ("where_np(a, a, 1)", np.where(a, a, 1))]:
        assert ENGINE.solve(formula, {"a": a, "s": texts}) == expected.tolist()
