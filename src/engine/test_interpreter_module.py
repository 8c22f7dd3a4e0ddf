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
        small = lambda t: len(t.children) < 2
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


# --- the node collector and the evaluator ----------------------------------------

from tolvara.sdk.engines.expression._lark import Interpreter, Visitor_Recursive

Tree, Token = expression.Tree, expression.Token


def walk_log(visitor_base, tree_type):
    """A visitor of `visitor_base` that logs, in order, which method saw which node."""

    class Log(visitor_base):
        def __init__(self):
            self.seen = []

        def number(self, tree):
            self.seen.append(("number", shape(tree)))

        def __default__(self, tree):
            self.seen.append(("default", shape(tree)))

    return Log()


def test_visitor_walks_agree_with_lark():
    for text in FORMULAS[:200]:
        ours, theirs = both(text)
        for walk in ("visit", "visit_topdown"):
            mine, lark_visitor = walk_log(Visitor_Recursive, expression.Tree), walk_log(lark.visitors.Visitor_Recursive,
                                                                                        lark.Tree)
            assert getattr(mine, walk)(ours) is ours
            getattr(lark_visitor, walk)(theirs)
            assert mine.seen == lark_visitor.seen, (walk, text)


def test_visitor_default_returns_the_node_as_lark():
    tree = Tree("x", [])
    assert Visitor_Recursive().__default__(tree) is tree is lark.visitors.Visitor_Recursive().__default__(tree)


def test_expression_visitor_collects_the_nodes_of_tokenize_expression():
    assert interpreter.ExpressionVisitor.nodes is None
    first, second = interpreter.ExpressionVisitor(), interpreter.ExpressionVisitor()
    assert first.nodes == [] and first.nodes is not second.nodes
    for text in FORMULAS[:200]:
        visitor = interpreter.ExpressionVisitor()
        visitor.visit_topdown(interpreter.parse_expression(text))
        listed = interpreter.tokenize_expression(text)
        assert len(visitor.nodes) == len(listed) and all(a is b for a, b in zip(visitor.nodes, listed)), text


def test_the_visitor_walks_trees_deeper_than_the_host_recursion():
    tree = Tree("number", [Token("NUMBER", "1")])
    for _ in range(5000):
        tree = Tree("atom_neg", [tree])
    visitor = interpreter.ExpressionVisitor()
    visitor.visit_topdown(tree)
    assert len(visitor.nodes) == 5001 and visitor.nodes[0] is tree
    bottom_up = interpreter.ExpressionVisitor()
    bottom_up.visit(tree)
    assert bottom_up.nodes == visitor.nodes[::-1]


def test_interpreter_default_agrees_with_lark():
    ours = Tree("foo", [Tree("arguments", []), Token("NAME", "x"), Tree("bar", [Token("NUMBER", "1")])])
    theirs = lark.Tree("foo", [lark.Tree("arguments", []), lark.Token("NAME", "x"),
                               lark.Tree("bar", [lark.Token("NUMBER", "1")])])
    assert Interpreter().visit(ours) == lark.visitors.Interpreter().visit(theirs) == [[], "x", ["1"]]
    assert Interpreter().visit(Tree("arguments", [])) == []


EVAL_MEMBERS = [
    "functions", "variables", "__init__", "_unary_op_visit", "_binary_op_visit", "_cpp_var", "_str", "_number",
    "_fix_div_by_zero", "conditional", "add", "sub", "mul", "div", "floor_div", "mod", "logical_or", "logical_and",
    "comparison_equal", "comparison_not_equal", "comparison_less_equal", "comparison_less_than",
    "comparison_greater_equal", "comparison_greater_than", "within_not_in", "within_in", "atom_not", "atom_neg",
    "atom_pos", "function", "array", "arguments_list", "number", "cpp_var", "str_var", "string", "null", "true",
    "false"]


def test_eval_binds_its_members_in_order():
    assert issubclass(interpreter.Eval, Interpreter) and interpreter.Eval.__bases__ == (Interpreter,)
    assert [n for n in vars(interpreter.Eval) if n in EVAL_MEMBERS] == EVAL_MEMBERS
    assert interpreter.Eval.functions is None and interpreter.Eval.variables is None
    variables = {"x": 1}
    evaluator = interpreter.Eval(variables)
    assert evaluator.variables is variables
    from tolvara.sdk.engines.expression.functions.base import get_functions
    assert evaluator.functions is get_functions()
    assert interpreter.DEFAULT_DATA_TYPES == ("cpp_var", "str_var")


def outcome(run):
    try:
        value = run()
    except Exception as e:  # the outcome compared is the error itself
        return ("error", type(e), str(e))
    return ("value", type(value), repr(value))


ORACLE_VARIABLES = {"x": 2, "y": 0.5, "X": np.array([1, 2]), "abc": "abc", "my_var": "Hello", "v": 3,
                    "b": -1, "with space": 4, "\\": 1}


def test_eval_of_the_tree_is_evaluate_expression():
    for text in FORMULAS:
        tree = interpreter.parse_expression(text)
        expected = outcome(lambda: interpreter.evaluate_expression(text, ORACLE_VARIABLES))
        assert outcome(lambda: interpreter.Eval(ORACLE_VARIABLES).visit(tree)) == expected, text


@pytest.mark.parametrize("formula, variables, expected", [
    ("None", {}, None), ("True", {}, True), ("False", {}, False), ("1", {}, 1), ("1.2", {}, 1.2), ("007", {}, 7),
    ("1e2", {}, 100.0), ('"hello"', {}, "hello"), ("my_var", {"my_var": "Hello"}, "Hello"),
    ("'my_var'", {"my_var": "Hello"}, "Hello"), ("1 + 2", {}, 3), ("6 / 3", {}, 2.0), ("1 / 0", {}, 0.0),
    ("7 // 0", {}, 0.0), ("7 % 2", {}, 1.0), ("-1.1", {}, -1.1), ("not 0", {}, True),
    ('"yes" if "a" in ["a", "b", "c"] else "no"', {}, "yes"), ("round(a, 'b')", {"a": 1.23456, "b": 3}, np.float64(1.235)),
    ("X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]", {"X": 1, "Y": 2}, np.array([5, 6])),
    ("[1.0, 2, 3]", {}, np.array([1.0, 2.0, 3.0])), ("[]", {}, np.array([])),
    ('to_upper("hello")', {}, "HELLO"), ("concatenate(1, 2)", {}, np.array([1, 2])),
])
def test_eval_table(formula, variables, expected):
    tree = interpreter.parse_expression(formula)
    got = interpreter.Eval(variables).visit(tree)
    assert type(got) is type(expected) and np.array_equal(got, expected)
    # The method named after the root's kind, called directly, gives the same value.
    direct = getattr(interpreter.Eval(variables), tree.data)(tree)
    assert type(direct) is type(expected) and np.array_equal(direct, expected)


def test_node_methods_called_directly():
    e = interpreter.Eval({"a": 1, "b": 2, "c": 3})
    parse = interpreter.parse_expression
    assert e.add(parse("1+2")) == 3 and e.div(parse("6 / 3")) == 2.0
    assert e.arguments_list(parse("[a, 'b', 5 if c > 0 else -1]").children[0]) == [1, 2, 5]
    assert e.visit(parse("[]").children[0]) == [] and e.visit(parse("round()").children[1]) == []
    assert e._unary_op_visit(parse("-a")) == 1 and e._binary_op_visit(parse("a + b")) == (1, 2)
    name = parse("a")
    assert e.true(name) is True and e.false(name) is False and e.null(name) is None
    assert e._cpp_var("c") == 3 and e._str("'a b'") == "a b" and e._str('"a\\"b"') == 'a\\"b'


@pytest.mark.parametrize("text, expected", [
    ("123", 123), ("007", 7), ("123.0", 123.0), ("123.", 123.0), (".123", 0.123), ("123.456e-2", 1.23456),
    ("-123.0", -123.0), ("-.123", -0.123), ("-123.456e-2", -1.23456), ("1" * 30, int("1" * 30)),
])
def test_number_texts(text, expected):
    got = interpreter.Eval({})._number(text)
    assert type(got) is type(expected) and got == expected


def num(text):
    return Tree("number", [Token("NUMBER", text)])


@pytest.mark.parametrize("run, error, message", [
    (lambda e: e._number("-123.456X"), ValueError, "could not convert string to float: '-123.456X'"),
    (lambda e: e.visit(interpreter.parse_expression("d")), KeyError, "Variable not found: 'd'"),
    (lambda e: e._cpp_var("d"), KeyError, "Variable not found: 'd'"),
    (lambda e: e.function(interpreter.parse_expression("unknown(d)")), KeyError, "Function not found: 'unknown'"),
    (lambda e: e.visit(interpreter.parse_expression("d and e")), KeyError, "Variable not found: 'd'"),
    (lambda e: e._binary_op_visit(Tree("add", [num("1")] * 3)), ValueError, "too many values to unpack (expected 2)"),
    (lambda e: e.add(Tree("add", [num("1")] * 3)), ValueError, "too many values to unpack (expected 2)"),
    (lambda e: e.add(Tree("add", [num("1")])), ValueError, "not enough values to unpack (expected 2, got 1)"),
    (lambda e: e.visit(interpreter.parse_expression("[1,2,[]]")), ValueError, "setting an array element with a sequence."),
    (lambda e: e.visit(interpreter.parse_expression('"a" + 1')), TypeError, None),
    (lambda e: e.number(Tree("number", [1])), TypeError, "a parse tree's leaves are tokens (str), not int"),
    (lambda e: e.add(Tree(3, [])), TypeError, "a node's kind (data) is a str, not int"),
    (lambda e: e.add(Token("NUMBER", "1")), TypeError, "a parse tree is a Tree, not Token"),
])
def test_eval_errors(run, error, message):
    with pytest.raises(error) as caught:
        run(interpreter.Eval({}))
    if message is not None:
        assert str(caught.value).strip("\"").startswith(message)
    if error is KeyError:
        assert type(caught.value.__cause__) is KeyError


def test_a_tree_holding_itself_is_refused_as_too_deep():
    loop = Tree("atom_neg", [])
    loop.children.append(loop)
    with pytest.raises(RecursionError):
        interpreter.Eval({}).atom_neg(loop)


def test_hand_made_trees():
    e = interpreter.Eval({})
    call = Tree("function", [Token("NAME", "round"), Tree("pair", [num("1.234567"), num("2")])])
    assert e.visit(call) == 1.23 and e.function(call) == 1.23
    shared = num("2")
    assert e.visit(Tree("mul", [shared, shared])) == 4
    assert e.true(Tree("cpp_var", [Token("NAME", "true")])) is True


def test_without_a_mapping_formulas_without_variables_evaluate():
    assert interpreter.Eval(None).visit(interpreter.parse_expression("1 + 2")) == 3
    assert interpreter.evaluate_expression("1 + 2", None) == 3
    for run in (lambda: interpreter.Eval(None).visit(interpreter.parse_expression("x")),
                lambda: interpreter.evaluate_expression("x", None)):
        with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
            run()


@pytest.mark.parametrize("func, left, right, expected", [
    (np.true_divide, 1, 0, 0.0), (np.true_divide, 6, 3, 2.0), (np.floor_divide, 7, 2, 3.0), (np.mod, 7, 0, 0.0),
    (np.floor_divide, -7, 0, 0.0), (np.true_divide, 1.0, np.float64(0), 0.0), (np.mod, -7, 3, 2.0),
    (lambda a, b: a / b, 1, 4, 0.25),
])
def test_fix_div_by_zero_of_single_values(func, left, right, expected):
    got = interpreter.Eval({})._fix_div_by_zero(func, left, right)
    assert type(got) is float and got == expected


def test_fix_div_by_zero_repairs_an_array_in_place_and_leaves_the_operands():
    left, right = np.array([1.0, 0.0, -1.0, 4.0]), np.array([0.0, 0.0, 0.0, 2.0])
    with pytest.warns(RuntimeWarning, match="invalid value"):  # 0.0 / 0.0 is an invalid operation
        got = interpreter.Eval({})._fix_div_by_zero(np.true_divide, left, right)
    assert got.tolist() == [0.0, 0.0, 0.0, 2.0] and left.tolist() == [1.0, 0.0, -1.0, 4.0]
    assert interpreter.Eval({})._fix_div_by_zero(np.floor_divide, np.array([7, 8]), 0).tolist() == [0, 0]


def test_fix_div_by_zero_keeps_the_other_conditions():
    e = interpreter.Eval({})
    before = np.geterr()
    with np.errstate(invalid="warn"), pytest.warns(RuntimeWarning, match="invalid value"):
        assert e._fix_div_by_zero(np.true_divide, 0, 0) == 0.0
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
        e._fix_div_by_zero(np.true_divide, 0, 0)
    with pytest.raises(TypeError):
        e._fix_div_by_zero(np.true_divide, np.array(["a"]), 1)
    with pytest.raises(ZeroDivisionError):
        e._fix_div_by_zero(lambda a, b: a / b, 1, 0)
    assert np.geterr() == before


# --- the module functions of "or", "and", "not", "in", "not in" ---------------------

OPERANDS = [0, 1, 2.5, 0.0, "", "ab", None, True, False, np.int64(0), np.float64(3.0), np.bool_(True),
            np.array([0, 1, 2]), np.array([True, False, True]), np.array([1.0, np.nan, 0.0]), np.array(["a", "b", "c"])]
BINARY_FUNCTIONS = [("logical_or", "a or b"), ("logical_and", "a and b"), ("within_in", "a in b"),
                    ("within_not_in", "a not in b")]


def same_outcome(got, expected):
    if got[0] == "error" or expected[0] == "error":
        return got == expected
    return got[1] is expected[1] and got[2] == expected[2]


@pytest.mark.parametrize("name, formula", BINARY_FUNCTIONS)
def test_binary_module_functions_answer_as_the_formulas(name, formula):
    func = getattr(interpreter, name)
    for a in OPERANDS:
        for b in OPERANDS:
            expected = outcome(lambda: interpreter.evaluate_expression(formula, {"a": a, "b": b}))
            assert same_outcome(outcome(lambda: func(a, b)), expected), (name, a, b)


def test_atom_not_answers_as_the_formula():
    for a in OPERANDS:
        expected = outcome(lambda: interpreter.evaluate_expression("not a", {"a": a}))
        assert same_outcome(outcome(lambda: interpreter.atom_not(a)), expected), a


@pytest.mark.parametrize("func, args, expected", [
    (interpreter.logical_or, (0, "x"), "x"), (interpreter.logical_or, (2, "x"), 2),
    (interpreter.logical_or, (np.array([0, 1]), 0), np.array([False, True])),
    (interpreter.logical_and, (0, "x"), 0), (interpreter.logical_and, (2, "x"), "x"),
    (interpreter.logical_and, (np.array([0, 1]), True), np.array([False, True])),
    (interpreter.atom_not, (0,), True), (interpreter.atom_not, ("a",), False),
    (interpreter.atom_not, (np.array([0, 2]),), np.array([True, False])),
    (interpreter.within_in, ("a", ["a", "b"]), True), (interpreter.within_in, ("ab", "xaby"), True),
    (interpreter.within_in, (np.array([1, 4]), np.array([4, 5])), np.array([False, True])),
    (interpreter.within_in, (2, np.array([1, 2])), True),
    (interpreter.within_not_in, ("c", ["a", "b"]), True),
    (interpreter.within_not_in, (np.array([1, 4]), [4, 5]), np.array([True, False])),
])
def test_module_functions_on_internal_values(func, args, expected):
    got = func(*args)
    assert type(got) is type(expected) and np.array_equal(got, expected)


def test_membership_in_a_value_that_is_no_container_raises_the_hosts_error():
    with pytest.raises(TypeError, match="argument of type 'int' is not iterable"):
        interpreter.within_in(1, 5)


# --- subclasses of Eval that override node methods --------------------------------


class Unchanged(interpreter.Eval):
    def number(self, tree):
        return super().number(tree)


class Doubled(interpreter.Eval):
    def number(self, tree):
        return 2 * super().number(tree)


def test_a_subclass_overriding_nothing_relevant_answers_as_evaluate_expression():
    for text in FORMULAS:
        tree = interpreter.parse_expression(text)
        expected = outcome(lambda: interpreter.evaluate_expression(text, ORACLE_VARIABLES))
        assert outcome(lambda: Unchanged(ORACLE_VARIABLES).visit(tree)) == expected, text


@pytest.mark.parametrize("formula, expected", [
    ("1 + 2 * 3", 26), ("-3", -6), ("5 if False else 7 - 1", 12), ("sum([1, 2])", np.int64(6)),
    ("1 if 0 else 2", 4), ("3 / 1", 3.0), ("1 in [2]", False), ("2 in [1, 2]", True), ("[1, 2.5]", np.array([2.0, 5.0])),
    ("1 / 0", 0.0), ("1 < 1", False),
])
def test_an_override_applies_to_nested_nodes(formula, expected):
    got = Doubled({}).visit(interpreter.parse_expression(formula))
    assert type(got) is type(expected) and np.array_equal(got, expected)


def test_the_conditional_of_a_subclass_evaluates_only_the_chosen_branch():
    seen = []

    class Recording(interpreter.Eval):
        def cpp_var(self, tree):
            seen.append(tree.children[0])
            return super().cpp_var(tree)

    assert Recording({"a": 1, "b": 2, "c": 0}).visit(interpreter.parse_expression("a if c else b")) == 2
    assert seen == ["c", "b"]


def test_the_cached_choice_of_walk_follows_the_class():
    assert Unchanged({}).visit(interpreter.parse_expression("1 + 1")) == 2
    assert interpreter.Eval({}).visit(interpreter.parse_expression("1 + 1")) == 2
    assert Doubled({}).visit(interpreter.parse_expression("1 + 1")) == 4
