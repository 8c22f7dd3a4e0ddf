"""is_substring and has_substring."""
import datetime

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()

OBJ = lambda *v: np.array(list(v), dtype=object)
A = OBJ(None, "hello", "HELLO", " hello ", "123hello")
B = OBJ("", 12345, False, True)
C = np.array(["a text with b", "b"])


@pytest.mark.parametrize("source,target,is_sub,has_sub", [
    (None, None, False, False), ("", "", True, True), ("a", "", False, True), ("", "a", True, False),
    (None, "h", False, False), ("F", None, False, False), ("hello", "h", False, True), ("hello", "H", False, False),
    (" hello", " ", False, True), ("hello", "hello", True, True), ("hello", "hello world", True, False),
    (12345, "12", False, True), ("12", 12345, True, False), (False, "Fa", False, True), ("Tr", True, True, False),
    ("2023", datetime.date(2023, 12, 3), True, False),
])
def test_single_values(source, target, is_sub, has_sub):
    assert internals.call_builtin("is_substring", source, target) is is_sub
    assert internals.call_builtin("has_substring", source, target) is has_sub


@pytest.mark.parametrize("name,source,target,expected", [
    ("is_substring", A, "h", [0, 0, 0, 0, 0]), ("has_substring", A, "h", [0, 1, 0, 1, 1]),
    ("is_substring", "h", A, [0, 1, 0, 1, 1]), ("has_substring", "h", A, [0, 0, 0, 0, 0]),
    ("is_substring", B, "F", [1, 0, 0, 0]), ("has_substring", B, "F", [0, 0, 1, 0]),
    ("is_substring", "F", B, [0, 0, 1, 0]), ("has_substring", "F", B, [1, 0, 0, 0]),
    ("is_substring", None, A, [0] * 5), ("has_substring", A, None, [0] * 5),
    ("is_substring", "b", C, [1, 1]), ("has_substring", C, "b", [1, 1]), ("has_substring", "b", C, [0, 1]),
    ("is_substring", ["a", "b"], "ab", [1, 1]),
])
def test_arrays(name, source, target, expected):
    same(internals.call_builtin_raw(name, source, target), np.array([bool(e) for e in expected]))


@pytest.mark.parametrize("name", ["is_substring", "has_substring"])
def test_two_arrays_and_empty_arrays(name):
    for source, target in [(np.array([], dtype="<U1"), np.array([], dtype="<U1")), (C, C), (["a"], C)]:
        with pytest.raises(TypeError, match="Both source and target cannot be arrays."):
            internals.call_builtin(name, source, target)
    same(internals.call_builtin_raw(name, np.array([], dtype="<U1"), "a"), np.array([], dtype=float))


@pytest.mark.parametrize("column", [
    ["abc", "", "xbcy", "\u00e9bc", "ab"],
    ["abc", None, "xbcy", "\u20acbc", "bc"],
    np.array(["abc", "", "xbcy", "\u00e9bc", "b"]),
    np.array(["abc", None, "\u20ac\u20acbc", "bc"], dtype=object),
])
@pytest.mark.parametrize("text", ["bc", "", "\u00e9", "\u20ac", "abcxbcy\u00e9bc", "\u20acbc\u20ac\u20acbcd"])
def test_every_column_form_searches_as_python_in(column, text):
    holds = [x is not None and text in x for x in column]
    held = [x is not None and x in text for x in column]
    assert ENGINE.solve("has_substring(s, t)", {"s": column, "t": text}) == holds
    assert ENGINE.solve("is_substring(t, s)", {"s": column, "t": text}) == holds
    assert ENGINE.solve("is_substring(s, t)", {"s": column, "t": text}) == held
    assert ENGINE.solve("has_substring(t, s)", {"s": column, "t": text}) == held


# Generated columns in each form (one-byte texts, a few wide among them, all
# wide, None among them) against texts whose wide characters split them into
# runs of one-byte ones, a match lying within one run or across a wide one.
@pytest.mark.parametrize("text", ["a\u20acb", "ab\u20ac\u20acba\u20aca\u00e9", "\u20ac", "\u20acab\u00e9", "ab\u00e9b",
                                  "a\u0101\u00e9ab\u20ac"])
@pytest.mark.parametrize("form", ["one-byte", "a few wide", "all wide", "with None"])
def test_generated_columns_search_as_python_in(form, text):
    rng = np.random.default_rng(len(text) * 7 + len(form))
    letters = list("ab\u00e9") + (["\u20ac"] if form == "all wide" else [])
    column = ["".join(rng.choice(letters, rng.integers(0, 5))) for _ in range(400)]
    if form == "a few wide":
        column[::50] = ["a\u20ac", "\u20acb", "\u20ac", "b\u0101"] * 2
    if form == "all wide":
        column = [t + "\u20ac" if k % 2 else "\u20ac" + t for k, t in enumerate(column)]
    if form == "with None":
        column = np.array([None if k % 7 == 0 else t for k, t in enumerate(column)], dtype=object)
    held = [x is not None and x in text for x in column]
    holds = [x is not None and text in x for x in column]
    assert ENGINE.solve("is_substring(s, t)", {"s": column, "t": text}) == held
    assert ENGINE.solve("has_substring(s, t)", {"s": column, "t": text}) == holds
