"""numpy's floating-point error state (`numpy.seterr`) reaches the operators and
the element-wise math built-ins as it reaches numpy's own functions: with the
conditions set to raise, what numpy raises FloatingPointError for raises the
same error; the division operators silence division by zero alone."""

import itertools
import warnings
import math

import numpy as np
import pytest
from expression import Expression

ENGINE = Expression()
VALUES = [0.0, -0.0, 1.0, -1.0, 2.5, 3, 0, -7, 1e308, -1e308, 1e-308, 5e-324, 1e-200, math.inf, -math.inf, math.nan]


def outcome(call):
    try:
        call()
    except FloatingPointError as e:
        return str(e)
    return None


def silenced_division(func):
    def divide(a, b):
        with np.errstate(divide="ignore"):
            return func(a, b)
    return divide


OPERATORS = [
    ("/", silenced_division(np.true_divide)),
    ("//", silenced_division(np.floor_divide)),
    ("%", silenced_division(np.mod)),
    ("*", np.multiply),
    ("+", np.add),
    ("-", np.subtract),
]


@pytest.fixture
def raising():
    with np.errstate(all="raise"):
        yield


@pytest.mark.parametrize("sign, func", OPERATORS, ids=[o[0] for o in OPERATORS])
def test_operators_on_arrays_raise_as_numpy(raising, sign, func):
    for a, b in itertools.product(VALUES, repeat=2):
        expected = outcome(lambda: func(np.array([a]), np.array([b])))
        got = outcome(lambda: ENGINE.solve(f"a {sign} b", {"a": [a], "b": [b]}))
        assert got == expected, (a, sign, b)


@pytest.mark.parametrize("sign, func", OPERATORS[:3], ids=[o[0] for o in OPERATORS[:3]])
def test_division_of_host_numbers_is_numpys(raising, sign, func):
    finite = [v for v in VALUES if isinstance(v, int) or math.isfinite(v)]
    for a, b in itertools.product(finite, repeat=2):
        expected = outcome(lambda: func(a, b))
        got = outcome(lambda: ENGINE.solve(f"a {sign} b", {"a": a, "b": b}))
        assert got == expected, (a, sign, b)


@pytest.mark.parametrize("formula, numpy_func", [
    ("exp(x)", np.exp), ("log(x)", np.log), ("log2(x)", np.log2), ("log10(x)", np.log10),
    ("sqrt(x)", np.sqrt), ("square(x)", np.square), ("cbrt(x)", np.cbrt),
    ("power(x, 3)", lambda v: np.power(v, 3.0)), ("power(x, -2)", lambda v: np.power(v, -2.0)),
])
def test_math_builtins_raise_as_numpy(raising, formula, numpy_func):
    pool = VALUES + [1000.0, -1000.0, 710.0, -746.0, 1e200, -1e-200]
    for v in pool:
        expected = outcome(lambda: numpy_func(np.array([float(v)])))
        got = outcome(lambda: ENGINE.solve(formula, {"x": [float(v)]}))
        assert got == expected, (formula, v)


@pytest.mark.parametrize("formula, values, message", [
    ("0 / 0", {}, "invalid value encountered in divide"),
    ("a * b", {"a": [1e308], "b": [10.0]}, "overflow encountered in multiply"),
    ("sqrt(-1)", {}, "invalid value encountered in sqrt"),
    ("log(0)", {}, "divide by zero encountered in log"),
])
def test_documented_conditions_raise(raising, formula, values, message):
    with pytest.raises(FloatingPointError, match=message):
        ENGINE.solve(formula, values)


@pytest.mark.parametrize("formula, values, expected", [
    ("0 / 0", {}, 0.0),
    ("5 / 0", {}, 0.0),
    ("a * b", {"a": [1e308], "b": [10.0]}, [None]),
    ("sqrt(-1)", {}, None),
    ("log(0)", {}, None),
    ("a * b", {"a": 1e308, "b": 10.0}, None),
])
def test_numpys_defaults_take_their_ieee_course(formula, values, expected):
    with np.errstate(all="warn"), warnings.catch_warnings(record=True):  # the warnings: further below
        assert ENGINE.solve(formula, values) == expected
    with np.errstate(all="ignore"):
        assert ENGINE.solve(formula, values) == expected


def test_only_the_conditions_set_to_raise_raise():
    with np.errstate(all="ignore", over="raise"):
        assert ENGINE.solve("0 / 0", {}) == 0.0
        assert ENGINE.solve("log(0)", {}) is None
        with pytest.raises(FloatingPointError, match="overflow encountered in multiply"):
            ENGINE.solve("a * b", {"a": [1e308], "b": [10.0]})
    with np.errstate(divide="raise"):
        assert ENGINE.solve("1 / 0", {}) == 0.0  # the operators silence it
        with pytest.raises(FloatingPointError, match="divide by zero encountered in log"):
            ENGINE.solve("log(0)", {})


def test_host_numbers_keep_pythons_rules(raising):
    assert ENGINE.solve("a * b", {"a": 1e308, "b": 10.0}) is None
    assert ENGINE.solve("a + b", {"a": math.inf, "b": -math.inf}) is None


def warned(call):
    """The messages of the RuntimeWarnings `call` issues, in order."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return [str(w.message) for w in caught if w.category is RuntimeWarning]


@pytest.mark.parametrize("formula, values, numpy_call", [
    ("0 / 0", {}, lambda: silenced_division(np.true_divide)(0, 0)),
    ("a / b", {"a": [0.0, 1.0], "b": [0.0, 0.0]},
     lambda: silenced_division(np.true_divide)(np.array([0.0, 1.0]), np.array([0.0, 0.0]))),
    ("a % b", {"a": [1.5], "b": [0.0]}, lambda: silenced_division(np.mod)(np.array([1.5]), np.array([0.0]))),
    ("a * b", {"a": [1e308], "b": [10.0]}, lambda: np.multiply(np.array([1e308]), np.array([10.0]))),
    ("sqrt(-1)", {}, lambda: np.sqrt(np.array([-1.0]))),
    ("log(0)", {}, lambda: np.log(np.array([0.0]))),
    ("exp(x)", {"x": [1000.0]}, lambda: np.exp(np.array([1000.0]))),
    ("rint(x)", {"x": [math.nan, 2.5]}, lambda: np.rint(np.array([math.nan, 2.5]))),
    ("rint(x)", {"x": [2.5] * 15 + [math.nan]}, lambda: np.rint(np.array([2.5] * 15 + [math.nan]))),  # the wide loop
    ("round(x, 1)", {"x": [math.nan]}, lambda: np.round(np.array([math.nan]), 1)),
    ("a * b", {"a": 1e308, "b": 10.0}, lambda: 1e308 * 10.0),  # host floats: Python's rules, no warning
    ("1 + 2", {}, lambda: np.add(1, 2)),
])
def test_conditions_set_to_warn_warn_as_numpy(formula, values, numpy_call):
    with np.errstate(all="warn"):
        expected = warned(numpy_call)
        assert warned(lambda: ENGINE.solve(formula, values)) == expected
    with np.errstate(all="ignore"):
        assert warned(lambda: ENGINE.solve(formula, values)) == []


def test_a_warning_made_an_error_ends_the_call():
    with np.errstate(all="warn"), warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match="invalid value encountered in sqrt"):
            ENGINE.solve("sqrt(-1)", {})


def test_a_raising_condition_stops_after_the_warnings_before_it():
    # numpy handles divide, overflow, underflow, invalid in turn: a warning for
    # an earlier condition comes out, the first raising one ends the call.
    with np.errstate(divide="warn", invalid="raise"):
        with pytest.raises(FloatingPointError, match="invalid value encountered in log"):
            assert warned(lambda: ENGINE.solve("log(x)", {"x": [0.0, -1.0]})) == ["divide by zero encountered in log"]


# --- the modes print, log and call ---------------------------------------------------

from tolvara.sdk.engines.expression.interpreter import evaluate_expression

MODE_CASES = [
    ("a * b", np.multiply, np.array([1e308, 0.0, np.inf]), np.array([10.0, np.inf, 0.0])),
    ("a + b", np.add, np.array([1e308, np.inf]), np.array([1e308, -np.inf])),
    ("a - b", np.subtract, np.array([1.0, np.inf]), np.array([1.0, np.inf])),
]


class Recorder:
    def __init__(self):
        self.seen = []

    def write(self, message):
        self.seen.append(("write", message))

    def __call__(self, kind, flag):
        self.seen.append(("call", kind, flag))


def both_under(mode, formula, func, a, b):
    recorders = []
    for run in (lambda: func(a, b), lambda: evaluate_expression(formula, {"a": a, "b": b})):
        recorder = Recorder()
        old = np.seterrcall(recorder)
        try:
            with np.errstate(all=mode):
                run()
        finally:
            np.seterrcall(old)
        recorders.append(recorder.seen)
    return recorders


@pytest.mark.parametrize("mode", ["log", "call"])
@pytest.mark.parametrize("formula, func, a, b", MODE_CASES)
def test_log_and_call_modes_reach_the_errcall_object_as_numpys(mode, formula, func, a, b):
    ours_expected, ours = both_under(mode, formula, func, a, b)
    assert ours == ours_expected and ours_expected


@pytest.mark.parametrize("formula, func, a, b", MODE_CASES)
def test_print_mode_writes_numpys_message(capfd, formula, func, a, b):
    with np.errstate(all="print"):
        func(a, b)
        expected = capfd.readouterr()
        evaluate_expression(formula, {"a": a, "b": b})
        got = capfd.readouterr()
    assert got == expected and expected.err.startswith("Warning: ")


@pytest.mark.parametrize("mode, message", [
    ("call", "python callback specified for overflow (in  multiply) but no function found."),
    ("log", "log specified for overflow (in multiply) but no object with write method found."),
])
def test_log_and_call_without_an_object_raise_numpys_error(mode, message):
    old = np.seterrcall(None)
    try:
        with np.errstate(all=mode):
            with pytest.raises(NameError) as expected:
                np.multiply(np.array([1e308]), np.array([10.0]))
            with pytest.raises(NameError) as got:
                evaluate_expression("a * b", {"a": np.array([1e308]), "b": np.array([10.0])})
    finally:
        np.seterrcall(old)
    assert str(got.value) == str(expected.value) == message
