"""The engine class and its four operations: exports, get_tokens, tokenize,
is_valid_expression, which of the caller's values `solve` looks at, the
setting of variable node kinds, and use from many threads."""
import copy
import random
import re
import threading
import tracemalloc
import types
from collections import OrderedDict
from concurrent.futures import ThreadPoolExecutor
from decimal import Decimal

import numpy as np

import pytest

import expression
from expected_values import typed
from expression import Expression
from tolvara.config import settings

ENGINE = Expression()


@pytest.fixture
def data_types_setting():
    saved = settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES
    yield settings
    settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = saved


# --- the class and its names -------------------------------------------------------


def test_module_and_package_export_one_class():
    import tolvara.sdk.engines.expression as package
    from tolvara.sdk.engines.expression.base import ExpressionEngine

    assert package.Expression is Expression
    assert ExpressionEngine is Expression
    assert Expression.__name__ == "ExpressionEngine"
    assert not hasattr(expression, "ExpressionEngine")
    assert not hasattr(package, "ExpressionEngine")


def test_construction_takes_no_arguments():
    assert isinstance(Expression(), Expression)
    with pytest.raises(TypeError):
        Expression(1)


@pytest.mark.parametrize(
    "operation,summary",
    [
        ("solve", "Solves the given expression using the provided arguments."),
        ("get_tokens", "Retrieves the values of tokens in the given expression that match the specified data types."),
        ("tokenize", "Tokenizes the given expression and returns a list of Tree objects."),
        ("is_valid_expression", "Checks if the given expression is valid."),
    ],
)
def test_operations_are_documented(operation, summary):
    assert summary in getattr(Expression, operation).__doc__


def test_the_class_binds_exactly_its_operations_in_declaration_order():
    from tolvara.sdk.engines.expression.base import ExpressionEngine

    assert ExpressionEngine.__bases__ == (object,)
    members = [name for name in vars(ExpressionEngine) if not (name.startswith("__") and name != "__init__")]
    assert members == ["__init__", "_get_data", "_sanitize_input", "_sanitize_output", "get_tokens", "tokenize",
                       "is_valid_expression", "solve"]
    assert all(callable(vars(ExpressionEngine)[name]) for name in members)


def test_solve_shows_its_parameters_to_inspect_and_help():
    import inspect
    import pydoc

    assert str(inspect.signature(Expression.solve)) == "(self, expression, args)"
    assert str(inspect.signature(ENGINE.solve)) == "(expression, args)"
    shown = pydoc.plain(pydoc.render_doc(Expression))
    assert "solve(self, expression, args)" in shown
    assert "Solves the given expression using the provided arguments." in shown


def test_parameters_may_be_given_by_name():
    assert ENGINE.solve(expression="x + 1", args={"x": 1}) == 2
    assert ENGINE.get_tokens(expression="x + y", data_types=("cpp_var",)) == frozenset({"x", "y"})
    assert len(ENGINE.tokenize(expression="x + y")) == 3
    assert ENGINE.is_valid_expression(expression="x + y") is True


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda e: e.solve("x"), "missing 1 required positional argument: 'args'"),
        (lambda e: e.solve(), "missing 2 required positional arguments: 'expression' and 'args'"),
        (lambda e: Expression.solve(), "missing 3 required positional arguments: 'self', 'expression', and 'args'"),
        (lambda e: e.solve("x", {}, {}), "takes 3 positional arguments but 4 were given"),
        (lambda e: e.solve("x", {}, args={}), "got multiple values for argument 'args'"),
        (lambda e: e.solve("x", arg={}), "got an unexpected keyword argument 'arg'"),
    ],
)
def test_solve_refuses_its_arguments_as_a_python_method_would(call, message):
    with pytest.raises(TypeError, match=re.escape("ExpressionEngine.solve() " + message)):
        call(ENGINE)


def test_solve_reached_through_the_class_or_with_its_arguments_reordered():
    assert Expression.solve(ENGINE, "x + 1", {"x": 1}) == 2
    assert ENGINE.solve(args={"x": 1}, expression="x") == 1
    assert Expression.solve(self=ENGINE, expression="x * 3", args={"x": 2}) == 6


def test_engines_are_independent_and_reusable():
    a, b = Expression(), Expression()
    for _ in range(3):
        assert a.solve("x * 2", {"x": 4}) == b.solve("x * 2", {"x": 4}) == 8
        assert a.is_valid_expression("x +") is False
        assert a.get_tokens("x + y") == b.get_tokens("x + y")


# --- get_tokens ------------------------------------------------------------------------

GET_TOKENS = [
    ("x + y", None, {"x", "y"}),
    ('x + y + "hello" + z', ("string",), {"hello"}),
    ('x + y + "hello" + z', None, {"x", "y", "z"}),
    ("x + x * x - x", None, {"x"}),
    ("1 + 2", None, set()),
    ("'my var' + `other name` + plain", None, {"my var", "other name", "plain"}),
    ("'a\\b'", None, {"a\\b"}),
    ("''", None, {""}),
    ("x + 'x' + `x`", None, {"x"}),
    ("sum([1, 2, 3])", None, set()),
    ("sum([1, 2, 3])", ("function",), {"sum"}),
    ("f(g(a), b)", ("function",), {"f", "g"}),
    ("round(a, 'b')", None, {"a", "b"}),
    ("round(a, 'b')", ("cpp_var",), {"a"}),
    ("round(a, 'b')", ("str_var",), {"b"}),
    ("1 + 2.5 + 1 + x", ("number",), {"1", "2.5"}),
    ("f(a) if b or c else [d, 'e', g(h)]", None, {"a", "b", "c", "d", "e", "h"}),
    ('"x" + y', ("cpp_var", "str_var", "string"), {"x", "y"}),
    ("x + y", (), set()),
    ("x + y", ["cpp_var"], {"x", "y"}),
    ("x + 'y'", {"str_var"}, {"y"}),
    ("x + 'y'", frozenset({"str_var", "cpp_var"}), {"x", "y"}),
    ("True + x", ("null",), set()),
]


@pytest.mark.parametrize("formula,data_types,expected", GET_TOKENS)
def test_get_tokens(formula, data_types, expected):
    if data_types is None:
        result = ENGINE.get_tokens(formula)
    else:
        result = ENGINE.get_tokens(formula, data_types)
    assert type(result) is frozenset
    assert result == frozenset(expected)


@pytest.mark.parametrize(
    "formula,data_types,error,message",
    [
        ("True", ("true",), IndexError, "list index out of range"),
        ("[]", ("arguments",), IndexError, "list index out of range"),
        ("x + None", ("null",), IndexError, "list index out of range"),
        ("x + y", ("add",), AttributeError, None),
        ("[1]", ("array",), AttributeError, None),
        ("-x", ("atom_neg",), AttributeError, None),
        # the first node of such a kind in pre-order decides
        ("x + True", ("true", "add"), AttributeError, None),
        ("True if x else 1", ("true", "cpp_var"), IndexError, "list index out of range"),
    ],
)
def test_get_tokens_of_kinds_without_a_leading_token(formula, data_types, error, message):
    with pytest.raises(error) as info:
        ENGINE.get_tokens(formula, data_types=data_types)
    if message is not None:
        assert str(info.value) == message


# --- tokenize and is_valid_expression -----------------------------------------------


def test_tokenize_lists_nodes_in_preorder():
    listing = ENGINE.tokenize("x + y")
    assert type(listing) is list
    assert [str(n.data) for n in listing] == ["add", "cpp_var", "cpp_var"]
    assert [n.children[0] for n in listing[1:]] == ["x", "y"]
    assert listing[0] == expression.Tree("add", [expression.Tree("cpp_var", [expression.Token("NAME", "x")]),
                                                 expression.Tree("cpp_var", [expression.Token("NAME", "y")])])


@pytest.mark.parametrize(
    "formula,valid",
    [
        ("x + y", True),
        ("x + y +", False),
        ("unknown([1, 2, 3])", True),
        ("d", True),
        ("1 / 0", True),
        ("[[1]]", True),
        ("", False),
        ("   ", False),
        ("\t", False),
        ("x $ y", False),
        ("x\ny", False),
        ("(x", False),
        ("[-not 3]", False),
        ("not not x", True),
    ],
)
def test_is_valid_expression(formula, valid):
    assert ENGINE.is_valid_expression(formula) is valid


@pytest.mark.parametrize("not_text", [None, 12, b"x + y", ["x"]])
def test_is_valid_expression_of_what_is_no_text(not_text):
    assert ENGINE.is_valid_expression(not_text) is False


class Interrupt(BaseException):
    pass


def test_operations_reach_tokenize_through_the_engine():
    calls = []

    class Recording(Expression):
        def tokenize(self, expression):
            calls.append(expression)
            return super().tokenize(expression)

    engine = Recording()
    assert engine.solve("x + 1", {"x": 1}) == 2
    assert engine.get_tokens("x + y") == frozenset({"x", "y"})
    assert engine.is_valid_expression("x") is True
    assert calls == ["x + 1", "x + y", "x"]


def _replace_in_subclass(monkeypatch, engine, tokenize):
    return type("Replaced", (Expression,), {"tokenize": lambda self, expression: tokenize(expression)})()


def _replace_on_the_engine(monkeypatch, engine, tokenize):
    engine.tokenize = tokenize
    return engine


def _replace_what_the_class_calls(monkeypatch, engine, tokenize):
    from tolvara.sdk.engines.expression import base

    monkeypatch.setattr(base, "tokenize_expression", tokenize)
    return engine


@pytest.mark.parametrize("replace", [_replace_in_subclass, _replace_on_the_engine, _replace_what_the_class_calls])
def test_is_valid_expression_follows_every_replacement_of_tokenize(monkeypatch, replace):
    calls = []

    def refusing(expression):
        calls.append(expression)
        raise RuntimeError("refused")

    engine = replace(monkeypatch, Expression(), refusing)
    assert engine.is_valid_expression("x + 1") is False
    assert calls == ["x + 1"]


def test_validating_a_long_formula_keeps_no_python_objects():
    # 50 000 numbers: a Python tree kept with the cached formula holds tens of
    # megabytes; the C++ tree, which the cache keeps, is not traced
    formula = "len([" + "7," * 50_000 + "8])"
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        assert ENGINE.is_valid_expression(formula) is True
        kept = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert kept < 1 << 20, kept
    assert ENGINE.solve(formula, {}) == 50_001


def test_is_valid_expression_turns_only_ordinary_exceptions_into_false():
    class Failing(Expression):
        def __init__(self, error):
            super().__init__()
            self.error = error

        def tokenize(self, expression):
            raise self.error

    assert Failing(RuntimeError("boom")).is_valid_expression("x") is False
    assert Failing(KeyError("k")).is_valid_expression("x") is False
    with pytest.raises(Interrupt):
        Failing(Interrupt()).is_valid_expression("x")
    with pytest.raises(KeyboardInterrupt):
        Failing(KeyboardInterrupt()).is_valid_expression("x")


# --- solve: which values are looked at ---------------------------------------------------


class Unprintable:
    def __str__(self):
        raise AssertionError("an unused value was looked at")

    __repr__ = __str__


UNUSED_VALUES = [3, Decimal("1.5"), {1, 2}, {"a": 1}, [1, [2]], np.zeros((2, 2)), np.array(5), Unprintable(), None]


@pytest.mark.parametrize("unused", UNUSED_VALUES, ids=[type(v).__name__ for v in UNUSED_VALUES])
def test_entries_the_formula_does_not_name_are_never_checked(unused):
    args = {"x": 1, "y": 2, "z": unused}
    assert ENGINE.solve("x + y", args) == 3
    assert ENGINE.solve("x + y + 1", args) == 4
    assert ENGINE.solve("1 + 1", {"w": unused}) == 2


def test_keys_that_are_no_names_are_dropped():
    assert ENGINE.solve("x", {1: Decimal(1), ("x",): 2, "x": 5}) == 5


def test_args_may_be_any_mapping():
    assert ENGINE.solve("x + 1", OrderedDict(x=1)) == 2
    assert ENGINE.solve("x + 1", types.MappingProxyType({"x": 2})) == 3


def test_args_without_items_fail():
    with pytest.raises(AttributeError):
        ENGINE.solve("x", [("x", 1)])


@pytest.mark.parametrize(
    "formula,args,message",
    [
        ("x / 2", {"x": Decimal(5)}, "Invalid type for scalar argument x, 5, <class 'decimal.Decimal'>"),
        # every named variable is checked, reached or not
        ("X if True else Y", {"X": 1, "Y": Decimal("2.5")},
         "Invalid type for scalar argument Y, 2.5, <class 'decimal.Decimal'>"),
        # all values are checked before anything is evaluated
        ("unknown(a) + b", {"a": [1, 2], "b": {3}}, "Invalid type for scalar argument b, {3}, <class 'set'>"),
        # the first bad entry in the mapping's order is the one reported
        ("a + b", {"b": Decimal(1), "a": {1}}, "Invalid type for scalar argument b, 1, <class 'decimal.Decimal'>"),
        ("a + b", {"a": {1}, "b": Decimal(1)}, "Invalid type for scalar argument a, {1}, <class 'set'>"),
        ("'my var' + 1", {"my var": [1, [2]]}, "Invalid type for vectorial argument my var, [1, [2]], <class 'list'>"),
    ],
)
def test_named_values_are_checked_before_evaluation(formula, args, message):
    with pytest.raises(ValueError) as info:
        ENGINE.solve(formula, args)
    assert str(info.value) == message


def test_values_named_in_untaken_branches():
    assert ENGINE.solve("X if True else Y", {"X": 1}) == 1
    with pytest.raises(KeyError) as info:
        ENGINE.solve("X if True else Y", {"Y": 1})
    assert info.value.args == ("Variable not found: 'X'",)


def test_nan_variable_comes_back_as_none():
    assert ENGINE.solve("'my_var'", {"my_var": float("nan")}) is None


def test_two_dimensional_result_is_refused():
    with pytest.raises(ValueError) as info:
        ENGINE.solve("[[1]]", {})
    assert str(info.value).startswith("Invalid type for vectorial argument")


def test_lists_go_in_as_arrays_and_come_out_as_lists():
    assert typed(ENGINE.solve("x + 1", {"x": [1, 2]})) == typed([2, 3])
    result = ENGINE.solve("[-1.1, 0] + a", {"a": [1.1, -2.2]})
    assert typed(result) == typed([0.0, -2.2])
    assert typed(ENGINE.solve("x", {"x": (4, 5, 6)})) == typed([4, 5, 6])


def test_caller_values_are_never_changed():
    arr = np.array([1.5, 2.5, 3.5])
    lst = [1, 2, 3]
    tup = (1, 2)
    args = {"arr": arr, "lst": lst, "tup": tup, "n": 2, "unused": [9, 9]}
    before = copy.deepcopy(args)
    assert ENGINE.solve("arr * n", args) == [3.0, 5.0, 7.0]
    assert ENGINE.solve("arr - arr", args) == [0.0, 0.0, 0.0]
    assert ENGINE.solve("tup + tup", args) == [2, 4]
    back = ENGINE.solve("arr", args)
    listed = ENGINE.solve("lst", args)
    assert list(args) == list(before)
    assert args["arr"] is arr and args["lst"] is lst and args["tup"] is tup
    assert np.array_equal(arr, before["arr"]) and arr.dtype == before["arr"].dtype
    assert lst == before["lst"] and tup == before["tup"] and args["unused"] == before["unused"]
    assert type(back) is list and back == [1.5, 2.5, 3.5]
    assert type(listed) is list and listed is not lst
    listed.append(4)
    back[0] = 0.0
    assert lst == [1, 2, 3] and arr[0] == 1.5


def test_failed_solve_leaves_no_trace():
    args = {"x": [1, 2], "y": Decimal(1)}
    with pytest.raises(ValueError):
        ENGINE.solve("x + y", args)
    assert args == {"x": [1, 2], "y": Decimal(1)}
    assert ENGINE.solve("x + 1", args) == [2, 3]


def test_one_engine_serves_a_wide_mapping():
    rng = random.Random(7)
    rows = 43
    columns = {
        "t1": [f"name {i}" for i in range(rows)],
        "t2": [rng.choice(["BR", "US", "é中"]) for _ in range(rows)],
        "i1": list(range(rows)),
        "i2": [rng.randint(-1000, 1000) for _ in range(rows)],
        "f1": [rng.uniform(-5, 5) for _ in range(rows)],
        "f2": [float(i) / 7 for i in range(rows)],
        "mix": [i if i % 2 else i + 0.5 for i in range(rows)],
        "some none": [None if i % 5 == 0 else i for i in range(rows)],
        "text none": [None if i % 3 == 0 else f"v{i}" for i in range(rows)],
        "all none": [None] * rows,
        "bool": [i % 2 == 0 for i in range(rows)],
        "bad": [Decimal(i) for i in range(rows)],
    }
    arrays = {k: np.array(v) for k, v in columns.items() if k != "bad"}

    def ext(a):
        return [None if isinstance(v, float) and not np.isfinite(v) else v for v in a.tolist()]

    cases = [
        ("t1", ext(arrays["t1"])),
        ("t2", ext(arrays["t2"])),
        ("i1 + i2", ext(arrays["i1"] + arrays["i2"])),
        ("f1 - f2", ext(arrays["f1"] - arrays["f2"])),
        ("i1 * 2", ext(arrays["i1"] * 2)),
        ("mix", ext(arrays["mix"])),
        ("'some none'", columns["some none"]),
        ("`text none`", columns["text none"]),
        ("`all none`", [None] * rows),
        ("bool", columns["bool"]),
        ("f1 * i2", ext(arrays["f1"] * arrays["i2"])),
        ("f2 if 1 < 2 else i2", ext(arrays["f2"])),
    ]
    engine = Expression()
    for formula, expected in cases:
        assert typed(engine.solve(formula, columns)) == typed(expected), formula
    with pytest.raises(ValueError, match="^Invalid type for vectorial argument bad, "):
        engine.solve("bad", columns)


# --- the setting of variable node kinds --------------------------------------------


def test_solve_follows_the_setting_and_get_tokens_keeps_its_default(data_types_setting):
    data_types_setting.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = {"cpp_var"}
    with pytest.raises(KeyError) as info:
        ENGINE.solve("a + 'b'", {"a": 1, "b": 2})
    assert info.value.args == ("Variable not found: 'b'",)
    assert ENGINE.solve("a + 1", {"a": 1}) == 2
    assert ENGINE.get_tokens("round(a, 'b')") == frozenset({"a", "b"})
    assert ENGINE.get_tokens("round(a, 'b')", ("cpp_var",)) == frozenset({"a"})


def test_setting_naming_text_literals(data_types_setting):
    args = {"x": "a", "hello": Decimal(1)}
    assert ENGINE.solve('x + "hello"', args) == "ahello"
    data_types_setting.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = {"cpp_var", "str_var", "string"}
    with pytest.raises(ValueError) as info:
        ENGINE.solve('x + "hello"', args)
    assert str(info.value) == "Invalid type for scalar argument hello, 1, <class 'decimal.Decimal'>"


def test_setting_naming_childless_kinds(data_types_setting):
    data_types_setting.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = {"cpp_var", "str_var", "true"}
    with pytest.raises(IndexError) as info:
        ENGINE.solve("x if True else 1", {"x": 1})
    assert str(info.value) == "list index out of range"
    assert ENGINE.solve("x if 1 < 2 else 1", {"x": 1}) == 1


def test_setting_restored():
    assert ENGINE.solve("a + 'b'", {"a": 1, "b": 2}) == 3


# --- threads ----------------------------------------------------------------------------------


def thread_cases():
    cases = [
        ("x + y", {"x": 1, "y": 2}),
        ("x * 2 - 1", {"x": [1.5, 2.5, 3.5]}),
        ("[a, b, 5 if c > 0 else -1]", {"a": 1, "b": 2, "c": -1}),
        ('"a" + t', {"t": "bc"}),
        ("'q r' / 4", {"q r": np.arange(10)}),
        ("[1, 2.5, None, \"s\"]", {}),
        ("d + 1", {}),
        ("unknown(1)", {}),
        ("x +", {}),
        ("x", {"x": Decimal(1)}),
        ("[[1]]", {}),
        ("[x, 1]", {"x": [1, 2]}),
    ]
    # more distinct texts than the parse cache holds, so entries are dropped while threads run
    cases += [(f"v + {i}", {"v": i}) for i in range(60)]
    return cases


def outcome(engine, formula, args):
    try:
        return ("ok", typed(engine.solve(formula, args)), engine.get_tokens(formula),
                [str(n.data) for n in engine.tokenize(formula)], engine.is_valid_expression(formula))
    except Exception as error:  # the failure itself is part of the result
        return ("error", type(error).__name__, str(error), engine.is_valid_expression(formula))


def test_one_engine_from_eight_threads_matches_serial_use():
    engine = Expression()
    cases = thread_cases()
    serial = [outcome(engine, f, a) for f, a in cases]
    start = threading.Barrier(8)

    def work(seed):
        rng = random.Random(seed)
        order = list(range(len(cases))) * 5
        rng.shuffle(order)
        start.wait()
        return [(k, outcome(engine, *cases[k])) for k in order]

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(work, range(8)))
    for per_thread in results:
        for k, got in per_thread:
            assert got == serial[k], cases[k][0]


def test_time_of_day_results_leave_as_text():
    # A time of day is a valid result and leaves in its compact form.
    import datetime as _dt

    engine = Expression()
    assert engine._sanitize_output(_dt.time(12, 30)) == "12:30:00"
    assert engine._sanitize_output(_dt.time(23, 59, 58, 999999)) == "23:59:58"


def test_base_binds_the_platform_settings_in_its_load_order():
    from tolvara.sdk.engines.expression import base

    assert base.settings is settings
    names = list(vars(base))
    assert names.index("settings") < names.index("Logger") < names.index("evaluate_expression")
