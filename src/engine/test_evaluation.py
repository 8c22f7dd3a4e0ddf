"""Values of literals, variables, array literals and composite formulas, and
how unknown names and malformed literals fail, all through `solve`.

Results are compared with their kinds (`typed`), since 1 == 1.0 == True would
hide an integer array turned float or a boolean turned integer. Array literals
are judged against numpy: the engine must give what `np.array` makes of the
list of element values, converted to the caller's form.
"""
import random

import numpy as np
import pytest

import expression
from expected_values import external, typed
from expression import Expression

ENGINE = Expression()


def solve(formula, args=None):
    return ENGINE.solve(formula, {} if args is None else args)


# --- literals -------------------------------------------------------------------

LITERALS = [
    ("1", 1),
    ("123", 123),
    ("007", 7),
    ("0", 0),
    ("123456789012345678901234567890", 123456789012345678901234567890),
    ("1.2", 1.2),
    ("123.", 123.0),
    ("123.0", 123.0),
    (".123", 0.123),
    ("123.456", 123.456),
    ("123.456e-2", 1.23456),
    ("1e2", 100.0),
    ("1E+2", 100.0),
    ("0.0", 0.0),
    ("1e999", None),  # the float is infinite, which the caller receives as None
    ('"string"', "string"),
    ('"hello"', "hello"),
    ('""', ""),
    ('" "', " "),
    ('"a\\"b"', 'a\\"b'),  # escapes stay as written: a, backslash, quote, b
    ('"tab\\tx"', "tab\\tx"),
    ('"é中😀"', "é中😀"),
    ("True", True),
    ("False", False),
    ("None", None),
]


@pytest.mark.parametrize("formula,expected", LITERALS, ids=[f for f, _ in LITERALS])
def test_literal(formula, expected):
    assert typed(solve(formula)) == typed(expected)


@pytest.mark.parametrize("text", ["1.5", "123.", ".5", "6.02e23", "1e-300", "2.5E+3", "0.1", "9007199254740993.0"])
def test_number_reads_as_the_hosts_float(text):
    assert typed(solve(text)) == typed(float(text))


def test_negative_literals_are_negations():
    assert typed(solve("-123")) == typed(-123)
    assert typed(solve("-1.5")) == typed(-1.5)
    assert typed(solve("--2")) == typed(2)


# --- variables --------------------------------------------------------------------

VARS = {"a": 1, "b": 2, "c": 3, "my_var": "Hello", "my var": 5, "a\\b": 7, "X": 10, "x": 20, "sum": 30,
        "true": 40, "": 50}

VARIABLE_CASES = [
    ("a", 1),
    ("'a'", 1),
    ("`a`", 1),
    ("my_var", "Hello"),
    ("'my_var'", "Hello"),
    ("'my var'", 5),
    ("`my var`", 5),
    ("'a\\b'", 7),  # no escape is undone: the name holds the backslash
    ("X", 10),
    ("x", 20),
    ("sum", 30),  # a bare name is a variable even where a built-in has that name
    ("true", 40),  # keywords are case-sensitive
    ("''", 50),
    ("a + b + c", 6),
    ("'a' + `b` + c", 6),
]


@pytest.mark.parametrize("formula,expected", VARIABLE_CASES, ids=[f for f, _ in VARIABLE_CASES])
def test_variable(formula, expected):
    assert typed(solve(formula, VARS)) == typed(expected)


UNKNOWN_VARIABLES = [
    ("d", {}, "d"),
    ("d", {"D": 1}, "d"),
    ("'my var'", {"my_var": 1}, "my var"),
    ("`q`", {}, "q"),
    ("true", {}, "true"),
    ("false", {}, "false"),
    ("none", {}, "none"),
    ("a + d", {"a": 1}, "d"),
    ("d + e", {}, "d"),  # the left operand is evaluated first
    ("[1, d, e]", {}, "d"),
    ("1 if d else 2", {}, "d"),
    ("1 if True else d", {"x": 1}, None),
    ("d if False else 2", {}, None),
]


@pytest.mark.parametrize("formula,args,name", UNKNOWN_VARIABLES)
def test_unknown_variable(formula, args, name):
    if name is None:  # named but never reached: no failure
        assert solve(formula, args) in (1, 2)
        return
    with pytest.raises(KeyError) as info:
        solve(formula, args)
    assert info.value.args == (f"Variable not found: '{name}'",)
    assert isinstance(info.value.__cause__, KeyError)


UNKNOWN_FUNCTIONS = [
    ("unknown([1, 2, 3])", {}, "unknown"),
    ("unknown()", {}, "unknown"),
    ("unknown(d)", {}, "unknown"),  # the name is looked up before the arguments
    ("unknown(other(d))", {}, "unknown"),
    ("SUM([1])", {}, "SUM"),  # names are matched exactly
    ("func_sum([1])", {}, "func_sum"),
    ("x(1)", {"x": 1}, "x"),  # a name followed by a parenthesis is never a variable
    ("1 + unknown(1)", {}, "unknown"),
    ("[1, unknown(1), d]", {}, "unknown"),
]


@pytest.mark.parametrize("formula,args,name", UNKNOWN_FUNCTIONS)
def test_unknown_function(formula, args, name):
    with pytest.raises(KeyError) as info:
        solve(formula, args)
    assert info.value.args == (f"Function not found: '{name}'",)
    assert isinstance(info.value.__cause__, KeyError)


def test_failures_in_order_of_evaluation():
    with pytest.raises(KeyError, match="Variable not found: 'd'"):
        solve("d + unknown(1)")
    with pytest.raises(KeyError, match="Function not found: 'unknown'"):
        solve("unknown(1) + d")


def test_conditional_evaluates_only_the_chosen_branch():
    assert solve("x if x > 0 else y", {"x": 1}) == 1
    assert solve("y if x > 5 else x", {"x": 1}) == 1
    assert solve("unknown(1) if False else 2") == 2


# --- array literals ----------------------------------------------------------------

# formula, variables, the element values as Python evaluates them
ARRAYS = [
    ("[]", {}, []),
    ("[None]", {}, [None]),
    ("[True]", {}, [True]),
    ("[False]", {}, [False]),
    ("[1]", {}, [1]),
    ("[1.1]", {}, [1.1]),
    ('["a"]', {}, ["a"]),
    ("[a]", {"a": "Hello"}, ["Hello"]),
    ("['a']", {"a": "Hello"}, ["Hello"]),
    ("[None, None, None]", {}, [None, None, None]),
    ("[True, True, True]", {}, [True, True, True]),
    ("[False, False, False]", {}, [False, False, False]),
    ("[1, 2, 3]", {}, [1, 2, 3]),
    ("[1, -2, -3]", {}, [1, -2, -3]),
    ("[1.1, -2.2, -3.3]", {}, [1.1, -2.2, -3.3]),
    ('["a", "b", "c"]', {}, ["a", "b", "c"]),
    ("[a, b, c]", {"a": "Hello", "b": " ", "c": "World"}, ["Hello", " ", "World"]),
    ("['a', 'b', 'c']", {"a": "Hello", "b": " ", "c": "World"}, ["Hello", " ", "World"]),
    ("[1,2]", {}, [1, 2]),
    ("[1+2]", {}, [3]),
    ("[1+2,3]", {}, [3, 3]),
    ("[1 + 2, 3 * 4]", {}, [3, 12]),
    ("[a, b, 5 if c > 0 else -1]", {"a": 1, "b": 2, "c": 3}, [1, 2, 5]),
    ("[a, b, 5 if c > 0 else -1]", {"a": 1, "b": 2, "c": -1}, [1, 2, -1]),
    ("[1, 2 if 1 < 2 else 3, 4]", {}, [1, 2, 4]),
    ("[1 if True else 0, 2 if False else 3, 4]", {}, [1, 3, 4]),
    ("[1 if True else 2, 3 if False else 4, 5, (2 if 1 < 2 else 3) + (4 if 2 < 3 else 5)]", {}, [1, 4, 5, 6]),
    (
        "[None, True, False, 0, 0.0, 1, -1, 1.1, -1.1, \"Hello\", a, 'b']",
        {"a": " ", "b": "World"},
        [None, True, False, 0, 0.0, 1, -1, 1.1, -1.1, "Hello", " ", "World"],
    ),
    ('["1", 2, 3]', {}, ["1", 2, 3]),
    ('["test", 2, 3]', {}, ["test", 2, 3]),
    ('[1 if True else 2, "yes" if 1 < 2 else "no", 10 if False else 20]', {}, [1, "yes", 20]),
    ("[1.0, 2, 3]", {}, [1.0, 2, 3]),
    ("[1.1, 2, 3]", {}, [1.1, 2, 3]),
    ("[True, 2]", {}, [True, 2]),
    ("[False, 2.5]", {}, [False, 2.5]),
    ('[True, "a"]', {}, [True, "a"]),
    ('[1.5, "a", 1e20]', {}, [1.5, "a", 1e20]),
    ('[None, "a", 1]', {}, [None, "a", 1]),
    ("[1e999, 1]", {}, [float("inf"), 1]),
    ("[1 < 2, 2 > 1, 2 <= 2, 3 >= 2, 2 == 2, 2 != 3]", {}, [True, True, True, True, True, True]),
    ("[1 > 2, 2 == 3]", {}, [False, False]),
    ('["é", "中文", "😀 x"]', {}, ["é", "中文", "😀 x"]),
    ('["a", "a long text that no fixed width may cut"]', {}, ["a", "a long text that no fixed width may cut"]),
]


@pytest.mark.parametrize("formula,args,values", ARRAYS, ids=[f"{f} {a}" for f, a, _ in ARRAYS])
def test_array_literal_is_what_numpy_builds(formula, args, values):
    result = solve(formula, args)
    assert isinstance(result, list)
    assert typed(result) == typed(external(np.array(values)))


def test_array_literal_element_kinds():
    # the table of element kinds, spelled out rather than derived
    assert typed(solve("[]")) == typed([])
    assert typed(solve("[True, False, None]")) == typed([True, False, None])
    assert typed(solve("[1, True, False]")) == typed([1, 1, 0])
    assert typed(solve("[1, True, 0.5]")) == typed([1.0, 1.0, 0.5])
    assert typed(solve('[2, True, "x", 0.5]')) == typed(["2", "True", "x", "0.5"])
    assert typed(solve("[None, 2, 2.5]")) == typed([None, 2, 2.5])


def random_element(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return "None", None
    if kind == 1:
        v = rng.choice([True, False])
        return str(v), v
    if kind == 2:
        v = rng.randint(-10**6, 10**6)
        return str(v), v
    if kind == 3:
        v = rng.choice([0.5, 1.25, 3.0, 1e-7, 123456.789, 2.5e17, rng.uniform(-1e3, 1e3)])
        return repr(v), v
    if kind == 4:
        v = "".join(rng.choice("ab Zé中😀_1.") for _ in range(rng.randint(0, 6)))
        return f'"{v}"', v
    name = rng.choice(["p", "'q r'", "`s`"])
    return name, {"p": 1, "'q r'": 2.5, "`s`": "s"}[name]


def test_generated_array_literals_agree_with_numpy():
    rng = random.Random(4242)
    args = {"p": 1, "q r": 2.5, "s": "s"}
    for _ in range(300):
        elements = [random_element(rng) for _ in range(rng.randint(0, 6))]
        formula = "[" + ", ".join(text for text, _ in elements) + "]"
        values = [v for _, v in elements]
        assert typed(solve(formula, args)) == typed(external(np.array(values))), formula


# --- nested and malformed literals -----------------------------------------------

X = {"x": [1, 2, 3]}


@pytest.mark.parametrize(
    "formula,args,message",
    [
        ("[[]]", X, "Invalid type for vectorial argument None, [], <class 'numpy.ndarray'>"),
        ("[[1]]", X, "Invalid type for vectorial argument None, [[1]], <class 'numpy.ndarray'>"),
        ("[[], []]", {}, "Invalid type for vectorial argument None, [], <class 'numpy.ndarray'>"),
        ("[[1.5, 2], [3, 4]]", {}, f"Invalid type for vectorial argument None, {np.array([[1.5, 2], [3, 4]])}, "
                                   "<class 'numpy.ndarray'>"),
        ("[x, x]", X, f"Invalid type for vectorial argument None, {np.array([[1, 2, 3], [1, 2, 3]])}, "
                      "<class 'numpy.ndarray'>"),
    ],
)
def test_two_dimensional_result_is_refused(formula, args, message):
    with pytest.raises(ValueError) as info:
        solve(formula, args)
    assert str(info.value) == message


def test_three_dimensional_literals_are_refused_only_as_results():
    # Dimensions play no part while a formula is evaluated (the deep cases: test_many_dimensions).
    with pytest.raises(ValueError) as info:
        solve("[[x]]", X)
    assert str(info.value) == "Invalid type for vectorial argument None, [[[1 2 3]]], <class 'numpy.ndarray'>"
    assert solve("at(at([[x]], 0), 0)", X) == [1, 2, 3]


@pytest.mark.parametrize(
    "formula,args",
    [
        ("[[], [1], [1, 2], [1, 2, 3]]", X),
        ("[x, 1]", X),
        ("[[x], 2]", X),
        ("[1,2,[]]", {}),
        ("[[1], 2]", {}),
        ("[[1, 2], [3]]", {}),
    ],
)
def test_irregular_nesting_fails_while_building(formula, args):
    with pytest.raises(ValueError) as info:
        solve(formula, args)
    assert str(info.value).startswith("setting an array element with a sequence.")


def test_malformed_literal_fails_at_parse():
    with pytest.raises(expression.UnexpectedToken) as info:
        solve("[1,2[]]", X)
    assert str(info.value).startswith("Unexpected token Token")


# --- composite formulas -------------------------------------------------------------

# formula, the value `solve` returns; each agrees with Python's own reading of the text
COMPOSITES = [
    ("1 + 2 * 3", 7),
    ("(1 + 2) * 3", 9),
    ("2 - -3", 5),
    ("1 + 1.5", 2.5),
    ("2.5 / 2", 1.25),
    ("19.0 / 2", 9.5),
    ("(1 + 1) / 2", 1.0),
    ('"Hello" + " World"', "Hello World"),
    ("(1 + 2) * (3 if True else 4) + (5 if False else 6)", 15),
    ("1 if 2 < 3 else 2 if 3 < 4 else 3 if 4 < 5 else 4", 1),
    ("4 if 2 > 3 else 2 if 3 > 4 else 3 if 4 > 5 else 5", 5),
    ("1 == 1 == 2", False),
    ("1 == 1 == 2 == 3", False),
    ("1 == 1 == 1 == 1", True),
    ("1 == 1 == 1 == 1 == 1", True),
    ("1 == 1 == 1 == 1 == 1 == 1", True),
    ("1 == 1 == 1 == 1 == 1 == 1 == 1", True),
    ("1 == 1 == 1 == 1 == 1 == 1 == 1 == 1", True),
    ("1 < 2", True),
    ("2 <= 1", False),
    ("1 != 1.0", False),
    ('"a" < "b"', True),
]


@pytest.mark.parametrize("formula,expected", COMPOSITES, ids=[f for f, _ in COMPOSITES])
def test_composite_formula(formula, expected):
    result = solve(formula)
    assert typed(result) == typed(expected)
    assert result == eval(formula, {"__builtins__": {}})


def test_comparison_chains_nest_to_the_right():
    # Python chains 2 == 2 == 2 to True; the engine computes 2 == (2 == 2)
    assert solve("2 == 2 == 2") is False
    assert solve("1 < 2 < 3") is False  # 1 < (2 < 3) is 1 < True
    assert solve("(2 == 2) == 2") is False


def test_adding_a_number_to_an_array_literal():
    assert typed(solve("[1, 2] + 1")) == typed([2, 3])
    assert typed(solve("1 + [1.1, -2.2, -3.3]")) == typed(external(1 + np.array([1.1, -2.2, -3.3])))
    assert typed(solve("[1, 2] * [3, 4] - 1")) == typed([2, 7])


# Cases below use `and`, `or`, `not`, `in`, `//` and `%` as well.

LOGIC_COMPOSITES = [
    ("((1 + 2) * (3 + 4)) // (2 if (1 < 2) else 1)", 10.0),
    ("(((1 + 2) * (3 + 4)) // 2) % 5 if ((2 in [1, 2, 3]) and not (3 in [4, 5])) else 0", 0.0),
    ("((1 + 2) * (3 + 4) - (5 // 2)) / (2 if (1 < 2 and 2 != 3) else 1)", 9.5),
    ('"a" if ("a" in "banana" and "b" not in "apple") else "b"', "a"),
    ("None if (False or (1 > 2)) else (True if (1 < 2) else False)", True),
    ("True and False or not (1 > 2) and (2 < 3)", True),
    ("True and False or not (1 > 2) and (2 < 3) if 1 < 2 else False", True),
    ("2 if (3 not in [1, 2]) else 3", 2),
    ('"foo" + ("bar" if (1 < 2 and not False) else "baz") + ("!" if 2 > 1 else "?")', "foobar!"),
    ('"yes" if "a" in ["a", "b", "c"] and not False else "no"', "yes"),
    ('"yes" if "a" in ["a", "b", "c"] else "no"', "yes"),
    ("True and True and False", False),
    ("True and not True and False", False),
    ("False or 0", 0),
    ("0 or False", False),
    ("True and 5", 5),
    ("not 0", True),
    ("21 // 2", 10.0),
    ("10.0 % 5", 0.0),
    ("7 // 3", 2.0),
    ("10 % 3", 1.0),
]


@pytest.mark.parametrize("formula,expected", LOGIC_COMPOSITES, ids=[f for f, _ in LOGIC_COMPOSITES])
def test_composite_formula_with_logic_membership_and_floor_division(formula, expected):
    result = solve(formula)
    assert typed(result) == typed(expected)
    assert result == eval(formula, {"__builtins__": {}})


LOGIC_ARRAYS = [
    ("[1 + 2, 3 * 4, 5 // 2, 10 % 3]", [3.0, 12.0, 2.0, 1.0]),
    ("[True, False, not False, True and False, True or False]", [True, False, True, False, True]),
    ('[2 in [1, 2, 3], 4 not in [1, 2, 3], "a" in "cat", "z" not in "cat"]', [True, True, True, True]),
]


@pytest.mark.parametrize("formula,expected", LOGIC_ARRAYS, ids=[f for f, _ in LOGIC_ARRAYS])
def test_array_literal_of_logic_membership_and_floor_division(formula, expected):
    assert typed(solve(formula)) == typed(expected)


def test_division_by_zero_gives_zero():
    assert typed(solve("1 / 0")) == typed(0.0)
    assert typed(solve("1 // 0")) == typed(0.0)
    assert typed(solve("1 % 0")) == typed(0.0)
    assert typed(solve("[1, 2] / 0")) == typed([0.0, 0.0])


def test_and_or_evaluate_both_operands():
    with pytest.raises(KeyError, match="Variable not found: 'd'"):
        solve("False and d")
    with pytest.raises(KeyError, match="Variable not found: 'd'"):
        solve("True or d")


@pytest.mark.parametrize("formula,items", [
    ("[[1, 2], [[1, 2], [3, 4]]]", [[1, 2], [[1, 2], [3, 4]]]),
    ("[[[1, 2], [3, 4]], [1, 2]]", [[[1, 2], [3, 4]], [1, 2]]),
    ("[[[1], [2]], [[1, 2]]]", [[[1], [2]], [[1, 2]]]),
])
def test_rows_of_different_depths_fail_as_numpy_does(formula, items):
    # Rows of unequal depth: the message's detected shape is read without
    # looking past the shallower row.
    with pytest.raises(ValueError) as ours:
        solve(formula)
    with pytest.raises(ValueError) as theirs:
        np.array([np.array(i) for i in items])
    assert str(ours.value) == str(theirs.value)


@pytest.mark.parametrize("formula", [
    "(a - b) / (a + b) * 100", "a * 2 + b", "2 - a * 3", "(a * 1) - (a * 1)", "(a + b) * (a - b) / 2",
    "1 / (a * a + 1)", "-(a * b) + a", "(i * 2) + a", "(a * 2) * i", "a * 0.5 - (b - 1)",
])
def test_chains_of_arithmetic_agree_with_numpy(formula):
    # Intermediate results the next operator writes over must give numpy's answer
    # and leave the caller's arrays alone.
    rng = np.random.default_rng(5)
    values = {"a": rng.normal(0, 3, 8), "b": rng.normal(0, 3, 8), "i": rng.integers(-5, 5, 8)}
    before = {k: v.copy() for k, v in values.items()}
    expected = eval(formula, {}, dict(values))  # the formulas above are Python too
    got = Expression().solve(formula, values)
    assert np.array_equal(np.array(got), expected)
    for k, v in values.items():
        assert np.array_equal(v, before[k], equal_nan=True)
