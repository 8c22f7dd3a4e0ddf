"""The empty report cell is a mapping inside the engine: formulas and direct
callers see a dict, and `solve` refuses it as a result instead of answering None."""
import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals
from tolvara.sdk.engines.expression.functions import logic, miscellaneous

ENGINE = Expression()
CELL = 'conditional_display(10, ">", 5)'
CELL_TEXT = "{'value': '-', 'format': 'S'}"


def test_the_module_binds_the_cell_and_the_operator_table():
    assert miscellaneous.ENGINES_EMPTY_CELL == {"value": "-", "format": "S"}
    assert list(miscellaneous.ENGINES_EMPTY_CELL) == ["value", "format"]
    assert list(miscellaneous.ENGINES_OPERATORS) == ["=", "!=", ">", "<", ">=", "<=", "in"]
    assert miscellaneous.ENGINES_OPERATORS["in"] is miscellaneous._in_operator


@pytest.mark.parametrize("key, left, right, expected", [
    (">", np.array([1, 2, 3, 4, 5]), 3, [False, False, False, True, True]),
    ("=", np.array([1, 2, 3]), 2, [False, True, False]),
    ("!=", np.array([1, 2, 3]), 2, [True, False, True]),
    ("<=", np.array([1, 2, 3]), 2, [True, True, False]),
    ("in", np.array(["a", "x", "e"]), "a, b, c, d, e", [True, False, True]),
    ("in", "abc", "a,b", [True, True, False]),
    ("in", np.array([None, "a"], dtype=object), "a", [False, True]),
])
def test_operator_entries(key, left, right, expected):
    assert miscellaneous.ENGINES_OPERATORS[key](left, right).tolist() == expected


@pytest.mark.parametrize("key, left, right, error", [
    (">", 10, 1, TypeError), (">", [1, 2, 3], 1, TypeError),
    ("in", np.array([1]), 5, AttributeError), ("in", np.array([]), None, AttributeError),
    ("in", 5, "5", TypeError), ("in", np.array([{}], dtype=object), "a", TypeError),
])
def test_operator_entries_refuse(key, left, right, error):
    with pytest.raises(error):
        miscellaneous.ENGINES_OPERATORS[key](left, right)


def test_solve_refuses_the_cell_as_a_result():
    with pytest.raises(ValueError) as e:
        ENGINE.solve(CELL, {})
    assert str(e.value) == f"Invalid type for scalar argument None, {CELL_TEXT}, <class 'dict'>"


def test_an_array_holding_the_cell_gets_the_vectorial_refusal():
    with pytest.raises(ValueError) as e:
        ENGINE.solve(f"[{CELL}]", {})
    assert str(e.value) == f"Invalid type for vectorial argument None, [{CELL_TEXT}], <class 'numpy.ndarray'>"


# Formulas treat the cell as the host treats a dict: its keys are what iterating
# and membership see, it is never empty nor missing.
@pytest.mark.parametrize("formula, expected", [
    (f'"value" in {CELL}', True),
    (f'"-" in {CELL}', False),
    (f'"value" not in {CELL}', False),
    (f"len({CELL})", 2),
    (f"multiple_text({CELL})", "value, format"),
    (f'multiple_text({CELL}, " |")', "value | format"),
    (f"is_empty({CELL})", False),
    (f"exists({CELL})", True),
    (f"1 if {CELL} else 0", 1),
    (f"{CELL} == {CELL}", True),
])
def test_formulas_read_the_cell_as_a_mapping(formula, expected):
    assert ENGINE.solve(formula, {}) == expected


@pytest.mark.parametrize("formula, error, message", [
    (f"port_attribute({CELL})", ValueError, "Multiple values in a port attribute: ['value' 'format']."),
    (f"drop_none({CELL})", KeyError, "True"),
    (f"single_value({CELL}, 7)", TypeError, "unhashable type: 'dict'"),
    (f"{CELL} in [1, 2]", TypeError, "unhashable type: 'dict'"),
    (f"{CELL} + 1", TypeError, None),
])
def test_formulas_fail_on_the_cell_as_on_a_mapping(formula, error, message):
    with pytest.raises(error) as e:
        ENGINE.solve(formula, {})
    if message is not None:
        assert message in str(e.value)


@pytest.mark.parametrize("value, expected", [
    ({}, True), ({"key": "value"}, False), (None, True), ("", True), (1.0, False), (float("nan"), True),
])
def test_is_empty_of_mappings_called_directly(value, expected):
    assert logic.func_is_empty(value) is expected or logic.func_is_empty(value) == expected


def test_element_wise_logic_over_mappings_in_an_object_array():
    values = np.array([0, "", {}, {"key": "value"}, None], dtype=object)
    assert logic.func_is_empty(values).tolist() == [False, True, True, False, True]
    assert logic.func_exists(np.array([None, {}], dtype=object)).tolist() == [False, True]
    assert logic.func_is_in("key", {"key": 1}) is True
    with pytest.raises(TypeError, match="unhashable type: 'dict'"):
        logic.func_is_in({}, np.array([1]))


def test_direct_callers_get_mappings_back_as_dicts():
    assert miscellaneous.func_conditional_display(10, ">", 5) == miscellaneous.ENGINES_EMPTY_CELL
    assert internals.call_builtin_raw("conditional_display", 10, ">", 5, None) == {"value": "-", "format": "S"}
    assert miscellaneous.func_drop_none({True: "x"}) == "x"
    assert miscellaneous.func_multiple_text({"b": 1, "a": 2}) == "b, a"


def test_the_cell_answered_is_the_module_constant_itself():
    from expression import _functions
    from tolvara.sdk.engines.expression import interpreter

    cell = miscellaneous.ENGINES_EMPTY_CELL
    assert _functions.empty_cell() is cell
    assert miscellaneous.func_conditional_display(10, ">", 5) is cell
    assert internals.call_builtin_raw("conditional_display", 10, ">", 5, None) is cell
    assert interpreter.evaluate_expression(CELL, {}) is cell
    assert interpreter.Eval({}).visit(interpreter.parse_expression(CELL)) is cell
    assert interpreter.evaluate_expression(f"[{CELL}]", {})[0] is cell


# A failed lookup raises KeyError with the key itself, as the host's dict does.
@pytest.mark.parametrize("call, key", [
    (lambda: ENGINE.solve(f"drop_none({CELL})", {}), True),
    (lambda: miscellaneous.func_where(np.array([1]), True, 1), True),
    (lambda: miscellaneous.func_where(np.array([1]), 1, 1), 1),
    (lambda: miscellaneous.func_where(np.array([1]), "==", 1), "=="),
    (lambda: miscellaneous.func_drop_none({"a": 1}), True),
])
def test_missing_keys_are_the_key_itself(call, key):
    with pytest.raises(KeyError) as e:
        call()
    assert e.value.args == (key,) and type(e.value.args[0]) is type(key) and str(e.value) == repr(key)
