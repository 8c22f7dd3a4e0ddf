"""Built-ins called directly, and formulas evaluated over the caller's own
variables (`evaluate_expression`, `Eval`), take the caller's objects as they
are: what a built-in hands back unchanged is the very object it was given, and
an array a built-in writes into is the caller's array. `solve` alone converts
its values, and leaves the caller's data as it was."""
import decimal
import importlib

import numpy as np
import pytest

from expression import Expression
from tolvara.sdk.engines.expression import interpreter

PACKAGE = "tolvara.sdk.engines.expression.functions"


def function(name):
    module_name, _, member = name.partition(".")
    return getattr(importlib.import_module(f"{PACKAGE}.{module_name}"), member)


class Thing:
    """An object of a kind the engine has none for."""

    def __repr__(self):
        return "Thing()"

    def __str__(self):
        return "a thing"


# Objects handed back as themselves: heap values, scalars, and what the engine has no kind for.
OBJECTS = {
    "list": [1, "a", None],
    "empty list": [],
    "tuple": (1, 2),
    "dict": {"k": "v"},
    "int array": np.array([1, 2, 3]),
    "int32 array": np.array([1, 2], dtype=np.int32),
    "text array": np.array(["a", "b"]),
    "object array": np.array([1, None], dtype=object),
    "empty array": np.array([]),
    "big int": 12345678901234567890,
    "int": 12345,
    "float": 2.5,
    "text": "20230606",
    "numpy float": np.float64(1.5),
    "numpy complex": np.complex128(1j),
    "decimal": decimal.Decimal("1.5"),
    "set": {1, 2},
    "thing": Thing(),
}


def pass_through(name, value):
    """(built-in, arguments, the position of the argument it hands back)."""
    return {
        "global": ("miscellaneous.func_global", (value,), 0),
        "first_day": ("miscellaneous.func_first_day", (value,), 0),
        "display": ("miscellaneous.func_display", (value,), 0),
        "conditional default": ("miscellaneous.func_conditional", (False, "a", value), 2),
        "conditional choice": ("miscellaneous.func_conditional", (True, value, "b"), 1),
        "map without pairs": ("list.func_map", (value,), 0),
    }[name]


@pytest.mark.parametrize("kind", sorted(OBJECTS))
@pytest.mark.parametrize("call", ["global", "first_day", "display", "conditional default", "conditional choice",
                                  "map without pairs"])
def test_a_direct_call_hands_back_the_very_object_it_was_given(call, kind):
    name, args, position = pass_through(call, OBJECTS[kind])
    assert function(name)(*args) is args[position]


@pytest.mark.parametrize("x, operator, operand, w", [
    (np.array([]), ">", 1, None),
    (np.array([1.0, 2.0]), ">", 1, np.array([], dtype=object)),
    (np.array([], dtype=str), "in", "a, b", np.array([])),
])
def test_where_of_an_empty_value_hands_back_that_very_value(x, operator, operand, w):
    result = function("miscellaneous.func_where")(x, operator, operand, w)
    assert result is (x if w is None else w)


# (built-in, the caller's array, further arguments, the array afterwards, its element kind)
WRITES = [
    ("list.func_map", np.array([1, 2, 3]), (np.array([False, True, True]), 0), [1, 0, 0], np.int64),
    # numpy's own conversions into the caller's element kind: fractions cut, texts cut to the width.
    ("list.func_map", np.array([1, 2]), (np.array([True, False]), 2.7), [2, 2], np.int64),
    ("list.func_map", np.array([1, 2], dtype=np.int32), (1, 7), [1, 7], np.int32),
    ("list.func_map", np.array([1.0, 2.0], dtype=np.float32), (None, 0.5), [0.5, 0.5], np.float32),
    ("list.func_map", np.array(["a", "b"]), (np.array([True, False]), "zz"), ["z", "b"], np.str_),
    ("list.func_map", np.array([1, None], dtype=object), (np.array([False, True]), "x"), [1, "x"], object),
    ("list.func_map", np.array([1.0, 2.0, 3.0]), (np.array([True, False, True]), [7.0, 9.0], 1, 5.0), [7.0, 5.0, 9.0],
     np.float64),
    ("miscellaneous.func_conditional_display", np.array([1, 2, 3]), (">", 2, 10), [1, 2, 10], np.int64),
    ("miscellaneous.func_conditional_display", np.array([1, 2, 3]), ("!=", 2, 5), [5, 2, 5], np.int64),
    ("miscellaneous.func_conditional_display", np.array([1.0, 2.0]), ("<=", 1, None), [np.nan, 2.0], np.float64),
]


@pytest.mark.parametrize("name, arr, args, after, dtype", WRITES)
def test_a_direct_call_writes_into_the_callers_array_and_hands_it_back(name, arr, args, after, dtype):
    result = function(name)(arr, *args)
    assert result is arr
    assert arr.dtype.type is np.dtype(dtype).type
    assert arr.tolist() == after or np.array_equal(arr, np.array(after, dtype=float), equal_nan=True)


def test_writes_before_a_failure_stay_in_the_callers_array():
    arr = np.array([1, 2, 3])
    with pytest.raises(ValueError):
        function("list.func_map")(arr, np.array([True, False, False]), 9, np.array([False, True, False]), "z")
    assert arr.tolist() == [9, 2, 3]


def test_a_read_only_array_is_refused_as_numpy_refuses_it():
    arr = np.array([1, 2, 3])
    arr.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        function("list.func_map")(arr, 0, 5)
    assert arr.tolist() == [1, 2, 3]


def test_an_array_a_built_in_only_reads_is_left_alone():
    arr = np.array([3, 1, 2])
    arr.flags.writeable = False
    assert function("list.func_sort")(arr).tolist() == [1, 2, 3]
    assert function("list.func_map")(arr) is arr


# (formula, variables, the variable the result is)
VARIABLE_RESULTS = [
    ("a", {"a": [1, 2]}, "a"),
    ("global(a)", {"a": [1, 2]}, "a"),
    ("first_day(a)", {"a": (1, 2)}, "a"),
    ("conditional(False, b, a)", {"a": {"k": 1}, "b": 1}, "a"),
    ("a", {"a": np.array([1, 2])}, "a"),
    ("where(a, \">\", 1)", {"a": np.array([])}, "a"),
    ("global(a)", {"a": Thing()}, "a"),
    ("global(a)", {"a": 12345678901}, "a"),
    ("first(a)", {"a": [Thing()]}, None),
]


@pytest.mark.parametrize("formula, variables, name", VARIABLE_RESULTS)
@pytest.mark.parametrize("evaluate", ["evaluate_expression", "Eval"])
def test_a_formula_over_the_callers_variables_hands_back_their_objects(formula, variables, name, evaluate):
    if evaluate == "Eval":
        result = interpreter.Eval(variables).visit(interpreter.parse_expression(formula))
    else:
        result = interpreter.evaluate_expression(formula, variables)
    expected = variables[name] if name else variables["a"][0]
    assert result is expected


# Lists stay lists where the built-ins read them as lists; what the engine has
# no kind for passes to where it is read, and fails where it cannot be used.
@pytest.mark.parametrize("formula, variables, expected", [
    ("len(a)", {"a": [1, 2, 3]}, 3),
    ("first(a)", {"a": []}, None),
    ("where(a, \">\", 1)", {"a": [1, 2, 3]}, [2, 3]),
    ("exists(a)", {"a": Thing()}, True),
    ("is_empty(a)", {"a": Thing()}, False),
    ("len(conditional(a, \"yes\", \"no\"))", {"a": Thing()}, 3),
    ("str_concat(a, \"!\")", {"a": Thing()}, "a thing!"),
    # Lists and such objects compare as the host compares them.
    ("a == b", {"a": [1, 2], "b": [1, 2]}, True),
    ("a != b", {"a": (1,), "b": (2,)}, True),
    ("a == 1.5", {"a": decimal.Decimal("1.5")}, True),
    ("a < 2", {"a": decimal.Decimal("1.5")}, True),
    ("a == a", {"a": Thing()}, True),
    ("a == b", {"a": Thing(), "b": Thing()}, False),
])
def test_evaluate_expression_hands_the_objects_to_the_built_ins_as_they_are(formula, variables, expected):
    result = interpreter.evaluate_expression(formula, variables)
    assert (result.tolist() if isinstance(result, np.ndarray) else result) == expected


def test_an_object_without_a_kind_fails_where_it_is_computed_with():
    with pytest.raises(TypeError, match="Thing"):
        interpreter.evaluate_expression("a + 1", {"a": Thing()})
    with pytest.raises(TypeError, match="'<' not supported between instances of 'Thing' and 'int'"):
        interpreter.evaluate_expression("a < 1", {"a": Thing()})
    with pytest.raises(ValueError, match="ambiguous"):
        interpreter.evaluate_expression("conditional(a, 1, 2)", {"a": np.array([1, 2])})


@pytest.mark.parametrize("formula", ["map(a, a > 1, 0)", "len(map(a, a > 1, 0)) + len(a)",
                                     "conditional_display(a, \">\", 1, 0)"])
def test_evaluate_expression_writes_into_the_callers_array(formula):
    a = np.array([1, 2, 3])
    interpreter.evaluate_expression(formula, {"a": a})
    assert a.tolist() == [1, 0, 0]


def test_a_later_read_of_the_variable_sees_the_write():
    a = np.array([1, 2, 3])
    assert interpreter.evaluate_expression("sum(map(a, a > 1, 0)) + sum(a)", {"a": a}) == 2
    assert a.tolist() == [1, 0, 0]


@pytest.mark.parametrize("value", [np.array([1, 2, 3]), [1, 2, 3]])
def test_solve_leaves_the_callers_data_as_it_was(value):
    before = list(value)
    assert Expression().solve("map(a, a > 1, 0)", {"a": value}) == [1, 0, 0]
    assert list(value) == before
