"""The package's modules `grammar` and `interpreter`, and the trees they hand out
(`expression.Tree`, `expression.Token`) against lark's own on generated formulas."""

import copy
import pickle
import random

import lark
import numpy as np
import pytest

import expression
from tolvara.sdk.engines.expression import grammar, interpreter
from tolvara.sdk.engines.expression.base import ExpressionEngine

from test_parser_oracle import gen_expr, join

LARK = lark.Lark(grammar.EXPRESSION_GRAMMAR, parser="lalr")


def accepted_formulas(count=600):
    rng = random.Random(2027)
    out = []
    while len(out) < count:
        text = join(rng, gen_expr(rng, rng.randrange(1, 5)))
        try:
            LARK.parse(text)
        except lark.exceptions.LarkError:
            continue
        out.append(text)
    return out


FORMULAS = accepted_formulas()


def test_grammar_is_the_one_grammar_of_the_engine():
    assert grammar.EXPRESSION_GRAMMAR == expression.EXPRESSION_GRAMMAR == interpreter.EXPRESSION_GRAMMAR
    assert [n for n in vars(grammar) if not n.startswith("_")] == ["EXPRESSION_GRAMMAR"]


@pytest.mark.parametrize("formula, expected", [
    ("x + y", lark.Tree("add", [lark.Tree("cpp_var", [lark.Token("NAME", "x")]),
                                lark.Tree("cpp_var", [lark.Token("NAME", "y")])])),
    ("1", lark.Tree("number", [lark.Token("NUMBER", "1")])),
    ("[]", lark.Tree("array", [lark.Tree("arguments", [])])),
    ("'my_var'", lark.Tree("str_var", [lark.Token("ESCAPED_STRING_SINGLE", "'my_var'")])),
])
def test_parser_and_parse_expression_give_the_tree(formula, expected):
    assert interpreter.parser.parse(formula) == expected
    assert interpreter.parse_expression(formula) == expected
    assert isinstance(interpreter.parse_expression(formula), expression.Tree)


def test_parse_expression_is_cached_and_parser_is_not():
    root = interpreter.parse_expression("a * b + 1")
    assert interpreter.parse_expression("a * b + 1") is root
    assert interpreter.tokenize_expression("a * b + 1")[0] is root
    fresh = interpreter.parser.parse("a * b + 1")
    assert fresh == root and fresh is not root
    assert interpreter.parser.parse("a * b + 1") is not fresh



def test_a_cached_tree_leaves_with_its_formula():
    # The Python tree of a formula is kept while the formula stays among the 32
    # most recent texts, then let go with it.
    import gc
    import weakref
    root = weakref.ref(interpreter.parse_expression("cache_leaves + 1"))
    gc.collect()
    assert root() is interpreter.parse_expression("cache_leaves + 1")
    for i in range(40):
        interpreter.parse_expression(f"cache_leaves_fill_{i} + 1")
        ExpressionEngine().solve(f"cache_leaves_fill_{i} + 1", {f"cache_leaves_fill_{i}": 1})
    gc.collect()
    assert root() is None

def test_tokenize_expression_lists_nodes_in_preorder():
    nodes = interpreter.tokenize_expression("round((1 + 1.5) / 2, 1)")
    assert [n.data for n in nodes] == ["function", "arguments_list", "div", "add", "number", "number", "number",
                                       "number"]
    assert interpreter.tokenize_expression("round((1 + 1.5) / 2, 1)") is not nodes


@pytest.mark.parametrize("formula, variables, expected", [
    ("x + 1", {"x": 1}, 2),
    ("6 / 3", {}, 2.0),
    ("sum(cumsum([1, 2, 3]))", {}, np.int64(10)),
    ("x * 2", {"x": np.array([1, 2])}, np.array([2, 4])),
    ("'a b' + 1", {"a b": 1.5}, 2.5),
])
def test_evaluate_expression_gives_the_internal_value(formula, variables, expected):
    result = interpreter.evaluate_expression(formula, variables)
    assert type(result) is type(expected)
    assert np.array_equal(result, expected)


@pytest.mark.parametrize("formula, variables, error, message", [
    ("d + 1", {}, KeyError, "Variable not found: 'd'"),
    ("unknown(x)", {}, KeyError, "Function not found: 'unknown'"),
    ("x + y +", {}, expression.UnexpectedToken, "Unexpected token Token"),
])
def test_evaluate_expression_errors_pass_unchanged(formula, variables, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(")):
        interpreter.evaluate_expression(formula, variables)


def test_evaluate_expression_hands_dates_as_the_platforms_types():
    from tolvara.core.datetime import Date, DateTime
    day = interpreter.evaluate_expression('cast_date("20250704")', {})
    assert type(day) is Date and day.strftime() == "20250704" and str(day) == "20250704"
    moment = interpreter.evaluate_expression('cast_date(d)', {"d": "20250704 12:30:00"})
    assert type(moment) is DateTime and moment.strftime() == "20250704 12:30:00"


def test_remove_quote_types():
    assert interpreter.REMOVE_QUOTE_TYPES == frozenset({"str_var", "string"})


def test_engine_parser_is_the_shared_parse_operation():
    engine = ExpressionEngine()
    assert engine.parser("x + y") == interpreter.parser.parse("x + y")


# --- trees against lark's ------------------------------------------------------


def both(text):
    return interpreter.parser.parse(text), LARK.parse(text)


def shape(item):
    """A comparable form of a node or token, kinds included."""
    if isinstance(item, (lark.Tree, expression.Tree)):
        return (str(item.data), [shape(c) for c in item.children])
    return (item.type, str(item))


def test_tree_walks_agree_with_lark():
    for text in FORMULAS:
        ours, theirs = both(text)
        assert ours == theirs and hash(ours) == hash(theirs), text
        assert ours.pretty() == theirs.pretty(), text
        assert ours.pretty("\t") == theirs.pretty("\t"), text
        assert [shape(t) for t in ours.iter_subtrees()] == [shape(t) for t in theirs.iter_subtrees()], text
        assert ([shape(t) for t in ours.iter_subtrees_topdown()]
                == [shape(t) for t in theirs.iter_subtrees_topdown()]), text
        for kind in ("number", "cpp_var", "add", "function", "arguments_list"):
            assert [shape(t) for t in ours.find_data(kind)] == [shape(t) for t in theirs.find_data(kind)], text
        small = lambda t: len(t.children) < 2  # noqa: E731
        assert [shape(t) for t in ours.find_pred(small)] == [shape(t) for t in theirs.find_pred(small)], text
        for pred in (lambda v: True, lambda v: v.type == "NAME", lambda v: v.startswith("1")):
            assert [shape(v) for v in ours.scan_values(pred)] == [shape(v) for v in theirs.scan_values(pred)], text


def test_copies_agree_with_lark():
    for text in FORMULAS[:100]:
        ours, theirs = both(text)
        shallow = ours.copy()
        assert shallow == theirs and shallow is not ours and shallow.children is ours.children
        assert type(shallow) is expression.Tree
        deep = copy.deepcopy(ours)
        assert deep == ours and (not ours.children or deep.children[0] is not ours.children[0])
        assert pickle.loads(pickle.dumps(ours)) == theirs


def test_shared_subtrees_come_once_as_in_lark():
    leaf = expression.Tree("number", [expression.Token("NUMBER", "1")])
    ours = expression.Tree("add", [leaf, leaf])
    twin = lark.Tree("number", [lark.Token("NUMBER", "1")])
    theirs = lark.Tree("add", [twin, twin])
    assert [shape(t) for t in ours.iter_subtrees()] == [shape(t) for t in theirs.iter_subtrees()]
    assert len(list(ours.iter_subtrees_topdown())) == len(list(theirs.iter_subtrees_topdown())) == 3


@pytest.mark.parametrize("a, b", [
    (("NAME", "x"), ("NUMBER", "x")),
    (("NAME", "x"), ("NAME", "x")),
    (("NAME", "x"), ("NAME", "y")),
    (("STRING", ""), ("NAME", "")),
])
def test_token_equality_and_hashing_follow_lark(a, b):
    ours = expression.Token(*a), expression.Token(*b)
    theirs = lark.Token(*a), lark.Token(*b)
    assert (ours[0] == ours[1]) == (theirs[0] == theirs[1])
    assert (ours[0] == theirs[1]) == (theirs[0] == theirs[1])
    assert (ours[0] == a[1]) and (theirs[0] == a[1])
    assert hash(ours[0]) == hash(theirs[0]) == hash(a[1])
    # lark's tokens of different kinds compare unequal with == yet not with !=
    # (str's own !=); ours are unequal both ways.
    assert (ours[0] != ours[1]) is (not (theirs[0] == theirs[1]))


def test_tokens_of_different_kinds_make_different_trees():
    a = expression.Tree("number", [expression.Token("NAME", "x")])
    b = expression.Tree("number", [expression.Token("NUMBER", "x")])
    assert a != b and a == expression.Tree("number", ["x"])
