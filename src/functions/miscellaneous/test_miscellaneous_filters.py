"""The superseded operator filters: where, sum_where, count_where, conditional_display."""
import logging

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
MISC_LOGGER = "tolvara.sdk.engines.expression.functions.miscellaneous"
OBJ = lambda *items: np.array(list(items), dtype=object)
A5 = np.array([1, 2, 3, 4, 5])


@pytest.mark.parametrize("args,expected", [
    ((np.array([1, 2, 3]), ">", 1), np.array([2, 3])),
    ((np.array([1, 2, 3]), "<=", 2, None), np.array([1, 2])),
    ((np.array([1, 2, 3]), ">", 1, np.array(["a", "b", "c"])), np.array(["b", "c"])),
    ((np.array([1, 2, 3]), ">", 1, ["a", "b", "c"]), np.array(["b", "c"])),
    ((OBJ(1, None, 3), "!=", None), OBJ(1, 3)),
    (([1, None, 3], "!=", None), OBJ(1, 3)),
    ((np.array(["a", "b", "c"]), "in", "b, c"), np.array(["b", "c"])),
    ((np.array([], dtype=float), ">", 1), np.array([], dtype=float)),
    ((np.array(["a", "x", "e"]), "in", "a, b, c, d, e"), np.array(["a", "e"])),
    ((np.array([" a", "b"]), "in", "a,b"), np.array(["b"])),
    ((np.array(["", "x"]), "in", "x,"), np.array(["", "x"])),
    ((np.array([1, 2]), "in", "1,2"), np.array([], dtype=int)),
])
def test_where(args, expected):
    same(internals.call_builtin_raw("where", *args), expected)


@pytest.mark.parametrize("args,expected", [
    ((A5, ">", 3), 9.0), (([1, 2, 3, 4, 5], ">", 3), 9.0), ((A5, ">", 3, np.array([6, 7, 8, 9, 10])), 19.0),
    ((A5, ">", 3, [6, 7, 8, 9, 10]), 19.0), ((A5, ">", 10), 0.0), ((A5, "<=", 10), 15.0),
    ((np.array([]), ">", 3), 0.0), ((np.array([]), "in", "a"), 0.0), ((np.array([0.1, 0.2, 0.3]), ">", 0), 0.6000000000000001),
])
def test_sum_where(args, expected):
    got = internals.call_builtin_raw("sum_where", *args)
    assert type(got) is float and got == expected


@pytest.mark.parametrize("args,expected", [
    ((A5, ">", 2), 3), ((A5, "!=", 2), 4), ((A5, "<=", 3), 3), ((np.array([]), "<=", 3), 0),
    ((np.array([]), "in", "a"), 0), ((["a", "b"], "in", "a"), 1),
])
def test_count_where(args, expected):
    got = internals.call_builtin_raw("count_where", *args)
    assert type(got) is int and got == expected


@pytest.mark.parametrize("name,args,error", [
    ("where", (np.array([1]), "==", 1), KeyError), ("where", (np.array([]), "==", 1), KeyError),
    ("where", (10, ">", 1), TypeError), ("count_where", ([1, 2, 3], ">", 1), TypeError),
    ("where", (np.array([1, 2]), "in", 5), AttributeError), ("where", (np.array([]), "in", None), AttributeError),
    ("count_where", (5, "in", "5"), TypeError), ("where", (OBJ([1]), "in", "a"), TypeError),
    ("where", (np.array([1, 2, 3]), ">", 1, [1, 2]), IndexError),
    ("where", (np.array([1, 2, 3]), ">", np.array([1, 2])), ValueError),
    ("conditional_display", (np.array([1, 2, 3]), ">", 1, [1, 2, 3]), ValueError),
    ("conditional_display", ([1, 2], ">", 1), ValueError),
])
def test_refusals(name, args, error):
    with pytest.raises(error):
        internals.call_builtin(name, *args)


def test_unknown_operator_is_a_key_error_carrying_the_key():
    with pytest.raises(KeyError) as e:
        internals.call_builtin("where", np.array([1]), "==", 1)
    assert e.value.args == ("==",)


def test_conditional_display_on_single_values():
    assert internals.call_builtin("conditional_display", 10, ">", 5, "greater") == "greater"
    assert internals.call_builtin("conditional_display", 10, "<", 5, "less") == 10
    # The shared empty report cell is a mapping, which no caller receives.
    with pytest.raises(ValueError, match=r"^Invalid type for scalar argument None, \{'value': '-', 'format': 'S'\}, "
                                         r"<class 'dict'>$"):
        internals.call_builtin("conditional_display", 10, ">", 5)
    assert internals.call_builtin_raw("conditional_display", 10, ">", 5) == {"value": "-", "format": "S"}


@pytest.mark.parametrize("op,z,w,expected", [
    (">", 2, 10, [1, 2, 10]), ("!=", 2, 5, [5, 2, 5]), ("<=", 2, 2, [2, 2, 3]),
    (">", 1, 2.5, [1, 2.5, 2.5]),  # a fraction widens the integer array instead of being cut
])
def test_conditional_display_writes_into_the_variable(op, z, w, expected):
    assert internals.call_builtin("conditional_display", np.array([1, 2, 3]), op, z, w) == expected
    # The variable itself holds the written values for the rest of the formula.
    formula = f"len(conditional_display(a, \"{op}\", {z}, {w})) * 0 + a"
    assert ENGINE.solve(formula, {"a": [1, 2, 3]}) == expected


def test_conditional_display_keeps_whole_texts():
    got = internals.call_builtin_raw("conditional_display", np.array(["a", "bb"]), "=", "a", "a much longer text")
    assert got.tolist() == ["a much longer text", "bb"]


@pytest.mark.parametrize("name,text", [
    ("where", "Expression Engine 'where' is deprecated, use 'filter'."),
    ("sum_where", "Expression Engine 'sum_where' is deprecated, use 'filter' and 'sum'."),
    ("count_where", "Expression Engine 'count_where' is deprecated, use 'filter' and 'len'"),
    ("conditional_display", "Expression Engine 'conditional_display' is deprecated, use 'conditional' or 'map'"),
])
def test_each_call_logs_its_deprecation_even_when_it_fails(name, text, caplog):
    with caplog.at_level(logging.WARNING, logger=MISC_LOGGER):
        with pytest.raises(KeyError):
            internals.call_builtin(name, np.array([1]), "==", 1)
    assert [r.getMessage() for r in caplog.records if r.name == MISC_LOGGER] == [text]
