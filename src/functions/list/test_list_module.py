"""The list module's built-ins as formulas reach them: names, defaults and argument counts."""
import pytest

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAMES = ["all", "any", "append", "at", "bottom", "concatenate", "count", "delete", "filter", "first", "flip",
         "group_by", "insert", "last", "len", "map", "repeat", "resize", "roll", "shift", "slice", "sort", "tile",
         "top", "trim", "unique", "where_np"]


@pytest.mark.parametrize("name", NAMES)
def test_every_list_builtin_is_registered(name):
    if name in ("concatenate", "map"):  # any number of arguments
        expected = [1] if name == "concatenate" else 1
        assert internals.call_builtin(name, 1) == expected
        return
    with pytest.raises(TypeError, match=rf"^func_{name}\(\)"):
        internals.call_builtin(name, *range(5))


@pytest.mark.parametrize("name", ["cast_np_array", "float_vectorize", "string_vectorize", "np_sort", "np_unique"])
def test_helpers_are_not_builtins(name):
    with pytest.raises(KeyError, match=f"Function not found: '{name}'"):
        ENGINE.solve(f"{name}(1)", {})


@pytest.mark.parametrize("formula,message", [
    ("at(a)", "func_at() missing 1 required positional argument: 'index_row'"),
    ("group_by(a, a)", "func_group_by() missing 1 required positional argument: 'agg'"),
    ("top(a)", "func_top() missing 1 required positional argument: 'count'"),
    ("unique(a, a)", "func_unique() takes 1 positional argument but 2 were given"),
    ("sort(a, \"asc\", \"last\", 1)", "func_sort() takes from 1 to 3 positional arguments but 4 were given"),
    ("map()", "func_map() missing 1 required positional argument: 'arr'"),
])
def test_wrong_argument_counts(formula, message):
    with pytest.raises(TypeError) as e:
        ENGINE.solve(formula, {"a": [1, 2]})
    assert str(e.value) == message


@pytest.mark.parametrize("formula,expected", [
    ("trim(a)", [0, 1, 0]), ("shift(a, 1)", [None, 0, 1]), ("sort(a)", [0, 0, 1]), ("slice(a)", [0, 1, 0]),
    ("at(a, 1)", 1), ('trim(a, "fb", 0)', [1]),
])
def test_defaults(formula, expected):
    assert ENGINE.solve(formula, {"a": [0, 1, 0]}) == expected
