"""Functions written in Python among the ones formulas call: bound as `func_`
in a function module (or in a new module of the package) before the registry is
built, put in the registry itself, or in an evaluator's own `functions`. They
receive the internal values (numpy arrays and scalars) and their results go back
through the engine as a built-in's do; the engine's own functions stay native."""
import datetime
import decimal
import json
import os
import shutil
import subprocess
import sys
import textwrap
import threading
import types

import numpy as np
import pytest

import tolvara
from expression import Expression
from tolvara.sdk.engines.expression import interpreter
from tolvara.sdk.engines.expression.functions import base
from tolvara.sdk.engines.expression.functions import math as math_module

ENGINE = Expression()
PYTHONPATH = os.pathsep.join(p for p in sys.path if p)


def run(code, path=PYTHONPATH):
    """The JSON a fresh interpreter prints for `code`: its registry is built anew."""
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": path})
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


# (module, definition, formula, variables as source text, answer): each function
# is bound in its module before anything asks for the registry.
BOUND_BEFORE_THE_BUILD = [
    ("math", "def func_twice(x): return x * 2", "twice(a) + 1", "{'a': [1, 2, 3]}", [3, 5, 7]),
    ("math", "def func_twice(x): return x * 2", "twice(a)", "{'a': np.array([1.5, -2.0])}", [3.0, -4.0]),
    ("math", "def func_twice(x): return x * 2", "sum(twice(a))", "{'a': 4}", 8),
    ("string", "def func_shout(s, mark='!'): return np.char.add(np.char.upper(s), mark)", 'shout(a, "?")',
     "{'a': ['ab', 'c']}", ["AB?", "C?"]),
    ("string", "def func_shout(s, mark='!'): return s.upper() + mark", "shout(a)", "{'a': 'ab'}", "AB!"),
    # What arrives: arrays for the caller's lists, the scalars as they are.
    ("list", "def func_kinds(*args): return np.array([type(a).__name__ for a in args])",
     'kinds(a, b, 1, "t", None, [1, 2])', "{'a': [1, 2], 'b': 2.5}",
     ["ndarray", "float", "int", "str", "NoneType", "ndarray"]),
    ("list", "def func_kinds(*args): return np.array([str(a.dtype) for a in args])", "kinds(a, b, c)",
     "{'a': [1, 2], 'b': [1.5], 'c': ['x', None]}", ["int64", "float64", "object"]),
    # A numpy scalar, NaN and a date leave as a built-in's would.
    ("logic", "def func_middle(a): return a[len(a) // 2]", "middle(a)", "{'a': np.array([1.0, 2.0, 3.0])}", 2.0),
    ("logic", "def func_middle(a): return a[len(a) // 2]", "middle(a)", "{'a': [1.0, float('nan'), 3.0]}", None),
    ("date", "def func_first_of(d): return d.replace(day=1)", "first_of(cast_date(a))", "{'a': '20240517'}",
     "20240501"),
]


@pytest.mark.parametrize("module, definition, formula, variables, answer", BOUND_BEFORE_THE_BUILD)
def test_a_function_bound_in_a_module_before_the_build_is_called_by_formulas(module, definition, formula,
                                                                            variables, answer):
    name = definition.split("(")[0][len("def func_"):]
    out = run(f"""
        import json
        import numpy as np
        from tolvara.sdk.engines.expression.functions import {module} as module
        {definition}
        module.func_{name} = func_{name}
        from expression import Expression
        from tolvara.sdk.engines.expression.functions.base import get_functions
        print(json.dumps([Expression().solve({formula!r}, {variables}), get_functions()[{name!r}] is func_{name}]))
    """)
    assert out == [answer, True]


def test_a_module_added_to_the_package_directory_joins_the_registry(tmp_path):
    copy = tmp_path / "tolvara"
    shutil.copytree(os.path.dirname(tolvara.__file__), copy)
    functions = copy / "sdk" / "engines" / "expression" / "functions"
    (functions / "extra.py").write_text(textwrap.dedent("""
        from math import floor as func_whole  # no plain function: not read
        from textwrap import dedent as func_dedent  # a plain function, read as the module's own

        def helper(x):
            return x

        def func_triple(x):
            return helper(x) * 3
    """))
    # Private by their names: neither is read.
    (functions / "_hidden.py").write_text("def func_hidden(x):\n    return x\n")
    (functions / "based.py").write_text("def func_based(x):\n    return x\n")
    out = run("""
        import json
        from expression import Expression
        from tolvara.sdk.engines.expression.functions import base
        names = base.get_names()
        print(json.dumps([Expression().solve("triple(a) + 1", {"a": [1, 2]}), names[53:55],
                          [n for n in ("hidden", "based", "helper", "whole") if n in names], len(names),
                          base.__file__]))
    """, path=os.pathsep.join([str(tmp_path), PYTHONPATH]))
    # "extra" sorts after the 53 date built-ins, its members by name.
    assert out[:4] == [[4, 7], ["dedent", "triple"], [], 196]
    assert out[4].startswith(str(tmp_path))


FIRST_FORMULA = """
    import inspect, json, sys
    from expression import Expression
    package = "tolvara.sdk.engines.expression.functions"
    {before}
    answers = [Expression().solve("abs(a) + len(b)", {{"a": -2, "b": [1, 2]}})]
    loaded = sorted(m for m in sys.modules if m.startswith(package + "."))
    from tolvara.sdk.engines.expression.functions import base, math
    own_abs = math.func_abs
    math.func_abs = lambda x: "replaced"
    math.func_late = lambda x: x
    registry = base.get_functions()
    answers.append(Expression().solve("abs(a)", {{"a": -2}}))
    described = [(name, f.__module__, f.__qualname__, str(inspect.signature(f))) for name, f in registry.items()]
    print(json.dumps([answers, loaded, registry["abs"] is own_abs, "late" in registry, described]))
"""


def test_the_first_formula_loads_no_module_and_the_registry_built_later_is_the_one_it_ran_on():
    # Bound after the first formula, neither the new function nor the
    # replacement joins the registry, as when the first formula built it.
    lazy = run(FIRST_FORMULA.format(before=""))
    loaded_first = run(FIRST_FORMULA.format(before="import tolvara.sdk.engines.expression.functions.list"))
    assert lazy[:4] == [[4, 2], ["tolvara.sdk.engines.expression.functions.base"], True, False]
    assert loaded_first[0] == lazy[0] and loaded_first[2:] == lazy[2:] and len(lazy[4]) == 194


# (module the function is bound in, member, clashing name): `func_` is removed
# wherever it stands, so `func_func_len` is `len` again.
CLASHES = [
    ("list", "func_abs", "abs"),
    ("string", "func_func_len", "len"),
    ("miscellaneous", "func_today", "today"),
]


@pytest.mark.parametrize("module, member, name", CLASHES)
def test_a_clash_fails_the_build_which_keeps_nothing(module, member, name):
    out = run(f"""
        import json
        from expression import Expression
        from tolvara.sdk.engines.expression.functions import {module} as module
        from tolvara.sdk.engines.expression.functions import base
        setattr(module, {member!r}, lambda x: x)
        failures = []
        for attempt in (base.get_functions, lambda: Expression().solve("abs(-2)", {{}})):
            try:
                attempt()
            except ValueError as error:
                failures.append(str(error))
        delattr(module, {member!r})
        print(json.dumps([failures, Expression().solve("abs(-2)", {{}}), len(base.get_functions())]))
    """)
    assert out == [[f"Duplicate function name: {name}."] * 2, 2, 194]


def test_a_function_bound_after_the_build_is_no_built_in(monkeypatch):
    base.get_functions()
    monkeypatch.setattr(math_module, "func_late", lambda x: x, raising=False)
    with pytest.raises(KeyError, match="Function not found: 'late'"):
        ENGINE.solve("late(1)", {})


# (change of the registry, formula, variables, answer)
CHANGES = [
    (lambda r: r.__setitem__("cube", lambda x: x ** 3), "cube(a)", {"a": [1, 2]}, [1, 8]),
    (lambda r: r.update(cube=lambda x: x ** 3), "cube(a) + 1", {"a": 2}, 9),
    (lambda r: r.setdefault("cube", lambda x: x ** 3), "cube(2)", {}, 8),
    # A built-in's name taken over, and a built-in under another name (run natively).
    (lambda r: r.__setitem__("abs", lambda x: "mine"), "abs(a)", {"a": -1}, "mine"),
    (lambda r: r.__setitem__("size", r["len"]), "size(a)", {"a": [1, 2, 3]}, 3),
    (lambda r: r.__ior__({"cube": lambda x: x ** 3}), "cube(3)", {}, 27),
]


@pytest.mark.parametrize("change, formula, variables, answer", CHANGES)
def test_formulas_follow_changes_of_the_registry(registry, change, formula, variables, answer):
    change(registry)
    assert ENGINE.solve(formula, variables) == answer


@pytest.mark.parametrize("remove", [
    lambda r: r.__delitem__("len"), lambda r: r.pop("len"), lambda r: r.clear(),
])
def test_a_name_removed_from_the_registry_is_not_found(registry, remove):
    remove(registry)
    with pytest.raises(KeyError, match="Function not found: 'len'"):
        ENGINE.solve("len(a)", {"a": [1]})


def test_restoring_the_registry_restores_the_built_ins(registry):
    original = registry["abs"]
    registry["abs"] = lambda x: "mine"
    assert ENGINE.solve("abs(-1)", {}) == interpreter.evaluate_expression("abs(-1)", {}) == "mine"
    registry["abs"] = original
    assert ENGINE.solve("abs(-1)", {}) == interpreter.evaluate_expression("abs(-1)", {}) == 1


# (result of the Python function, what solve answers), or the error it raises.
RESULTS = [
    (np.float64(2.5), 2.5),
    (np.int64(7), 7),
    (np.array(["a", "b"]), ["a", "b"]),
    (np.array([1.0, np.inf]), [1.0, None]),
    (np.nan, None),
    ("text", "text"),
    ([1, 2], ValueError("Invalid type for scalar argument None, [1, 2], <class 'list'>")),
    ((1,), ValueError("Invalid type for scalar argument None, (1,), <class 'tuple'>")),
    (np.array([[1, 2]]), ValueError("Invalid type for vectorial argument None, [[1 2]], <class 'numpy.ndarray'>")),
]


@pytest.mark.parametrize("result, answer", RESULTS)
def test_a_python_functions_result_leaves_as_a_built_ins_does(registry, result, answer):
    registry["given"] = lambda *args: result
    if isinstance(answer, Exception):
        with pytest.raises(type(answer), match=f"^{__import__('re').escape(str(answer))}$"):
            ENGINE.solve("given(1)", {})
    else:
        assert ENGINE.solve("given(1)", {}) == answer


def test_a_python_functions_error_reaches_the_caller_unchanged(registry):
    class Refused(Exception):
        pass

    def refuse(x):
        raise Refused(f"no {x}")

    registry["refuse"] = refuse
    with pytest.raises(Refused, match="^no 3$"):
        ENGINE.solve("refuse(a) + 1", {"a": 3})


def _nested_failure(x):
    try:
        ENGINE.solve('str_concat(x, "-", missing(x))', {"x": x})
    except KeyError:
        return "caught"


# (the function, a formula calling it among other arguments, variables, answer):
# the function solves formulas of its own while the call that called it holds
# the arguments it has read, the same formula again included, deeper than the
# calls keep spare argument lists for, or failing there.
REENTERING = [
    (lambda x: ENGINE.solve('str_concat(upper(x), "/", x)', {"x": x}), 'str_concat(upper(s), again(s), lower(s))',
     {"s": "aB"}, "ABAB/aBab"),
    (lambda n: 0 if n == 0 else ENGINE.solve("again(n - 1) + 1", {"n": n}), "again(n) + again(n)", {"n": 40}, 80),
    (_nested_failure, 'str_concat(s, again(s), upper(s))', {"s": "q"}, "qcaughtQ"),
]


@pytest.mark.parametrize("function, formula, variables, answer", REENTERING)
def test_python_functions_may_solve_formulas_themselves(registry, function, formula, variables, answer):
    registry["again"] = function
    assert ENGINE.solve(formula, variables) == answer
    assert ENGINE.solve(formula, variables) == answer
    assert ENGINE.solve('str_concat(upper(s), "!")', {"s": "z"}) == "Z!"


def test_python_functions_run_in_evaluations_that_let_the_gil_go(registry):
    # Inputs this large let other threads run while the formula is evaluated.
    registry["twice"] = lambda x: x * 2
    registry["refuse"] = lambda x: 1 / 0
    a = list(range(100_000))
    answers, errors = [], []

    def work():
        answers.append(ENGINE.solve("sum(twice(a))", {"a": a}))
        try:
            ENGINE.solve("refuse(a)", {"a": a})
        except ZeroDivisionError as error:
            errors.append(str(error))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert answers == [2 * sum(a)] * 4
    assert errors == ["division by zero"] * 4


class OwnFunctions(interpreter.Eval):
    def __init__(self, variables):
        super().__init__(variables)
        self.functions = {**self.functions, "neg": lambda x: -x}


class WalkedInPython(OwnFunctions):
    def add(self, tree):
        left, right = self._binary_op_visit(tree)
        return left + right


def with_functions(functions):
    def make(variables):
        evaluator = interpreter.Eval(variables)
        evaluator.functions = functions
        return evaluator

    return make


# (evaluator maker, formula, answer or error)
OWN_FUNCTIONS = [
    (OwnFunctions, "neg(a) + len(a)", [1, 0]),
    (WalkedInPython, "neg(a) + len(a)", [1, 0]),
    (with_functions({"len": lambda x: 42}), "len(a) + 1", 43),
    (with_functions({"len": lambda x: 42}), "abs(a)", KeyError("Function not found: 'abs'")),
    (with_functions(types.MappingProxyType({"first": lambda x: x[0]})), "first(a)", 1),
    (with_functions({}), "a + 1", [2, 3]),
    (with_functions(None), "a + 1", [2, 3]),
    (with_functions(None), "len(a)", TypeError("'NoneType' object is not subscriptable")),
]


@pytest.mark.parametrize("make, formula, answer", OWN_FUNCTIONS)
def test_an_evaluator_calls_its_own_functions(make, formula, answer):
    evaluator = make({"a": np.array([1, 2])})
    tree = interpreter.parse_expression(formula)
    if isinstance(answer, Exception):
        with pytest.raises(type(answer), match=str(answer)):
            evaluator.visit(tree)
    else:
        result = evaluator.visit(tree)
        assert (result.tolist() if isinstance(result, np.ndarray) else result) == answer


def overriding(name, method):
    return type(f"Own{name}", (interpreter.Eval,), {name: method})


# (helper an evaluator class overrides, its replacement, formula, variables,
# answer): the helper is called wherever the node methods use it.
HELPERS = [
    ("_cpp_var", lambda self, name: f"<{name}>", "a + 'b c' + `d`", {}, "<a><b c><d>"),
    ("_number", lambda self, text: float(text) * 10, "1 + 2.5", {}, 35.0),
    ("_str", lambda self, text: text.upper(), '"ab" + x', {"x": "c"}, '"AB"c'),
    ("_binary_op_visit", lambda self, tree: (2, 3), "a * b", {"a": 7, "b": 9}, 6),
    ("_unary_op_visit", lambda self, tree: 4, "-a", {"a": 1}, -4),
    ("_fix_div_by_zero", lambda self, div, left, right: ("fixed", div(left, right)), "a / b", {"a": 1, "b": 4},
     ("fixed", 0.25)),
]


@pytest.mark.parametrize("name, method, formula, variables, answer", HELPERS, ids=[h[0] for h in HELPERS])
def test_an_evaluator_overriding_a_helper_has_it_called(name, method, formula, variables, answer):
    cls = overriding(name, method)
    tree = interpreter.parse_expression(formula)
    assert cls(variables).visit(tree) == answer
    # The class that overrides nothing is evaluated by the engine as before.
    assert interpreter.Eval({**variables, "a": 1, "b": 1, "d": 1, "b c": 1, "x": "c"}).visit(tree) is not None


# A caller's scalars of every kind, each reaching a function written in Python.
SCALARS = [None, True, 7, 10**10, 10**30, 1.5, float("nan"), "abc", np.bool_(True), np.int8(3), np.int32(-3),
           np.int64(10**10), np.uint8(3), np.float16(0.5), np.float32(1.5), np.float64(1.5), np.str_("xyz"),
           datetime.date(2024, 5, 17), datetime.datetime(2024, 5, 17, 8, 30), datetime.time(8, 30),
           decimal.Decimal("2.5"), np.complex128(1 + 2j)]


def through_eval(formula, variables):
    return interpreter.Eval(variables).visit(interpreter.parse_expression(formula))


@pytest.mark.parametrize("value", SCALARS, ids=[f"{type(v).__name__} {v!r}" for v in SCALARS])
@pytest.mark.parametrize("evaluate", [interpreter.evaluate_expression, through_eval], ids=["evaluate", "Eval"])
def test_a_scalar_variable_reaches_a_python_function_as_the_callers_very_object(registry, evaluate, value):
    got = []
    registry["probe"] = lambda *args: got.append(args) or 0
    # Bare, through a built-in that hands it back, and beside another variable.
    for formula in ("probe(a)", "probe(global(a))", "probe(b, a)"):
        evaluate(formula, {"a": value, "b": [1, 2]})
        assert got[-1][-1] is value, formula
    # What the engine computes from it is a value of its own (ints Python
    # keeps one object for aside).
    if type(value) in (int, float) and not -5 <= value <= 256:
        evaluate("probe(a + 0)", {"a": value})
        assert got[-1][0] is not value


# In `solve` a Python function receives what solve's conversion made, as a
# built-in does: numpy's scalars as numpy's int64, float64, bool_ and str_.
@pytest.mark.parametrize("value, kind", [
    (7, int), (10**30, int), (1.5, float), ("abc", str), (np.bool_(True), np.bool_), (np.int8(3), np.int64),
    (np.uint8(3), np.int64), (np.float32(1.5), np.float64), (np.float64(1.5), np.float64), (np.str_("xyz"), np.str_),
])
def test_solve_hands_a_python_function_the_scalar_as_it_converts_it(registry, value, kind):
    got = []
    registry["probe"] = lambda x: got.append(x) or 0
    ENGINE.solve("probe(a)", {"a": value})
    assert type(got[0]) is kind and got[0] == value


# (column, what a function written in Python receives of it)
NUL_COLUMNS = [
    (["a\x00", "b"], "O"),
    (["b", "\x00"], "O"),
    (["\u65e5\x00", "b", "\u00e9"], "O"),  # one text beyond Latin-1
    (["a\x00b", "c"], "U"),  # numpy keeps a NUL within a text
    (["a", "b"], "U"),
    (["a\x00", None], "O"),
]


@pytest.mark.parametrize("column, kind", NUL_COLUMNS)
def test_a_text_ending_in_nul_reaches_a_python_function_whole(registry, column, kind):
    seen = []
    registry["ident"] = lambda x: seen.append(x) or x
    assert ENGINE.solve("ident(a)", {"a": column}) == column
    assert seen[0].dtype.kind == kind and seen[0].tolist() == column
    registry["lengths"] = lambda x: np.array([-1 if s is None else len(s) for s in x])
    assert ENGINE.solve("lengths(a)", {"a": column}) == [-1 if s is None else len(s) for s in column]


def test_membership_with_a_python_within_in_answers_as_the_native_one(monkeypatch):
    from tolvara.sdk.engines.expression.functions import logic

    rng = np.random.default_rng(46)
    letters = ["a", "b", "\x00", "\u00e9", "\u65e5"]
    columns = [([("".join(rng.choice(letters, rng.integers(0, 4))))
                 for _ in range(rng.integers(1, 8))],
                [("".join(rng.choice(letters, rng.integers(0, 4))))
                 for _ in range(rng.integers(1, 8))]) for _ in range(200)]
    native = [ENGINE.solve("is_in(a, b)", {"a": a, "b": b}) for a, b in columns]
    def within_in(source, target):
        # The interpreter's membership, written in Python.
        return source in (set(target) if isinstance(target, np.ndarray) else target)

    monkeypatch.setattr(logic, "within_in", within_in)
    assert [ENGINE.solve("is_in(a, b)", {"a": a, "b": b}) for a, b in columns] == native
    assert native == [[x in b for x in a] for a, b in columns]
