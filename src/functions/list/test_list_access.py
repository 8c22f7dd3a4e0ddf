"""Length and positional access through formulas and direct calls."""
import numpy as np
import pytest

from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()


@pytest.mark.parametrize("formula,args,expected", [
    ("len(a)", {"a": [1, None, float("nan"), ""]}, 4),
    ("len(a)", {"a": []}, 0),
    ("len(\"héllo\")", {}, 5),
    ("len([[1, 2], [3, 4], [5, 6]])", {}, 3),
])
def test_len(formula, args, expected):
    assert typed(ENGINE.solve(formula, args)) == typed(expected)


@pytest.mark.parametrize("value,message", [
    (5, "object of type 'int' has no len()"),
    (None, "object of type 'NoneType' has no len()"),
    (np.int64(5), "object of type 'numpy.int64' has no len()"),
    (np.array(5), "len() of unsized object"),
])
def test_len_of_unsized_values(value, message):
    with pytest.raises(TypeError) as e:
        internals.call_builtin("len", value)
    assert str(e.value) == message


def test_len_of_plain_sequences_counts_items():
    assert internals.call_builtin("len", [1, [2, 3]]) == 2
    assert internals.call_builtin("len", ()) == 0


TWO_BY_FIVE = "[[0, 1, 2, 3, 4], [5, 6, 7, 8, 9]]"


@pytest.mark.parametrize("formula,expected", [
    ("count(a)", 5),
    ("at(a, 2)", 3), ("at(a, 7)", None), ("at(a, -2)", 4), ("at(a, None)", None),
    ('at(a, "1")', 2), ("at(a, True)", 2), ("at(a, 1.9)", 2), ("at(a, -1.9)", 5), ('at(a, "x")', None),
    ("at(a, 0, 0)", None), ("first(a)", 1), ("last(a)", 5),
    (f"at({TWO_BY_FIVE}, 0, 0)", 0), (f"at({TWO_BY_FIVE}, -1, -1)", 9), (f"at({TWO_BY_FIVE}, 1, 2)", 7),
    (f"at({TWO_BY_FIVE}, 0)", [0, 1, 2, 3, 4]), (f"at({TWO_BY_FIVE}, -1, None)", [5, 6, 7, 8, 9]),
    (f"at({TWO_BY_FIVE}, 2, 1)", None), (f"at({TWO_BY_FIVE}, 1, False)", 5), (f"len({TWO_BY_FIVE})", 2),
    (f"first({TWO_BY_FIVE})", [0, 1, 2, 3, 4]), (f"last({TWO_BY_FIVE})", [5, 6, 7, 8, 9]),
    ('first("héllo")', "h"), ('at("héllo", 1, 0)', "é"), ("first(None)", None), ("last(5)", None),
    ("at([1, 2, 3], 1)", 2), ("at([[1, 2], [3, 4]], 1, 0)", 3),
])
def test_positional_access(formula, expected):
    assert typed(ENGINE.solve(formula, {"a": [1, 2, 3, 4, 5]})) == typed(expected)


@pytest.mark.parametrize("given,first,last", [
    ([], None, None), (np.array([]), None, None), ([1, 2, 2, 4, 5], 1, 5), (["a", "b", "b", "d", "e"], "a", "e"),
    ([True, False, True, False, True], True, True), ([None] * 5, None, None),
    (np.array([1, "b", True, None, 5.5, "b", 2], dtype=object), 1, 2),
])
def test_first_and_last(given, first, last):
    assert typed(ENGINE.solve("first(a)", {"a": given})) == typed(first)
    assert typed(ENGINE.solve("last(a)", {"a": given})) == typed(last)


def test_items_keep_numpy_kinds():
    same(internals.call_builtin_raw("at", np.array([1.5, 2.5]), 1), np.float64(2.5))
    same(internals.call_builtin_raw("first", np.array([True])), np.bool_(True))
    assert internals.call_builtin_raw("first", [7, 8]) == 7


def test_positions_agree_with_python_indexing():
    rng = np.random.default_rng(3)
    for n in (0, 1, 9):
        values = rng.integers(-50, 50, n)
        for index in range(-n - 2, n + 2):
            expected = int(values[index]) if -n <= index < n else None
            assert ENGINE.solve("at(a, i)", {"a": values, "i": index}) == expected


def test_count_of_unsized_values_raises_like_len():
    with pytest.raises(TypeError, match="object of type 'NoneType' has no len()"):
        ENGINE.solve("count(None)", {})


def test_wrong_argument_counts_name_the_function():
    with pytest.raises(TypeError, match=r"func_at\(\) missing 1 required positional argument: 'index_row'"):
        ENGINE.solve("at(a)", {"a": [1]})
