"""How evaluation and parsing fail as seen through Expression().solve: the
KeyErrors of unknown names with their causes, the parse errors (lark's LALR
parser over the same grammar is the oracle of their class and attributes), the
validity test, and deep or long formulas."""
import random

import lark
import pytest

import expression
from expression import _internals as internals

LARK = lark.Lark(internals.EXPRESSION_GRAMMAR, parser="lalr")


@pytest.fixture(scope="module")
def engine():
    return expression.Expression()


# --- unknown names -------------------------------------------------------------

@pytest.mark.parametrize(
    "formula, args, message, name",
    [
        ("d", {"a": 1, "b": 2, "c": 3}, "Variable not found: 'd'", "d"),
        ("'d'", {"a": 1}, "Variable not found: 'd'", "d"),
        ("`d`", {}, "Variable not found: 'd'", "d"),
        ("'my var'", {"my_var": 1}, "Variable not found: 'my var'", "my var"),
        ("A", {"a": 1}, "Variable not found: 'A'", "A"),
        ("true", {}, "Variable not found: 'true'", "true"),
        ("[1, x, y]", {"y": 2}, "Variable not found: 'x'", "x"),
        ("x + y", {}, "Variable not found: 'x'", "x"),  # the left operand first
        ("False and y", {}, "Variable not found: 'y'", "y"),  # no short-circuit
        ("unknown([1, 2, 3])", {}, "Function not found: 'unknown'", "unknown"),
        ("unknown(d)", {}, "Function not found: 'unknown'", "unknown"),  # the name before the arguments
        ("unknown([1, 2, []])", {}, "Function not found: 'unknown'", "unknown"),
        ("SUM([1, 2])", {}, "Function not found: 'SUM'", "SUM"),
        ("NoSuch()", {}, "Function not found: 'NoSuch'", "NoSuch"),
    ],
)
def test_unknown_names_raise_key_error_from_the_lookup(engine, formula, args, message, name):
    with pytest.raises(KeyError) as info:
        engine.solve(formula, args)
    err = info.value
    assert type(err) is KeyError
    assert err.args == (message,)
    assert type(err.__cause__) is KeyError
    assert err.__cause__.args == (name,)


def test_known_variables_still_solve(engine):
    assert engine.solve("a", {"a": 1, "b": 2}) == 1
    assert engine.solve("`my var`", {"my var": "x"}) == "x"
    assert engine.solve("'my_var'", {"my_var": "Hello"}) == "Hello"
    assert engine.solve('"a\\"b"', {}) == 'a\\"b'


@pytest.mark.parametrize(
    "formula, prefix",
    [
        ("[1,2,[]]", "setting an array element with a sequence."),
        ("[[], [1], [1, 2], [1, 2, 3]]", "setting an array element with a sequence."),
        ("[x, 1]", "setting an array element with a sequence."),
        ("[[x], 2]", "setting an array element with a sequence."),
        ("[[]]", "Invalid type for vectorial argument "),
        ("[[1]]", "Invalid type for vectorial argument "),
        ("[[], []]", "Invalid type for vectorial argument "),
    ],
)
def test_irregular_and_two_dimensional_literals_are_value_errors(engine, formula, prefix):
    with pytest.raises(ValueError) as info:
        engine.solve(formula, {"x": [1, 2, 3]})
    assert str(info.value).startswith(prefix)


# --- numbers: int() and float() as the oracle ------------------------------------

def number_texts(seed, count):
    rng = random.Random(seed)
    digits = lambda lo, hi: "".join(rng.choice("0123456789") for _ in range(rng.randint(lo, hi)))
    out = ["007", "0", "1e2", "123.", ".123", "123.456e-2", "1e400", "1e-400", "2.5e-324", "9" * 40]
    while len(out) < count:
        shape = rng.randrange(5)
        if shape == 0:
            out.append(digits(1, 30))
        elif shape == 1:
            out.append(digits(1, 20) + "." + digits(0, 20))
        elif shape == 2:
            out.append("." + digits(1, 25))
        else:
            out.append(digits(1, 17) + rng.choice([".", ""]) + digits(0, 4) + rng.choice("eE")
                       + rng.choice(["", "-", "+"]) + digits(1, 3))
    return out


def test_numbers_read_as_python_reads_them(engine):
    import math

    for text in number_texts(20261212, 3000):
        got = engine.solve(text, {})
        if text.isdigit():
            assert type(got) is int and got == int(text), text
            continue
        expected = float(text)
        if math.isinf(expected):
            assert got is None, text  # results leave the engine with infinities as None
        else:
            assert type(got) is float and got == expected and math.copysign(1, got) == math.copysign(1, expected), text


# --- parse errors ----------------------------------------------------------------

def lark_error(text):
    with pytest.raises(lark.exceptions.UnexpectedInput) as info:
        LARK.parse(text)
    return info.value


def test_incomplete_formula_is_unexpected_token_at_end(engine):
    with pytest.raises(expression.UnexpectedToken) as info:
        engine.solve("x + y +", {"x": 1, "y": 2})
    err = info.value
    assert isinstance(err, expression.ParseError)
    assert isinstance(err, expression.UnexpectedInput)
    assert isinstance(err, expression.LarkError)
    assert isinstance(err.token, expression.Token)
    assert isinstance(err.token, str)
    assert err.token.type == "$END"
    assert err.token == ""
    assert (err.line, err.column) == (1, 7)
    assert "PLUS" in err.expected and "NAME" in err.expected and "RPAR" not in err.expected
    assert str(err).startswith("Unexpected token Token('$END', '') at line 1, column 7.")


@pytest.mark.parametrize("formula", ["a = 1", "a & b", "x $ 2", "1 + #"])
def test_characters_no_token_matches_are_unexpected_characters(engine, formula):
    with pytest.raises(expression.UnexpectedCharacters) as info:
        engine.solve(formula, {"a": 1, "b": 2, "x": 3})
    err = info.value
    assert isinstance(err, expression.LexError)
    assert isinstance(err, expression.UnexpectedInput)
    assert not isinstance(err, expression.UnexpectedToken)
    assert str(err).startswith("No terminal matches '%s' in the current parser context" % err.char)


# Formulas the grammar refuses, by hand and mutated from valid ones.
REFUSED = [
    "x + y +", "a = 1", "a & b", "", "   ", "(1", "1)", "1 2", "[1, 2", "f(,)", "1 if x", "x if y else",
    "not", "a in", "a not b", "[1,,2]", "'unterminated", '"open', "1..2", "sum(1 2)", "x ==", ")(",
]


def mutations(seed, count):
    rng = random.Random(seed)
    base = ["sum([1, -2, 3.3])", "a + b * c", "x if y > 1 else -z", "'q' in [a, \"b\"]", "f(g(1), [2, 3])"]
    out = []
    while len(out) < count:
        text = list(rng.choice(base))
        pos = rng.randrange(len(text) + 1)
        op = rng.randrange(3)
        if op == 0 and text:
            del text[min(pos, len(text) - 1)]
        elif op == 1:
            text.insert(pos, rng.choice("+-*/()[],'\"=&!<> 1x"))
        else:
            text = text[:pos]
        out.append("".join(text))
    return out


@pytest.mark.parametrize("formula", REFUSED + mutations(20261212, 300))
def test_parse_errors_match_lark(engine, formula):
    try:
        LARK.parse(formula)
    except lark.exceptions.UnexpectedInput:
        pass
    else:
        assert engine.is_valid_expression(formula)
        return
    expected = lark_error(formula)
    with pytest.raises(expression.UnexpectedInput) as info:
        engine.solve(formula, {})
    err = info.value
    assert type(err).__name__ == type(expected).__name__
    assert (err.line, err.column) == (expected.line, expected.column)
    if isinstance(expected, lark.exceptions.UnexpectedToken):
        assert (err.token.type, str(err.token)) == (expected.token.type, str(expected.token))
        assert set(err.expected) == set(expected.expected)
    else:
        assert err.char == expected.char
        assert set(err.allowed) == set(expected.allowed)
    assert engine.is_valid_expression(formula) is False


@pytest.mark.parametrize("formula", ["", "   ", "x + y +", "\t", "a = 1", "(x"])
def test_is_valid_expression_false_for_refused_texts(engine, formula):
    assert engine.is_valid_expression(formula) is False


@pytest.mark.parametrize("formula", ["x", " x ", "unknown(d)", "[1, [2]]", "None"])
def test_is_valid_expression_only_parses(engine, formula):
    # Validity is parsing alone: unknown names and shapes only fail when solved.
    assert engine.is_valid_expression(formula) is True


# --- depth and size -------------------------------------------------------------

def test_deep_parentheses_evaluate(engine):
    assert engine.solve("(" * 100000 + "42" + ")" * 100000, {}) == 42
    assert engine.solve("(" * 100000 + "x" + ")" * 100000, {"x": [1, 2]}) == [1, 2]


@pytest.mark.parametrize(
    "formula",
    ["-" * 100000 + "1", "+" * 100000 + "1", "1" + "+1" * 999999, "[" * 100000 + "]" * 100000,
     "f(" * 100000 + ")" * 100000, "not " * 100000 + "x"],
)
def test_deep_or_long_formulas_raise_recursion_error(engine, formula):
    with pytest.raises(RecursionError) as info:
        engine.solve(formula, {"x": True})
    assert str(info.value) == "maximum recursion depth exceeded while parsing"


# Brackets nested past the parser's stack (2**18) are refused where they pass
# it, the rest of the text unread, as formulas nested too deeply are; nested
# within it, as before. Either way a formula that is not one is not valid.
@pytest.mark.parametrize("formula, valid, error", [
    ("(" * 200_000 + "1" + ")" * 200_000, True, None),
    ("(" * 200_000, False, "UnexpectedToken"),
    ("(" * 10_000_000, False, "RecursionError"),
    ("(" * 300_000 + "1" + ")" * 300_000, False, "RecursionError"),
    ("[" * 10_000_000, False, "RecursionError"),
    ("-" * 10_000_000 + "1", False, "RecursionError"),
])
def test_deep_brackets(engine, formula, valid, error):
    assert engine.is_valid_expression(formula) is valid
    if error:
        with pytest.raises(Exception) as info:
            engine.solve(formula, {})
        assert type(info.value).__name__ == error
        if error == "RecursionError":
            assert str(info.value) == "maximum recursion depth exceeded while parsing"


def test_long_flat_array_literal(engine):
    assert engine.solve("[" + "1," * 49999 + "2]", {}) == [1] * 49999 + [2]


def test_small_thread_stacks_fail_cleanly(engine):
    # A walk stops with RecursionError when the thread's stack runs low, and a
    # small stack still leaves room for ordinary formulas.
    import threading

    results = {}

    def work():
        results["plain"] = engine.solve("[1, x]", {"x": 2})
        try:
            engine.solve("[" * 499 + "]" * 499, {})
        except (RecursionError, ValueError) as e:  # too deep, or more dimensions than numpy's 32
            results["deep"] = type(e)

    # 1 MiB: small for a thread, yet room for the reserve the sanitizer build keeps.
    old = threading.stack_size(1024 * 1024)
    try:
        t = threading.Thread(target=work)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    assert results.get("plain") == [1, 2]
    assert results.get("deep") in (RecursionError, ValueError)
