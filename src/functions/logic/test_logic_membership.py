"""is_in and contains: the `in` operator's membership, mapped over the tested side."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
OBJ = lambda *items: np.array(list(items), dtype=object)  # noqa: E731

IS_IN = [
    ("y", "Any", True), ("Any", "o", False), ("b", "8932y9fubviusbf3", True),
    ("b", OBJ(None, "b"), True), ("b", np.array(["8932y9fubviusbf3", "b"]), True),
    (np.array(["a", "b", "c"]), "bc", np.array([False, True, True])),
    (np.array(["a", "b", "c"]), np.array(["b", "c"]), np.array([False, True, True])),
    (OBJ(None, "b"), np.array(["b"]), np.array([False, True])),
    (OBJ(None, "b"), OBJ("b", None), np.array([True, True])),
    ("1.5", ["1", "1.5", "2"], True), ("1.5", np.array(["1", "1.5", "2"]), True),
    (1, [], False), ("x.0", [], False), (1, np.array([]), False), ("x.0", np.array([]), False),
    (1, np.array([1.0]), True), (True, np.array([1]), True), ("1", np.array([1]), False),
    (NAN, np.array([NAN]), False), ("", "", True),
    (np.array([]), None, np.array([])),
    (np.array([[1, 2], [3, 4]]), np.array([1, 4]), np.array([[True, False], [False, True]])),
]


@pytest.mark.parametrize("source,target,expected", IS_IN)
def test_is_in(source, target, expected):
    same(internals.call_builtin_raw("is_in", source, target), expected)


@pytest.mark.parametrize("source,target,expected", [
    (target, source, expected) for source, target, expected in IS_IN
    if not isinstance(source, list) and not (isinstance(source, np.ndarray) and source.ndim > 1)
])
def test_contains_is_is_in_reversed(source, target, expected):
    same(internals.call_builtin_raw("contains", source, target), expected)


@pytest.mark.parametrize("name,source,target,error", [
    ("is_in", None, None, TypeError), ("is_in", "a", None, TypeError), ("is_in", NAN, None, TypeError),
    ("is_in", None, "a", TypeError), ("is_in", OBJ(None, "b"), "b", TypeError),
    ("is_in", 1, OBJ(1, [1]), TypeError), ("is_in", [1], "a", ValueError),
    ("contains", "b", OBJ(None, "b"), TypeError), ("contains", None, 1, TypeError),
    ("contains", 1, [], ValueError), ("contains", None, ["1"], ValueError),
])
def test_refusals(name, source, target, error):
    with pytest.raises(error):
        internals.call_builtin(name, source, target)


def test_argument_counts():
    with pytest.raises(TypeError, match="^func_is_in takes 2 arguments but 3 was given.$"):
        ENGINE.solve("is_in(1, [1], 3)", {})
    with pytest.raises(TypeError, match="func_contains"):
        ENGINE.solve("contains([1])", {})


def test_through_formulas():
    assert ENGINE.solve("contains(s, t)", {"s": "a b c", "t": ["b", "d"]}) == [True, False]
    assert ENGINE.solve("is_in(t, s)", {"s": ["b", "x"], "t": ["b", "d"]}) == [True, False]
