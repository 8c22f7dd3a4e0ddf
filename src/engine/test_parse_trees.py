"""Parse trees and node listings as callers see them through `Expression`.

Trees are compared by shape: node kinds, token kinds and token texts, all the
way down, so a token of the wrong kind or a flattened chain shows up even
where `==` between tokens would only compare texts.
"""
import random

import lark
import pytest

import expression
from expression import Expression, Token, Tree

ENGINE = Expression()


# --- building expected trees -------------------------------------------------


def node(kind, *children):
    return Tree(kind, list(children))


def number(text):
    return node("number", Token("NUMBER", text))


def var(name):
    return node("cpp_var", Token("NAME", name))


def quoted(text):
    kind = "ESCAPED_STRING_SINGLE" if text.startswith("'") else "ESCAPED_STRING_BACKTICKS"
    return node("str_var", Token(kind, text))


def string(text):
    return node("string", Token("ESCAPED_STRING_DOUBLE", text))


def items(*children):
    return node("arguments_list", *children)


# No arguments: the one node that no alias names, so it is named by its rule.
NO_ARGUMENTS = node(Token("RULE", "arguments"))


def array(*children):
    return node("array", items(*children) if children else NO_ARGUMENTS)


def call(name, *args):
    return node("function", Token("NAME", name), items(*args) if args else NO_ARGUMENTS)


def neg(child):
    return node("atom_neg", child)


TRUE, FALSE, NULL = node("true"), node("false"), node("null")


def shape(item):
    """A node or token as nested tuples; refuses anything that is neither."""
    if isinstance(item, Token):
        return ("TOKEN", item.type, item.value, str(item))
    assert isinstance(item, Tree), f"not a parse-tree node: {item!r}"
    assert isinstance(item.children, list)
    # A node's kind as its repr: lark's trees name an alias by a str, a rule
    # itself by a Token of type RULE, and the two compare equal.
    return (repr(item.data), tuple(shape(c) for c in item.children))


def lark_shape(item):
    if isinstance(item, lark.Token):
        return ("TOKEN", item.type, item.value, str(item))
    return (repr(item.data), tuple(lark_shape(c) for c in item.children))


def preorder(root):
    out = [root]
    for child in root.children:
        if isinstance(child, Tree):
            out.extend(preorder(child))
    return out


# --- every construct of the language ----------------------------------------

TREES = [
    ("1", number("1")),
    ("1.2", number("1.2")),
    ("None", NULL),
    ("True", TRUE),
    ("False", FALSE),
    ("true", var("true")),
    ("false", var("false")),
    ("none", var("none")),
    ("NONE", var("NONE")),
    ("my_var", var("my_var")),
    ("_a1", var("_a1")),
    ("notx", var("notx")),
    ("inx", var("inx")),
    ("orange", var("orange")),
    ("andy", var("andy")),
    ("iffy", var("iffy")),
    ("elsewhere", var("elsewhere")),
    ("Trueish", var("Trueish")),
    ("'my_var'", quoted("'my_var'")),
    ("`my_var`", quoted("`my_var`")),
    ("`my var`", quoted("`my var`")),
    ("'a\\'b'", quoted("'a\\'b'")),
    ('"hello"', string('"hello"')),
    ('""', string('""')),
    ('"a\\"b"', string('"a\\"b"')),
    ("123.", number("123.")),
    (".123", number(".123")),
    ("123.456e-2", number("123.456e-2")),
    ("1E5", number("1E5")),
    ("007", number("007")),
    ("0.0", number("0.0")),
    ("[]", array()),
    ("[1]", array(number("1"))),
    ("[None, None, None]", array(NULL, NULL, NULL)),
    ("[True, not False, True]", array(TRUE, node("atom_not", FALSE), TRUE)),
    ("[1, -2, -3]", array(number("1"), neg(number("2")), neg(number("3")))),
    ("['a', 'b', 'c']", array(quoted("'a'"), quoted("'b'"), quoted("'c'"))),
    (
        "[None, True, False, 0, 0.0, 1, -1, 1.1, -1.1, \"Hello\", a, 'b']",
        array(NULL, TRUE, FALSE, number("0"), number("0.0"), number("1"), neg(number("1")), number("1.1"),
              neg(number("1.1")), string('"Hello"'), var("a"), quoted("'b'")),
    ),
    ("[[1], []]", array(array(number("1")), array())),
    ("today()", call("today")),
    ("concatenate(1)", call("concatenate", number("1"))),
    ("concatenate(1, 2, 3)", call("concatenate", number("1"), number("2"), number("3"))),
    ('to_upper("hello")', call("to_upper", string('"hello"'))),
    ("round(a, 'b')", call("round", var("a"), quoted("'b'"))),
    ("sum([1, -2, 3.3])", call("sum", array(number("1"), neg(number("2")), number("3.3")))),
    ("1 + round(a, 1)", node("add", number("1"), call("round", var("a"), number("1")))),
    ("exp(1.0)", call("exp", number("1.0"))),
    ("f(g(x), [])", call("f", call("g", var("x")), array())),
    ("1 + a", node("add", number("1"), var("a"))),
    ("1 - 1", node("sub", number("1"), number("1"))),
    ("1 * 1", node("mul", number("1"), number("1"))),
    ("1 / 1", node("div", number("1"), number("1"))),
    ("5 // 2", node("floor_div", number("5"), number("2"))),
    ("5 % 2", node("mod", number("5"), number("2"))),
    ("2 - -3", node("sub", number("2"), neg(number("3")))),
    ("1 + 1 * 2", node("add", number("1"), node("mul", number("1"), number("2")))),
    ("(1 + 1) / 2", node("div", node("add", number("1"), number("1")), number("2"))),
    (
        "(2 * (2 + 2)) / 2",
        node("div", node("mul", number("2"), node("add", number("2"), number("2"))), number("2")),
    ),
    (
        "a + [1.1, -2.2, -3.3]",
        node("add", var("a"), array(number("1.1"), neg(number("2.2")), neg(number("3.3")))),
    ),
    ("[-1.1, 0] + a", node("add", array(neg(number("1.1")), number("0")), var("a"))),
    ("not False", node("atom_not", FALSE)),
    ("not not a", node("atom_not", node("atom_not", var("a")))),
    ("1 < 2", node("comparison_less_than", number("1"), number("2"))),
    ("1 > 2", node("comparison_greater_than", number("1"), number("2"))),
    ("1 == 2", node("comparison_equal", number("1"), number("2"))),
    ("1 <= 2", node("comparison_less_equal", number("1"), number("2"))),
    ("1 >= 2", node("comparison_greater_equal", number("1"), number("2"))),
    ("1 != 2", node("comparison_not_equal", number("1"), number("2"))),
    ("1 in [1, 2, 3]", node("within_in", number("1"), array(number("1"), number("2"), number("3")))),
    ("1 not in [1, 2, 3]", node("within_not_in", number("1"), array(number("1"), number("2"), number("3")))),
    ("True or False", node("logical_or", TRUE, FALSE)),
    ("True and False", node("logical_and", TRUE, FALSE)),
    ("1 > 2 or True", node("logical_or", node("comparison_greater_than", number("1"), number("2")), TRUE)),
    ("1 if True else 2", node("conditional", number("1"), TRUE, number("2"))),
    ("(1 if True else 2)", node("conditional", number("1"), TRUE, number("2"))),
    (
        "2 if 1 < sum([1,2]) in [1,True] else 3",
        node("conditional", number("2"),
             node("comparison_less_than", number("1"),
                  node("within_in", call("sum", array(number("1"), number("2"))), array(number("1"), TRUE))),
             number("3")),
    ),
    # chains of + - and of * / // % nest to the left
    ("X + Y + 1", node("add", node("add", var("X"), var("Y")), number("1"))),
    ("a - b - c", node("sub", node("sub", var("a"), var("b")), var("c"))),
    ("a - b + c", node("add", node("sub", var("a"), var("b")), var("c"))),
    ("a / b * c % d // e",
     node("floor_div", node("mod", node("mul", node("div", var("a"), var("b")), var("c")), var("d")), var("e"))),
    (
        "((1 + 2) * (3 + 4) // 2) % 5",
        node("mod",
             node("floor_div",
                  node("mul", node("add", number("1"), number("2")), node("add", number("3"), number("4"))),
                  number("2")),
             number("5")),
    ),
    # or, and, comparisons and conditionals nest to the right
    ("True and True and False", node("logical_and", TRUE, node("logical_and", TRUE, FALSE))),
    ("a or b or c", node("logical_or", var("a"), node("logical_or", var("b"), var("c")))),
    ("1 == 1 == 2", node("comparison_equal", number("1"), node("comparison_equal", number("1"), number("2")))),
    ("a < b in c", node("comparison_less_than", var("a"), node("within_in", var("b"), var("c")))),
    ("a not in b != c", node("within_not_in", var("a"), node("comparison_not_equal", var("b"), var("c")))),
    (
        "1 if True else 2 if False else 3",
        node("conditional", number("1"), TRUE, node("conditional", number("2"), FALSE, number("3"))),
    ),
    # binding levels
    ("not a in b", node("atom_not", node("within_in", var("a"), var("b")))),
    ("not a and b", node("logical_and", node("atom_not", var("a")), var("b"))),
    ("a or b and c", node("logical_or", var("a"), node("logical_and", var("b"), var("c")))),
    ("a + b < c * d", node("comparison_less_than", node("add", var("a"), var("b")), node("mul", var("c"), var("d")))),
    ("-a * b", node("mul", neg(var("a")), var("b"))),
    ("-f(x)", neg(call("f", var("x")))),
    ("--5", neg(neg(number("5")))),
    ("---1", neg(neg(neg(number("1"))))),
    ("+(+5)", node("atom_pos", node("atom_pos", number("5")))),
    ("-+1", neg(node("atom_pos", number("1")))),
    ("-(not a)", neg(node("atom_not", var("a")))),
    ("-1", neg(number("1"))),
    (
        "X+1 if True else Y+1",
        node("conditional", node("add", var("X"), number("1")), TRUE, node("add", var("Y"), number("1"))),
    ),
    (
        "a if b or c else d",
        node("conditional", var("a"), node("logical_or", var("b"), var("c")), var("d")),
    ),
]


@pytest.mark.parametrize("formula,expected", TREES, ids=[f for f, _ in TREES])
def test_tree_of_each_construct(formula, expected):
    root = ENGINE.tokenize(formula)[0]
    assert shape(root) == shape(expected)
    assert shape(ENGINE.parser(formula)) == shape(expected)
    assert root == expected


@pytest.mark.parametrize(
    "a,b",
    [
        ("(1 + 1)", "1 + 1"),
        ("((((x))))", "x"),
        ("(1 if True else 2)", "1 if True else 2"),
        ("1+1*2", " 1 \t+ 1\t*  2 "),
        ("[ 1 ,2 ]", "[1, 2]"),
        ("f( a , b )", "f(a,b)"),
        ("a not  in b", "a not in b"),
    ],
)
def test_parentheses_and_blanks_leave_no_trace(a, b):
    assert shape(ENGINE.parser(a)) == shape(ENGINE.parser(b))


def test_trees_compare_equal_to_lark_trees_both_ways():
    expected = lark.Tree("add", [
        lark.Tree("cpp_var", [lark.Token("NAME", "x")]),
        lark.Tree("function", [lark.Token("NAME", "f"), lark.Tree("arguments", [])]),
    ])
    ours = ENGINE.tokenize("x + f()")[0]
    assert ours == expected
    assert expected == ours
    assert ours != lark.Tree("sub", expected.children)
    assert ours.children[0].children[0] == lark.Token("NAME", "x")
    assert ours.children[0].children[0] == "x"


@pytest.mark.parametrize("formula, recovery", [
    ("f()", None),
    ("[]", None),
    ("g([], f(), [[]])", None),
    # The engine's trees on the value stack of a refusal, completed by lark's
    # own parser through the interactive parser.
    ("[] +", ["NUMBER 1"]),
    ("f(", ["RPAR )"]),
    ("h(f(), [", ["RSQB ]", "RPAR )"]),
])
def test_trees_name_their_nodes_as_larks_do(formula, recovery):
    reference = lark.Lark(expression.EXPRESSION_GRAMMAR, parser="lalr")
    if recovery is None:
        ours, theirs = ENGINE.parser(formula), reference.parse(formula)
    else:
        with pytest.raises(expression.UnexpectedToken) as refused:
            ENGINE.parser(formula)
        parser = refused.value.interactive_parser
        for fed in recovery:
            parser.feed_token(lark.Token(*fed.split(" ")))
        ours = parser.feed_eof()
        theirs = reference.parse(formula + " " + " ".join(fed.split(" ")[1] for fed in recovery))
    assert repr(ours) == repr(theirs)
    assert lark_shape(ours) == lark_shape(theirs)
    kinds = [(repr(t.data), getattr(t.data, "type", None)) for t in ours.iter_subtrees_topdown()]
    assert kinds == [(repr(t.data), getattr(t.data, "type", None)) for t in theirs.iter_subtrees_topdown()]


def test_tokens_are_texts_with_kind_and_value():
    tok = ENGINE.parser("'my var'").children[0]
    assert isinstance(tok, str)
    assert tok == "'my var'"
    assert tok.type == "ESCAPED_STRING_SINGLE"
    assert tok.value == "'my var'"
    assert Token("NAME", "x") == Token("NAME", "x")
    assert not (Token("NAME", "x") == Token("NUMBER", "x"))
    assert Token("NAME", "x") == "x"


def test_root_is_always_a_node():
    for formula in ["1", "x", '"s"', "None", "'q'", "[]", "f()"]:
        assert isinstance(ENGINE.parser(formula), Tree)
        assert isinstance(ENGINE.tokenize(formula)[0], Tree)


def test_numbers_never_carry_a_sign():
    for formula in ["-1", "[-1, 2]", "f(-2.5)", "1 - -1", "-1e-3"]:
        for n in ENGINE.tokenize(formula):
            if n.data == "number":
                assert not n.children[0].startswith(("-", "+"))
                assert n.children[0].type == "NUMBER"


def test_deep_chains_parse_and_list():
    terms = 150
    formula = " + ".join(["1"] * terms)
    listing = ENGINE.tokenize(formula)
    assert len(listing) == 2 * terms - 1
    assert [n.data for n in listing[: terms - 1]] == ["add"] * (terms - 1)
    nested = "(" * 100 + "x" + ")" * 100
    assert shape(ENGINE.parser(nested)) == shape(var("x"))


# --- node listing ---------------------------------------------------------------


def kinds(formula):
    return [str(n.data) for n in ENGINE.tokenize(formula)]


@pytest.mark.parametrize(
    "formula,expected",
    [
        ("x + y", ["add", "cpp_var", "cpp_var"]),
        ("round((1 + 1.5) / 2, 1)", ["function", "arguments_list", "div", "add", "number", "number", "number",
                                     "number"]),
        ("sum(cumsum([1, 2, 3]))", ["function", "arguments_list", "function", "arguments_list", "array",
                                    "arguments_list", "number", "number", "number"]),
        ("X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]",
         ["add", "add", "add", "add", "add", "cpp_var", "cpp_var", "number", "atom_neg", "cpp_var", "function",
          "arguments_list", "cpp_var", "number", "array", "arguments_list", "number", "number"]),
        ("[]", ["array", "arguments"]),
        ("today()", ["function", "arguments"]),
        ("None", ["null"]),
        ("True", ["true"]),
        ("False", ["false"]),
        ("a if b else c", ["conditional", "cpp_var", "cpp_var", "cpp_var"]),
    ],
)
def test_listing_kinds_in_preorder(formula, expected):
    assert kinds(formula) == expected


def test_listing_of_the_eighteen_node_formula():
    formula = "X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]"
    listing = ENGINE.tokenize(formula)
    assert len(listing) == 18
    texts = [n.children[0] for n in listing if n.data in ("cpp_var", "number")]
    assert texts == ["X", "Y", "1", "X", "X", "0", "1", "2"]
    assert listing[10].children[0] == "cast_float" and listing[10].children[0].type == "NAME"
    # entry 1 is the whole tree, entry 2 its left operand, entry 15 its right one
    assert listing[1] is listing[0].children[0]
    assert listing[14] is listing[0].children[1]
    assert shape(listing[14]) == shape(array(number("1"), number("2")))


@pytest.mark.parametrize("formula", [f for f, _ in TREES])
def test_listing_is_the_preorder_of_the_tree_itself(formula):
    listing = ENGINE.tokenize(formula)
    assert isinstance(listing, list)
    walk = preorder(listing[0])
    assert len(listing) == len(walk)
    assert all(a is b for a, b in zip(listing, walk))
    assert all(isinstance(n, Tree) for n in listing)
    assert len({id(n) for n in listing}) == len(listing)


# --- the parse cache ------------------------------------------------------------


def test_listing_twice_gives_new_lists_of_the_same_nodes():
    first = ENGINE.tokenize("x + y")
    second = ENGINE.tokenize("x + y")
    assert first is not second
    assert all(a is b for a, b in zip(first, second))
    first.append("scribble")
    assert len(ENGINE.tokenize("x + y")) == 3


def test_parser_bypasses_the_cache():
    cached = ENGINE.tokenize("x + y")[0]
    fresh = ENGINE.parser("x + y")
    again = ENGINE.parser("x + y")
    assert fresh == cached
    assert fresh is not cached
    assert again is not fresh


def test_engines_share_the_cache():
    assert Expression().tokenize("a * b - 7")[0] is Expression().tokenize("a * b - 7")[0]


def test_texts_differing_in_spacing_are_different_entries():
    a = ENGINE.tokenize("1+2")[0]
    b = ENGINE.tokenize("1 + 2")[0]
    assert a == b
    assert a is not b


def test_cache_keeps_the_32_most_recent_texts():
    key = "cache_probe_a + 1"
    root = ENGINE.tokenize(key)[0]
    for i in range(31):
        ENGINE.tokenize(f"cache_probe_a + {i + 100}")
    assert ENGINE.tokenize(key)[0] is root
    # now 32 other texts are more recent than the key: it has been dropped
    for i in range(32):
        ENGINE.tokenize(f"cache_probe_b + {i + 200}")
    assert ENGINE.tokenize(key)[0] is not root
    assert ENGINE.tokenize(key)[0] == root


def test_solve_and_tokenize_share_the_cached_tree():
    formula = "shared_probe * 2 + 1"
    root = ENGINE.tokenize(formula)[0]
    assert ENGINE.solve(formula, {"shared_probe": 3}) == 7
    assert ENGINE.get_tokens(formula) == frozenset({"shared_probe"})
    assert ENGINE.is_valid_expression(formula) is True
    assert ENGINE.tokenize(formula)[0] is root
    assert shape(root) == shape(node("add", node("mul", var("shared_probe"), number("2")), number("1")))


# --- parse errors ---------------------------------------------------------------

PARSE_ERRORS = [
    ("x + y +", expression.UnexpectedToken, "Unexpected token Token"),
    ("[-not 3]", expression.UnexpectedToken, "Unexpected token Token"),
    ("[1,2[]]", expression.UnexpectedToken, "Unexpected token Token"),
    ("", expression.UnexpectedToken, "Unexpected token Token"),
    ("   ", expression.UnexpectedToken, "Unexpected token Token"),
    ("1 2", expression.UnexpectedToken, "Unexpected token Token"),
    ("f(,)", expression.UnexpectedToken, "Unexpected token Token"),
    ("[1,]", expression.UnexpectedToken, "Unexpected token Token"),
    ("(1", expression.UnexpectedToken, "Unexpected token Token"),
    ("1 if True", expression.UnexpectedToken, "Unexpected token Token"),
    ("-not a", expression.UnexpectedToken, "Unexpected token Token"),
    ("a ** 2", expression.UnexpectedToken, "Unexpected token Token"),
    ("x $ y", expression.UnexpectedCharacters, ""),
    ("x\ny", expression.UnexpectedCharacters, ""),
    ('"open', expression.UnexpectedCharacters, ""),
    ("'open", expression.UnexpectedCharacters, ""),
    ("1 = 1", expression.UnexpectedCharacters, ""),
]


@pytest.mark.parametrize("formula,error,prefix", PARSE_ERRORS, ids=[repr(f) for f, _, _ in PARSE_ERRORS])
def test_parse_errors_reach_every_caller(formula, error, prefix):
    assert issubclass(error, expression.LarkError)
    calls = [
        lambda: ENGINE.tokenize(formula),
        lambda: ENGINE.parser(formula),
        lambda: ENGINE.get_tokens(formula),
        lambda: ENGINE.get_tokens(formula, data_types=("string",)),
        lambda: ENGINE.solve(formula, {"x": 1, "y": 2}),
        lambda: ENGINE.tokenize(formula),  # a refused text is not cached: it fails again
    ]
    for fn in calls:
        with pytest.raises(error) as info:
            fn()
        assert str(info.value).startswith(prefix)
    assert ENGINE.is_valid_expression(formula) is False


def test_refused_text_fails_before_any_variable_is_read():
    from decimal import Decimal

    with pytest.raises(expression.UnexpectedToken):
        ENGINE.solve("[1,2[]] + x", {"x": Decimal(1)})


# --- lark as the oracle -------------------------------------------------------

ATOMS = ["x", "X1", "_y", "true", "notx", "'q v'", "`b t`", '"s"', '"a\\"b"', "1", "0.5", "12.", ".5", "1e3",
         "2E-2", "007", "True", "False", "None", "[]", "f()"]
BINARY = ["+", "-", "*", "/", "//", "%", "==", "!=", "<", "<=", ">", ">=", "in", "not in", "and", "or"]
PREFIX = ["-", "+", "not "]


def random_formula(rng, depth=0):
    roll = rng.random()
    if depth > 3 or roll < 0.3:
        return rng.choice(ATOMS)
    if roll < 0.55:
        return f"{random_formula(rng, depth + 1)} {rng.choice(BINARY)} {random_formula(rng, depth + 1)}"
    if roll < 0.65:
        return f"{rng.choice(PREFIX)}{random_formula(rng, depth + 1)}"
    if roll < 0.75:
        return f"({random_formula(rng, depth + 1)})"
    if roll < 0.85:
        args = ", ".join(random_formula(rng, depth + 1) for _ in range(rng.randint(0, 3)))
        return f"[{args}]" if rng.random() < 0.5 else f"{rng.choice(['f', 'sum', 'g_2'])}({args})"
    return (f"{random_formula(rng, depth + 1)} if {random_formula(rng, depth + 1)} "
            f"else {random_formula(rng, depth + 1)}")


def mutate(rng, text):
    cut = rng.randrange(len(text) + 1)
    return text[:cut] + rng.choice(["", " ", "(", ")", "]", ",", "not", "-", "if", "$"]) + text[cut + 1:]


def test_trees_and_refusals_agree_with_lark_on_the_same_grammar():
    reference = lark.Lark(expression.EXPRESSION_GRAMMAR, parser="lalr")
    rng = random.Random(20261212)
    formulas = [random_formula(rng) for _ in range(400)]
    formulas += [mutate(rng, f) for f in formulas[:200]]
    for formula in formulas:
        try:
            expected = lark_shape(reference.parse(formula))
        except lark.exceptions.UnexpectedToken:
            with pytest.raises(expression.UnexpectedToken):
                ENGINE.parser(formula)
            assert ENGINE.is_valid_expression(formula) is False
            continue
        except lark.exceptions.UnexpectedCharacters:
            with pytest.raises(expression.UnexpectedCharacters):
                ENGINE.parser(formula)
            assert ENGINE.is_valid_expression(formula) is False
            continue
        assert shape(ENGINE.parser(formula)) == expected, formula
        assert shape(ENGINE.tokenize(formula)[0]) == expected, formula
        assert ENGINE.is_valid_expression(formula) is True
