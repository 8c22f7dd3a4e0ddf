"""With lark installed, the engine's trees, tokens, parse errors and walkers are
lark's own (derived) classes: lark's except clauses, isinstance tests,
Transformer, Visitor and Interpreter work on them and agree with lark's parse of
the same formula. Without lark (a fresh interpreter where it cannot be
imported) everything works as before on the package's stand-ins."""

import os
import subprocess
import sys
import textwrap

import lark
import pytest
from lark import Transformer, Visitor, v_args
from lark.visitors import Interpreter as LarkInterpreter

import expression
from tolvara.sdk.engines.expression import interpreter
from tolvara.sdk.engines.expression._lark import Interpreter, Visitor_Recursive

from test_parser_oracle import FORMULAS, LARK

ENGINE = expression.Expression()


def accepted(count):
    out = []
    for text in FORMULAS:
        try:
            LARK.parse(text)
        except lark.exceptions.UnexpectedInput:
            continue
        out.append(text)
        if len(out) == count:
            return out
    raise AssertionError("too few accepted formulas")


ACCEPTED = accepted(300)


# --- classes -------------------------------------------------------------------


@pytest.mark.parametrize("ours, theirs", [
    (expression.Tree, lark.Tree),
    (expression.Token, lark.Token),
    (expression.LarkError, lark.exceptions.LarkError),
    (expression.UnexpectedInput, lark.exceptions.UnexpectedInput),
    (expression.ParseError, lark.exceptions.ParseError),
    (expression.LexError, lark.exceptions.LexError),
    (expression.UnexpectedToken, lark.exceptions.UnexpectedToken),
    (expression.UnexpectedCharacters, lark.exceptions.UnexpectedCharacters),
    (expression.UnexpectedEOF, lark.exceptions.UnexpectedEOF),
    (Visitor_Recursive, lark.visitors.Visitor_Recursive),
    (interpreter.ExpressionVisitor, lark.visitors.Visitor_Recursive),
    (Interpreter, LarkInterpreter),
    (interpreter.Eval, LarkInterpreter),
])
def test_the_classes_derive_from_larks(ours, theirs):
    assert issubclass(ours, theirs)


@pytest.mark.parametrize("ours, family", [
    (expression.UnexpectedToken, (expression.ParseError, expression.UnexpectedInput, lark.exceptions.ParseError,
                                  lark.exceptions.UnexpectedInput)),
    (expression.UnexpectedCharacters, (expression.LexError, expression.UnexpectedInput, lark.exceptions.LexError,
                                       lark.exceptions.UnexpectedInput)),
    (expression.UnexpectedEOF, (expression.ParseError, expression.UnexpectedInput, lark.exceptions.ParseError,
                                lark.exceptions.UnexpectedInput)),
])
def test_each_error_keeps_both_families(ours, family):
    assert all(issubclass(ours, f) for f in family)
    assert not issubclass(ours, lark.exceptions.VisitError)


@pytest.mark.parametrize("make", [
    lambda text: ENGINE.parser(text),
    lambda text: interpreter.parse_expression(text),
    lambda text: ENGINE.tokenize(text)[-1],
])
def test_trees_and_tokens_are_larks(make):
    tree = make("f(x, 'y', 1) + [2]")
    assert isinstance(tree, lark.Tree) and isinstance(tree, expression.Tree)
    assert all(isinstance(t, lark.Tree) for t in tree.iter_subtrees())
    tokens = list(tree.scan_values(lambda v: True))
    assert tokens and all(isinstance(t, lark.Token) and isinstance(t, expression.Token) for t in tokens)
    # lark's parse without position propagation: an empty `meta` on every node
    assert all(t.meta.empty for t in tree.iter_subtrees())


# --- parse errors ----------------------------------------------------------------

BAD_FORMULAS = ["x + y +", "x $ 1", "[-not 3]", "[1,2[]]", "", "   ", "f(1,", "1 2", "'open", "x if y", "a not b",
                "(1", "1)", "é"]

OPERATIONS = {
    "solve": lambda text: ENGINE.solve(text, {}),
    "tokenize": ENGINE.tokenize,
    "get_tokens": ENGINE.get_tokens,
    "parser": ENGINE.parser,
    "parse_expression": interpreter.parse_expression,
    "tokenize_expression": interpreter.tokenize_expression,
    "evaluate_expression": lambda text: interpreter.evaluate_expression(text, {}),
}


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize("formula", BAD_FORMULAS)
def test_parse_errors_are_caught_by_larks_classes(formula, operation):
    with pytest.raises(lark.exceptions.UnexpectedInput) as reference:
        LARK.parse(formula)
    lark_class = type(reference.value)
    try:
        OPERATIONS[operation](formula)
    except lark.exceptions.LarkError as error:
        raised = error
    else:
        raise AssertionError(f"{operation}({formula!r}) raised nothing")
    assert isinstance(raised, lark_class), (type(raised), lark_class)
    assert isinstance(raised, getattr(expression, lark_class.__name__))
    assert isinstance(raised.line, int) and isinstance(raised.column, int) and raised.line == reference.value.line
    assert raised.pos_in_stream == reference.value.pos_in_stream
    if isinstance(raised, lark.exceptions.UnexpectedToken):
        assert isinstance(raised.token, lark.Token) and raised.token == reference.value.token
        assert raised.token.type == reference.value.token.type
        assert str(raised).startswith("Unexpected token Token")
    else:
        assert raised.char == reference.value.char
    # lark's helper for a caller's own report works on the engine's error
    assert raised.get_context(formula) == reference.value.get_context(formula)


def test_an_except_clause_of_lark_catches_the_refusal():
    caught = []
    for formula in BAD_FORMULAS:
        try:
            ENGINE.solve(formula, {"x": 1})
        except lark.exceptions.UnexpectedToken:
            caught.append("token")
        except lark.exceptions.UnexpectedCharacters:
            caught.append("characters")
    assert len(caught) == len(BAD_FORMULAS) and {"token", "characters"} == set(caught)


# --- lark's walkers on the engine's trees ---------------------------------------


class Shape(Transformer):
    """Every node as (kind, children) and every token as (type, text)."""

    def __default__(self, data, children, meta):
        return (str(data), children)

    def __default_token__(self, token):
        return (token.type, str(token))


@v_args(inline=True)
class Numbers(Transformer):
    """A partial rewrite: numbers become ints or floats, negations fold."""

    def number(self, token):
        return float(token) if any(c in token for c in ".eE") else int(token)

    def atom_neg(self, value):
        return -value if isinstance(value, (int, float)) else lark.Tree("atom_neg", [value])


class Log(Visitor):
    def __init__(self):
        self.seen = []

    def __default__(self, tree):
        self.seen.append((str(tree.data), len(tree.children)))


class Depth(LarkInterpreter):
    """The depth of the tree, through lark's own dispatch and visit_children."""

    def __default__(self, tree):
        return 1 + max((d for d in self.visit_children(tree) if isinstance(d, int)), default=0)


class Kinds(lark.visitors.Visitor_Recursive):
    def __init__(self):
        self.kinds = []

    def __default__(self, tree):
        self.kinds.append(str(tree.data))


def lark_walks(tree):
    log = Log()
    log.visit(tree)
    topdown = Log()
    topdown.visit_topdown(tree)
    kinds = Kinds()
    kinds.visit_topdown(tree)
    return (Shape().transform(tree), Numbers().transform(tree), log.seen, topdown.seen, Depth().visit(tree),
            kinds.kinds)


def test_larks_walkers_give_on_the_engines_tree_what_they_give_on_larks():
    for text in ACCEPTED:
        ours, theirs = ENGINE.parser(text), LARK.parse(text)
        assert lark_walks(ours) == lark_walks(theirs), text
        assert lark_walks(interpreter.parse_expression(text)) == lark_walks(theirs), text


def test_a_transformers_copy_evaluates_as_the_formula():
    variables = {"x": 2, "y": 0.5, "z": 3}
    for text in ["x + y * 2", "-x if y > 0 else z", "[x, y, -z]", "round(x / 3, 2)", "x in [1, 2]", "'x' % z"]:
        copy = Transformer().transform(interpreter.parse_expression(text))
        assert type(copy) is lark.Tree
        assert repr(interpreter.Eval(variables).visit(copy)) == repr(interpreter.evaluate_expression(text, variables))


def test_a_plain_lark_tree_is_an_internal_value():
    from tolvara.sdk.engines.expression import validator
    tree = LARK.parse("x + 1")
    validator.validate_internal_values(tree)
    assert validator.convert_to_external_value(tree) is None
    assert isinstance(tree, validator.INTERNAL_SCALAR_TYPES)


# --- tokens ------------------------------------------------------------------------


@pytest.mark.parametrize("a, b", [
    (("NAME", "a"), ("NAME", "a")),
    (("NAME", "a"), ("NUMBER", "a")),
    (("NAME", "a"), ("NAME", "b")),
    (("$END", ""), ("$END", "")),
    (("NAME", ""), ("STRING", "")),
])
def test_tokens_compare_with_larks_alike_both_ways(a, b):
    ours, theirs = expression.Token(*a), lark.Token(*b)
    equal = a == b
    assert (ours == theirs) is (theirs == ours) is equal
    assert (ours != theirs) is (theirs != ours) is (not equal)
    assert (ours == lark.Token(*a)) and (lark.Token(*a) == ours) and ours == a[1] and a[1] == ours
    assert hash(ours) == hash(lark.Token(*a)) == hash(a[1])
    assert (ours in {theirs}) is equal or a[1] != b[1]


def test_engine_tokens_find_larks_in_a_tree():
    ours, theirs = ENGINE.parser("x + f(x)"), LARK.parse("x + f(x)")
    assert ours == theirs and theirs == ours
    assert list(ours.scan_values(lambda v: v == lark.Token("NAME", "x"))) == [lark.Token("NAME", "x")] * 2
    assert lark.Token("NUMBER", "x") not in ours.children[0].children


# --- solve keeps off the classes -------------------------------------------------


def test_solve_builds_no_tree_or_token(monkeypatch):
    def refuse(*args, **kwargs):
        raise AssertionError("a parse tree was built")

    monkeypatch.setattr(lark.Tree, "__init__", refuse)
    monkeypatch.setattr(expression.Token, "__new__", refuse)
    assert ENGINE.solve("solve_builds_no_tree + 1 if True else [2]", {"solve_builds_no_tree": 1}) == 2
    with pytest.raises(AssertionError, match="a parse tree was built"):
        ENGINE.tokenize("solve_builds_no_tree * 3")


@pytest.mark.parametrize("formula, valid", [
    ("validation_builds_no_tree + f([1, 'a'])", True),
    ("validation_builds_no_tree +", False),
    ("[1, 2", False),
])
def test_validation_builds_no_tree_or_token(monkeypatch, formula, valid):
    def refuse(*args, **kwargs):
        raise AssertionError("a parse tree was built")

    monkeypatch.setattr(lark.Tree, "__init__", refuse)
    monkeypatch.setattr(expression.Token, "__new__", refuse)
    assert ENGINE.is_valid_expression(formula) is valid
    # twice: the second finds the text cached, still without a Python tree
    assert ENGINE.is_valid_expression(formula) is valid


# --- without lark ------------------------------------------------------------------

WITHOUT_LARK = """
    import sys
    sys.modules["lark"] = None  # import lark fails from here on
    import pickle
    import expression
    from tolvara.sdk.engines.expression import interpreter, validator
    from tolvara.sdk.engines.expression._lark import Interpreter, Visitor_Recursive

    classes = [expression.Tree, expression.Token, expression.LarkError, expression.UnexpectedInput,
               expression.ParseError, expression.LexError, expression.UnexpectedToken, expression.UnexpectedCharacters,
               expression.UnexpectedEOF, Visitor_Recursive, Interpreter, interpreter.Eval]
    assert not [c for cls in classes for c in cls.__mro__ if c.__module__.startswith("lark")]
    assert [m for m in sys.modules if m.startswith("lark")] == ["lark"]

    engine = expression.Expression()
    assert engine.solve("x + 1", {"x": 1}) == 2
    tree = engine.parser("f(x, 'y') + -1")
    assert isinstance(tree, expression.Tree) and tree == engine.tokenize("f(x, 'y') + -1")[0]
    assert [t.data for t in tree.iter_subtrees_topdown()] == [n.data for n in engine.tokenize("f(x, 'y') + -1")]
    assert tree.pretty().splitlines()[0] == "add" and pickle.loads(pickle.dumps(tree)) == tree
    assert not hasattr(tree, "meta") and not hasattr(tree, "__dict__")
    assert isinstance(tree, validator.INTERNAL_SCALAR_TYPES)
    assert interpreter.Eval({"x": 2}).visit(engine.parser("x * 3")) == 6

    token = expression.Token("NAME", "a")
    assert token == "a" and token == expression.Token("NAME", "a") and token != expression.Token("NUMBER", "a")

    for formula, error in [("x +", expression.UnexpectedToken), ("x $ 1", expression.UnexpectedCharacters)]:
        for call in (lambda: engine.solve(formula, {}), lambda: engine.tokenize(formula),
                     lambda: interpreter.parse_expression(formula)):
            try:
                call()
            except expression.LarkError as e:
                assert type(e) is error, type(e)
            else:
                raise AssertionError(formula)
    assert engine.is_valid_expression("x + 1") and not engine.is_valid_expression("x +")

    class Count(Visitor_Recursive):
        def __init__(self):
            self.n = 0

        def __default__(self, tree):
            self.n += 1

    count = Count()
    count.visit(tree)
    assert count.n == len(engine.tokenize("f(x, 'y') + -1"))
    print("ok")
"""


def run_without_lark(code):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)}
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env)


def test_without_lark_the_stand_ins_serve():
    out = run_without_lark(WITHOUT_LARK)
    assert out.returncode == 0 and out.stdout == "ok\n", out.stderr


def test_without_lark_the_suite_for_bare_interpreters_passes():
    suite = os.path.join(os.path.dirname(__file__), "..", "binding", "test_without_numpy.py")
    out = run_without_lark(f"""
        import runpy, sys
        sys.modules["lark"] = None
        sys.argv = [{suite!r}]
        runpy.run_path({suite!r}, run_name="__main__")
    """)
    assert out.returncode == 0, out.stdout + out.stderr
    assert " 0 failed" in out.stdout, out.stdout
