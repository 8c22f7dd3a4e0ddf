"""Built-ins that reach another function through their module call whatever
the module binds there at the time of the call: replacing the binding changes
the next call, in formulas and in direct calls, and binding the engine's own
function again brings the native path back."""
import importlib
import re

import numpy as np
import pytest

from expression import Expression
from tolvara.sdk.engines.expression.functions import base

ENGINE = Expression()
PACKAGE = "tolvara.sdk.engines.expression.functions"
# Built before any binding is replaced: a replacement that is no plain function
# would otherwise leave its name out of the registry.
base.get_functions()


def module(name):
    if name == "interpreter":
        return importlib.import_module("tolvara.sdk.engines.expression.interpreter")
    return importlib.import_module(f"{PACKAGE}.{name}")


class Recorder:
    """A replacement that answers `answer` and notes the shape of every call:
    (number of positional arguments, keyword names)."""

    def __init__(self, answer):
        self.answer = answer
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((len(args), tuple(kwargs)))
        return self.answer(*args, **kwargs) if callable(self.answer) else self.answer


CAST = np.array([10.0, 20.0, 30.0])
A = {"a": [1.0, 2.0, 4.0]}
BY_KEYWORD = (1, ("default",))

# (module, member, replacement's answer, formula, variables, answer with the
# replacement, answer without it, shape of each call the replacement gets)
BINDINGS = [
    ("math", "func_cast_float", CAST, "mean(a)", A, 20.0, 7 / 3, [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "median(a)", A, 20.0, 2.0, [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "std(a)", {"a": [1.0, 1.0, 1.0]}, float(np.std(CAST)), 0.0, [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "var(a)", {"a": [1.0, 1.0, 1.0]}, float(np.var(CAST)), 0.0, [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "average(a, a)", A, 1400 / 60, 21 / 7, [BY_KEYWORD, BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "percentile(a, 50)", A, 20.0, 2.0, [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "quantile(a, 0.5)", A, 20.0, 2.0, [BY_KEYWORD]),
    # The choice is cast again through the binding.
    ("math", "func_cast_float", lambda value, default=None: value * 10, "absmax(a)", A, 400.0, 4.0,
     [BY_KEYWORD, BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "clip(a, 0, 15)", A, [10.0, 15.0, 15.0], [1.0, 2.0, 4.0], [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "diff(a)", A, [10.0, 10.0], [1.0, 2.0], [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "drop_nan(a)", A, [10.0, 20.0, 30.0], [1.0, 2.0, 4.0], [(2, ())]),
    ("math", "func_cast_float", CAST, "ma(a, 2)", A, [15.0, 25.0], [1.5, 3.0], [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "correlate(a, a)", A, [1400.0], [21.0], [BY_KEYWORD, BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "return(a, 1)", A, [0.0, 10.0, 10.0], [0.0, 1.0, 2.0], [BY_KEYWORD]),
    ("math", "func_cast_float", CAST, "scale(a, 0, 1)", A, [0.0, 0.5, 1.0], [0.0, 1 / 3, 1.0], [BY_KEYWORD]),
    ("math", "func_cast_float", np.array([5.0, 5.0]), "single_number(a)", {"a": [1, 2]}, 5.0, 0.0, [(1, ())]),
    # Built-ins of other names keep their own casts; cast_float itself is the registry's.
    ("math", "func_cast_float", CAST, "sum(a) + cast_float(a)", A, [8.0, 9.0, 11.0], [8.0, 9.0, 11.0], []),
    ("math", "func_shift_", lambda arr, window: np.roll(arr, window).astype(object), "return(a, 1)", A,
     [-3.0, 1.0, 2.0], [0.0, 1.0, 2.0], [(2, ())]),
    ("math", "func_shift_", np.array([None, None, None]), "return(a, 1)", A, [0.0, 0.0, 0.0], [0.0, 1.0, 2.0],
     [(2, ())]),
    ("list", "func_len", 99, "count(a)", A, 99, 3, [(1, ())]),
    ("list", "func_len", 99, "len(a)", A, 3, 3, []),
    ("list", "func_at", lambda arr, position: f"at {position}", "first(a)", A, "at 0", 1.0, [(2, ())]),
    ("list", "func_at", lambda arr, position: f"at {position}", "last(a)", A, "at -1", 4.0, [(2, ())]),
    ("list", "func_at", "replaced", "at(a, 1)", A, 2.0, 2.0, []),
    # What the sort answers is cut as the host cuts it: an array as an array, a text as a text.
    ("list", "func_sort", lambda arr, order, na_position: np.array([order, na_position, "third"]), "top(a, 2)", A,
     ["desc", "last"], [4.0, 2.0], [(1, ("order", "na_position"))]),
    ("list", "func_sort", lambda arr, order, na_position: np.array([order, na_position, "third"]), "bottom(a, 2)", A,
     ["asc", "last"], [1.0, 2.0], [(1, ("order", "na_position"))]),
    ("list", "func_sort", lambda arr, order, na_position: "sorted", "top(a, -1)", A, "sorte", [4.0, 2.0],
     [(1, ("order", "na_position"))]),
    ("list", "func_sort", "replaced", "sort(a)", A, [1.0, 2.0, 4.0], [1.0, 2.0, 4.0], []),
    ("string", "func_cast_string", np.array(["x", "x"]), "single_text(a)", {"a": ["p", "q"]}, "x", "-", [(1, ())]),
    ("string", "func_cast_string", ["x", "y"], "multiple_text(a)", {"a": ["p", "q"]}, "x, y", "p, q", [(1, ())]),
    ("string", "func_cast_string", np.array([], dtype=str), "multiple_text(a)", {"a": ["p"]}, "-", "p", [(1, ())]),
    ("string", "func_cast_string", "replaced", "cast_string(a)", {"a": [1]}, ["1"], ["1"], []),
    # is_in tests each element with the binding; an empty array calls nothing.
    ("logic", "within_in", lambda source, target: source == 2, "is_in(a, b)", {"a": [1.0, 2.0, 4.0], "b": [9]},
     [False, True, False], [False, False, False], [(2, ())] * 3),
    ("logic", "within_in", lambda source, target: "in", "is_in(2, b)", {"b": [9]}, "in", False, [(2, ())]),
    ("logic", "within_in", "replaced", "is_in(a, b)", {"a": [], "b": [9]}, [], [], []),
    ("logic", "within_in", lambda source, target: source == 4, "contains(b, a)", {"a": [1.0, 4.0], "b": [9]},
     [False, True], [False, False], [(2, ())] * 2),
    ("logic", "within_in", "replaced", "a in b", {"a": 1, "b": [9]}, False, False, []),
    ("logic", "func_is_in", "replaced", "contains(a, 2)", A, "replaced", True, [(2, ())]),
    # The interpreter's operations, asked at every node, with the operands' values.
    ("interpreter", "within_in", lambda left, right: "X", "1 in a", {"a": [1]}, "X", True, [(2, ())]),
    ("interpreter", "within_in", lambda left, right: left, "a in b", {"a": [1, 2], "b": [2]}, [1, 2],
     [False, True], [(2, ())]),
    ("interpreter", "within_in", lambda left, right: 3, "(1 in a) + (2 in a) + is_in(1, a)", {"a": [1]}, 7, 2,
     [(2, ())] * 2),
    ("interpreter", "within_not_in", lambda left, right: "X", "1 not in a", {"a": [1]}, "X", False, [(2, ())]),
    ("interpreter", "logical_or", lambda left, right: f"{left} or {right}", "a or b", {"a": 0, "b": 2}, "0 or 2", 2,
     [(2, ())]),
    ("interpreter", "logical_and", lambda left, right: "and", "a and b", {"a": 1, "b": 2}, "and", 2, [(2, ())]),
    ("interpreter", "atom_not", lambda value: "not", "not a", {"a": [1, 0]}, "not", [False, True], [(1, ())]),
    ("interpreter", "within_in", "replaced", "1 not in a", {"a": [1]}, False, False, []),
    # substring cuts each value with the string module's func_str_slice; str_slice is the registry's.
    ("string", "func_str_slice", lambda *args: "Z", 'substring("abc", 0, 1)', {}, "Z", "a", [(3, ())]),
    ("string", "func_str_slice", lambda value, start, end: value[::-1][start:end], "substring(a, 0, 2)",
     {"a": ["abc", "de"]}, ["cb", "ed"], ["ab", "de"], [(3, ())] * 2),
    ("string", "func_str_slice", "Z", "substring(a, 0, 2)", {"a": []}, [], [], []),
    ("string", "func_str_slice", "Z", "str_slice(a, 0, 2)", {"a": ["abc"]}, ["ab"], ["ab"], []),
    # has_substring is func_is_substring with the arguments exchanged; is_substring asks it per element.
    ("string", "func_is_substring", lambda source, target: f"{source} in {target}", 'has_substring("abc", "b")', {},
     "b in abc", True, [(2, ())]),
    ("string", "func_is_substring", lambda source, target: len(target), 'is_substring("b", a)', {"a": ["abc", "d"]},
     [3, 1], [True, False], [(2, ())] * 2),
    ("string", "func_is_substring", "replaced", 'is_substring("b", "abc")', {}, True, True, []),
    # is_substring, split and join cast through func_cast_string: the first two without a default and with "".
    ("string", "func_cast_string", lambda value, default=None: "q", 'is_substring("a", "b")', {}, True, False,
     [(1, ()), (1, ())]),
    ("string", "func_cast_string", lambda value, default=None: [value], 'is_substring(1, "b")', {}, False, False,
     [(1, ()), (1, ())]),
    ("string", "func_cast_string", lambda value, default=None: np.array(["xa", None], dtype=object) if value == "a"
     else value, 'is_substring("a", "xab")', {}, [True, False], True, [(1, ()), (1, ()), (1, ()), (1, ()), (1, ()),
                                                                       (1, ())]),
    ("string", "func_cast_string", lambda value, default=None: "u v", "split(a)", {"a": "p"}, ["u", "v"], ["p"],
     [BY_KEYWORD]),
    ("string", "func_cast_string", lambda value, default=None: f"<{default}>", 'split(a, "w")', {"a": None}, ["<>"],
     [""], [BY_KEYWORD]),
    ("string", "func_cast_string", lambda value, default=None: ["x", "y"] if isinstance(value, np.ndarray) else "+",
     'join(a, "-")', {"a": ["p", "q"]}, "x+y", "p-q", [BY_KEYWORD, BY_KEYWORD]),
    ("string", "func_cast_string", lambda value, default=None: "xyz" if isinstance(value, np.ndarray) else value,
     "join(a)", {"a": ["p", "q"]}, "x y z", "p q", [BY_KEYWORD, BY_KEYWORD]),
    ("date", "func_date_delta", lambda d, p, unit, calendar: f"{d}+{p}{unit}", "date_delta(a, 2)",
     {"a": ["20240105", "20240110"]}, ["20240105+2D", "20240110+2D"], ["20240107", "20240112"], [(4, ())] * 2),
    ("date", "func_date_delta", lambda d, p, unit, calendar: f"{d}+{p}{unit}", 'date_delta("20240105", a, "B")',
     {"a": [1, 2]}, ["20240105+1B", "20240105+2B"], ["20240108", "20240109"], [(4, ())] * 2),
    # One date and one period: no step per element, no call.
    ("date", "func_date_delta", "replaced", 'date_delta("20240105", 1)', {}, "20240106", "20240106", []),
    ("date", "func_dates_diff", lambda a, b, unit, calendar: 7, "dates_diff(a, b)",
     {"a": ["20240101", "20240102"], "b": "20240110"}, [7, 7], [9, 8], [(4, ())] * 2),
    # The numeric wrapper gets the operation as a callable, then coerce_inf, the default and the arguments.
    ("math", "float_vectorize", lambda op, coerce_inf, default, *args: op(*args) + 1, "exp(a)", {"a": 0.0}, 2.0, 1.0,
     [(4, ())]),
    ("math", "float_vectorize", lambda op, coerce_inf, default, *args: np.array([coerce_inf, default], dtype=object),
     "sum(a)", A, [False, None], 7.0, [(4, ())]),
    ("math", "float_vectorize", lambda op, coerce_inf, default, *args: op(*args) * 2, "round(a, 1)", {"a": 1.26},
     2.6, 1.3, [(4, ())]),
    # The cast inside mean goes through it too.
    ("math", "float_vectorize", lambda op, coerce_inf, default, *args: op(*args) * 2, "mean(a)", A, 14 / 3, 7 / 3,
     [(4, ())]),
    ("math", "cast_int", 2, "round(a, 0)", {"a": 1.2345}, 1.23, 1.0, [(1, ())]),
    ("math", "cast_int", None, "power(a, 2)", {"a": 3}, None, 9, [(1, ())]),
    ("math", "annualize", lambda value, horizon, year_base: value * 2, "annualize(a)", {"a": 1.5}, 3.0,
     1.5 * (252 / 5) ** 0.5, [(3, ())]),
    ("math", "scale", lambda value, lower, upper: value * 0, "scale(a)", A, [0.0, 0.0, 0.0], [0.0, 1 / 3, 1.0],
     [(3, ())]),
    ("math", "vol_to_var", lambda value, confidence: value, "vol_to_var(a)", {"a": 0.1}, 0.1, -0.16448536269514716,
     [(2, ())]),
    ("math", "vol_to_cvar", lambda value, confidence: float(confidence), "vol_to_cvar(a, 0.9)", {"a": 0.1}, 0.9,
     -0.17549833193248685, [(2, ())]),
    ("math", "var_to_vol", lambda value, confidence: value, "var_to_vol(a)", {"a": 0.1}, 0.1, -0.06079568319117694,
     [(2, ())]),
    ("math", "float_equals", lambda a, b: True, "average(a, b)", {"a": [1.0, 3.0], "b": [1.0, 3.0]}, 2.0, 2.5,
     [(2, ())]),
]


def plain(value):
    return value.tolist() if isinstance(value, np.ndarray) else value


def approx(expected):
    """Numbers compared as floats are; texts, truth values and lists of them exactly."""
    numbers = expected if isinstance(expected, list) else [expected]
    if all(isinstance(n, float) for n in numbers):
        return pytest.approx(expected)
    return expected


@pytest.mark.parametrize("module_name, member, answer, formula, variables, replaced, native, calls", BINDINGS)
def test_a_replaced_binding_changes_the_next_formula_and_restoring_it_restores_the_native_path(
        module_name, member, answer, formula, variables, replaced, native, calls, monkeypatch):
    m = module(module_name)
    own = getattr(m, member)
    recorder = Recorder(answer)
    monkeypatch.setattr(m, member, recorder)
    assert ENGINE.solve(formula, variables) == approx(replaced)
    assert recorder.calls == calls
    setattr(m, member, own)
    assert ENGINE.solve(formula, variables) == approx(native)
    assert recorder.calls == calls


# (module and built-in called directly, its arguments, module and member
# replaced, replacement's answer, answer with the replacement, answer without it)
DIRECT_CALLS = [
    ("math", "func_mean", (np.array([1.0, 2.0, 4.0]),), "math", "func_cast_float", CAST, 20.0, 7 / 3),
    ("miscellaneous", "func_single_number", (np.array([1, 2]),), "math", "func_cast_float", np.array([5.0, 5.0]),
     5.0, 0.0),
    ("math", "func_return", (np.array([1.0, 2.0, 4.0]), 1), "math", "func_shift_",
     lambda arr, window: np.roll(arr, window).astype(object), [-3.0, 1.0, 2.0], [0.0, 1.0, 2.0]),
    ("list", "func_count", (np.array([1, 2]),), "list", "func_len", 99, 99, 2),
    ("list", "func_first", (np.array([1, 2]),), "list", "func_at", "replaced", "replaced", 1),
    ("list", "func_bottom", (np.array([2, 1]), 1), "list", "func_sort", lambda arr, order, na_position: [order],
     ["asc"], [1]),
    ("miscellaneous", "func_single_text", (np.array([1, 2]),), "string", "func_cast_string", ["x", "x"], "x", "-"),
    ("logic", "func_is_in", (np.array([1, 2]), [2]), "logic", "within_in", lambda source, target: "in",
     ["in", "in"], [False, True]),
    ("logic", "func_contains", (np.array([1, 2]), 2), "logic", "func_is_in", "replaced", "replaced", True),
    ("date", "func_dates_diff", (np.array(["20240101"]), "20240110"), "date", "func_dates_diff", 7, [7], [9]),
    ("string", "func_substring", (np.array(["abc", "de"]), 0, 1), "string", "func_str_slice", "Z", ["Z", "Z"],
     ["a", "d"]),
    ("string", "func_has_substring", ("abc", "b"), "string", "func_is_substring", "is", "is", True),
    ("string", "func_is_substring", (np.array(["a", "b"]), "abc"), "string", "func_is_substring", "is", ["is", "is"],
     [True, True]),
    ("string", "func_join", (np.array(["p", "q"]), "-"), "string", "func_cast_string",
     lambda value, default=None: value if isinstance(value, str) else ["x"], "x", "p-q"),
    ("string", "func_split", ("p",), "string", "func_cast_string", "u v", ["u", "v"], ["p"]),
]


@pytest.mark.parametrize("called_module, called, args, module_name, member, answer, replaced, native", DIRECT_CALLS)
def test_a_replaced_binding_changes_the_next_direct_call(called_module, called, args, module_name, member, answer,
                                                        replaced, native, monkeypatch):
    function = getattr(module(called_module), called)
    m = module(module_name)
    own = getattr(m, member)
    monkeypatch.setattr(m, member, Recorder(answer))
    assert plain(function(*args)) == approx(replaced)
    setattr(m, member, own)
    assert plain(function(*args)) == approx(native)


@pytest.mark.parametrize("module_name, member, formula", [
    ("math", "func_cast_float", "mean(a)"),
    ("math", "func_shift_", "return(a, 1)"),
    ("list", "func_len", "count(a)"),
    ("logic", "func_is_in", "contains(a, 1)"),
    ("date", "func_dates_diff", 'dates_diff(a, "20240110")'),
    ("list", "func_at", "first(a)"),
    ("list", "func_sort", "top(a, 1)"),
    ("string", "func_cast_string", "single_text(a)"),
    ("logic", "within_in", "is_in(a, a)"),
    ("interpreter", "within_in", "a in a"),
    ("interpreter", "atom_not", "not a"),
    ("string", "func_str_slice", "substring(a, 0, 1)"),
    ("string", "func_is_substring", 'has_substring(a, "x")'),
    ("string", "func_cast_string", "join(a)"),
])
def test_a_deleted_binding_is_a_name_error_until_bound_again(module_name, member, formula, monkeypatch):
    m = module(module_name)
    own = getattr(m, member)
    monkeypatch.delattr(m, member)
    variables = {"a": ["20240101", "20240102"]} if "dates" in formula else {"a": [1.0, 2.0]}
    with pytest.raises(NameError, match=f"^name '{member}' is not defined$"):
        ENGINE.solve(formula, variables)
    setattr(m, member, own)
    ENGINE.solve(formula, variables)


def test_a_binding_to_another_built_in_runs_it_natively(monkeypatch):
    lists = module("list")
    monkeypatch.setattr(lists, "func_len", lists.func_sort)
    assert ENGINE.solve("count(a)", {"a": [3, 1, 2]}) == [1, 2, 3]


def test_a_replacement_runs_in_an_evaluation_that_let_the_gil_go(monkeypatch):
    maths = module("math")
    own = maths.func_cast_float
    monkeypatch.setattr(maths, "func_cast_float", lambda value, default=None: own(value, default) * 2)
    a = list(range(100_000))
    assert ENGINE.solve("mean(a)", {"a": a}) == pytest.approx(2 * np.mean(a))


def test_a_replacements_error_reaches_the_caller(monkeypatch):
    def refuse(value, default=None):
        raise LookupError("no cast today")

    monkeypatch.setattr(module("math"), "func_cast_float", refuse)
    with pytest.raises(LookupError, match="^no cast today$"):
        ENGINE.solve("median(a)", {"a": [1, 2]})


def test_the_logic_module_tests_one_value_with_the_interpreters_membership():
    from tolvara.sdk.engines.expression import interpreter

    assert module("logic").within_in is interpreter.within_in


@pytest.fixture
def interpreter_module():
    from tolvara.sdk.engines.expression import interpreter

    yield interpreter
    # Whatever a test bound, the package's own registry function serves the next test.
    interpreter.get_functions = base.get_functions


def test_a_replaced_registry_function_is_asked_at_every_formula(interpreter_module):
    asked = []

    def get_functions():
        asked.append(1)
        return {"abs": lambda value: f"mine {value}"}

    interpreter_module.get_functions = get_functions
    assert ENGINE.solve("abs(-1)", {}) == "mine -1"
    assert interpreter_module.evaluate_expression("abs(a)", {"a": 2}) == "mine 2"
    assert interpreter_module.Eval({}).functions["abs"](3) == "mine 3"
    assert len(asked) == 3
    with pytest.raises(KeyError, match="Function not found: 'sum'"):
        ENGINE.solve("sum(a)", {"a": [1]})
    interpreter_module.get_functions = base.get_functions
    assert ENGINE.solve("abs(-1)", {}) == 1
    assert len(asked) == 4


@pytest.mark.parametrize("answer, formula, variables, expected", [
    # The package's own mapping, handed back by another function, is the native registry.
    (lambda: base.get_functions(), "sum(a)", {"a": [1, 2]}, 3),
    # No registry: formulas without calls still evaluate.
    (lambda: None, "a + 1", {"a": 2}, 3),
])
def test_a_replaced_registry_function_answering_the_registry_or_none(interpreter_module, answer, formula, variables,
                                                                     expected):
    interpreter_module.get_functions = answer
    assert ENGINE.solve(formula, variables) == expected


def test_a_replaced_registry_function_answering_none_refuses_calls(interpreter_module):
    interpreter_module.get_functions = lambda: None
    with pytest.raises(TypeError, match="^'NoneType' object is not subscriptable$"):
        ENGINE.solve("abs(1)", {})


def test_a_deleted_registry_function_is_a_name_error(interpreter_module):
    del interpreter_module.get_functions
    with pytest.raises(NameError, match="^name 'get_functions' is not defined$"):
        ENGINE.solve("1 + 1", {})


def test_an_object_of_no_kind_a_python_function_answers_is_refused_as_a_result(interpreter_module):
    interpreter_module.get_functions = lambda: {"pair": lambda: {1, 2}}
    with pytest.raises(ValueError, match=r"^Invalid type for scalar argument None, \{1, 2\}, <class 'set'>$"):
        ENGINE.solve("pair()", {})
    assert interpreter_module.evaluate_expression("pair()", {}) == {1, 2}


@pytest.mark.parametrize("date_len, time_len, text, read", [
    (6, 17, "202371", "20230701"),             # read by the date's format, as strptime reads it
    (6, 17, "20230704", None),                 # the compact date's length no longer
    (8, 10, "20230704", "20230704"),
    (8, 19, "20230704 1:2:3", None),
    (8, 14, "20230704 1:2:3", "20230704 01:02:03"),
    (8, "17", "20230704 01:02:03", None),      # no length equals a text
    (8.0, 17, "20230704", "20230704"),         # a whole float equals the length, as == has it
])
def test_the_date_cast_compares_with_the_lengths_the_framework_binds_now(date_len, time_len, text, read, monkeypatch):
    monkeypatch.setattr(base, "DEFAULT_DATE_FORMAT_LEN", date_len)
    monkeypatch.setattr(base, "DEFAULT_DATE_TIME_FORMAT_LEN", time_len)
    got = base.cast_date(text)
    assert (None if got is None else str(got)) == read
    assert ENGINE.solve("cast_date(a)", {"a": text}) == read
    monkeypatch.undo()
    assert ENGINE.solve("get_year(a)", {"a": "20230704"}) == 2023


# Ways of binding a name straight into a module's namespace, not through its attributes.
def by_exec(m, name, value):
    vars(m)["_written"] = value
    exec(f"{name} = _written", vars(m))


WRITES = {
    "vars": lambda m, name, value: vars(m).__setitem__(name, value),
    "update": lambda m, name, value: vars(m).update({name: value}),
    "exec": by_exec,
}


@pytest.mark.parametrize("way", WRITES)
def test_a_binding_written_into_the_modules_namespace_is_followed(way):
    lists = module("list")
    own = lists.func_len
    try:
        WRITES[way](lists, "func_len", lambda arr: 99)
        assert ENGINE.solve("count(a)", {"a": [1, 2]}) == 99
        assert lists.func_count(np.array([1])) == 99
        WRITES[way](lists, "func_len", own)
        assert ENGINE.solve("count(a)", {"a": [1, 2]}) == 2
        del vars(lists)["func_len"]
        with pytest.raises(NameError, match="^name 'func_len' is not defined$"):
            ENGINE.solve("count(a)", {"a": [1, 2]})
    finally:
        vars(lists).pop("_written", None)
        lists.func_len = own
    assert ENGINE.solve("count(a)", {"a": [1, 2]}) == 2


@pytest.mark.parametrize("walks_in_python", [False, True])
def test_the_evaluators_membership_and_logic_nodes_call_the_interpreters_functions(walks_in_python, monkeypatch):
    interpreter = module("interpreter")

    class Walking(interpreter.Eval):
        def number(self, tree):
            return super().number(tree)

    evaluator = (Walking if walks_in_python else interpreter.Eval)({"a": [1, 2]})
    tree = interpreter.parse_expression("not (1 in a or 3 not in a and 1)")
    assert evaluator.visit(tree) is False
    for name in ("within_in", "within_not_in", "logical_or", "logical_and"):
        monkeypatch.setattr(interpreter, name, lambda left, right, name=name: f"{name}({left}, {right})")
    monkeypatch.setattr(interpreter, "atom_not", lambda value: f"not {value}")
    expected = "not logical_or(within_in(1, [1, 2]), logical_and(within_not_in(3, [1, 2]), 1))"
    assert evaluator.visit(tree) == expected
    assert interpreter.evaluate_expression("not (1 in a or 3 not in a and 1)", {"a": [1, 2]}) == expected
    monkeypatch.undo()
    assert evaluator.visit(tree) is False


def poke(module_name, member, value, way):
    """A function for formulas that binds `value` in the module's namespace by `way` and answers 0."""

    def poke_(*args):
        WRITES[way](module(module_name), member, value)
        return 0

    return poke_


@pytest.mark.parametrize("way", WRITES)
def test_a_binding_written_while_a_formula_runs_is_what_its_next_read_sees(way):
    # Python 3.11 tells of no write straight into a dict: each read compares its version.
    lists = module("list")
    own = lists.func_len
    registry = base.get_functions()
    registry["poke"] = poke("list", "func_len", lambda arr: 99, way)
    registry["unpoke"] = poke("list", "func_len", own, way)
    try:
        assert ENGINE.solve("[count(a), poke(), count(a), unpoke(), count(a)]", {"a": [1, 2]}) == [2, 0, 99, 0, 2]
        assert ENGINE.solve("poke() + count(a)", {"a": [1, 2]}) == 99
    finally:
        del registry["poke"], registry["unpoke"]
        vars(lists).pop("_written", None)
        lists.func_len = own
    assert ENGINE.solve("count(a)", {"a": [1, 2]}) == 2


@pytest.mark.parametrize("formula, cast, python", [
    # What the host says of the cast's answers, as the built-in's own steps would meet them.
    ("split(a)", lambda value, default=None: ["p"], lambda: ["p"].split()),
    ("split(a)", lambda value, default=None: None, lambda: None.split()),
    ('join(a, "-")', lambda value, default=None: 5 if isinstance(value, str) else ["p"], lambda: (5).join(["p"])),
    ('join(a, "-")', lambda value, default=None: value if isinstance(value, str) else ["p", None],
     lambda: "-".join(["p", None])),
    ('join(a, "-")', lambda value, default=None: value if isinstance(value, str) else np.array(["p", 2], dtype=object),
     lambda: "-".join(np.array(["p", 2], dtype=object))),
    ('join(a, "-")', lambda value, default=None: value if isinstance(value, str) else 7, lambda: "-".join(7)),
    ('is_substring(a, "b")', lambda value, default=None: 1, lambda: 1 in 1),
])
def test_a_replaced_casts_answers_meet_the_hosts_errors(formula, cast, python, monkeypatch):
    with pytest.raises(Exception) as expected:
        python()
    monkeypatch.setattr(module("string"), "func_cast_string", cast)
    with pytest.raises(expected.type, match=f"^{re.escape(str(expected.value))}$"):
        ENGINE.solve(formula, {"a": ["x"]})
