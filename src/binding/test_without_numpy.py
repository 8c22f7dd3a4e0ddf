"""What a caller without numpy gets: lists, scalars, texts and dates in and out,
the four operations, errors, settings and logging, threads.

The suite runs under pytest with the others, and on its own under an
interpreter that has no packages at all (`python test_without_numpy.py` prints
"N passed, N failed"): the interpreters the module is also built for have
neither numpy nor pytest. Nothing here may import numpy.
"""
import logging
import sys
import threading

import expression
from expression import Expression

# (formula, variables, answer): one table of what the language does with plain values.
CASES = [
    ("a * 2 + b", {"a": 3, "b": 1.5}, 7.5),
    ("price * qty", {"price": [10.0, 12.5], "qty": [3, 0]}, [30.0, 0.0]),
    ("(a - b) / (a + b) * 100 if a > b else 0", {"a": 3.5, "b": 2.0}, (3.5 - 2.0) / (3.5 + 2.0) * 100),
    ("'my price' * 2 + `qty`", {"my price": 1.5, "qty": 1}, 4.0),
    ('name + "-BR"', {"name": "PETR4"}, "PETR4-BR"),
    ('str_concat(name, "-BR")', {"name": ["PETR4", "VALE3"]}, ["PETR4-BR", "VALE3-BR"]),
    ('str_concat(name, "-", n)', {"name": ["A", "B"], "n": [1, 2]}, ["A-1", "B-2"]),
    ("power(a, 2)", {"a": [1, 2, 3]}, [1, 4, 9]),
    ("where_np(a > 1, a, 0)", {"a": [1, 2, 3]}, [0, 2, 3]),
    ("a / b", {"a": 1, "b": 0}, 0.0),
    ("a / b", {"a": [1, 4], "b": [0, 2]}, [0.0, 2.0]),
    ("a + 1", {"a": [1.0, float("nan"), float("inf")]}, [2.0, None, None]),
    ("a == None", {"a": [1, None]}, [False, True]),
    ("drop_none(a)", {"a": [1.5, None]}, [1.5]),
    ("a", {"a": None}, None),
    ('"ITUB4" in name', {"name": ["PETR4", "ITUB4"]}, True),
    ("[1, 2.5, None]", {}, [1.0, 2.5, None]),
    ("sum(a)", {"a": [1.5, 2.5]}, 4.0),
    ("round(a, 1)", {"a": [1.26, -2.04]}, [1.3, -2.0]),
    ('upper(s)', {"s": ["ab", "çé"]}, ["AB", "ÇÉ"]),
    ('next_bizday(d, "ANBIMA")', {"d": ["20241231", "20240101"]}, ["20250102", "20240102"]),
    ("get_year(d)", {"d": "20240229"}, 2024),
    ("get_hour(d)", {"d": "20240229 10:30:00"}, 10),
    ('date_delta(d, 1, "M")', {"d": "20240131"}, "20240229"),
    ('dates_diff(a, b, "B", "ANBIMA")', {"a": "20240101", "b": "20240110"}, 7),
    ("len(a)", {"a": ["x", "y", "z"]}, 3),
    ("sort(a)", {"a": (3, 1, 2)}, [1, 2, 3]),
]


def test_solve_answers_plain_values():
    engine = Expression()
    wrong = []
    for formula, variables, answer in CASES:
        got = engine.solve(formula, variables)
        if got != answer or type(got) is not type(answer):
            wrong.append((formula, got, answer))
    assert not wrong, wrong


def test_operations_on_formulas():
    engine = Expression()
    assert engine.get_tokens("round(a, 'b') + `c d`") == frozenset({"a", "b", "c d"})
    assert engine.is_valid_expression("x + y")
    assert not engine.is_valid_expression("x + y +")
    nodes = engine.tokenize("x + 1")
    assert nodes and isinstance(nodes[0], expression.Tree)
    assert nodes[0].data == "add"


def test_errors_are_python_exceptions():
    engine = Expression()
    refusals = [
        ("x +", {"x": 1}, expression.UnexpectedToken),
        ("x $ 1", {"x": 1}, expression.UnexpectedCharacters),
        ("x + 1", {"x": {"a": 1}}, ValueError),
        ("x + 1", {"x": [[1, 2]]}, ValueError),
        ("x + 1", {"x": [1, None]}, TypeError),
        ('x + "-BR"', {"x": ["A", "B"]}, TypeError),
        ("x if x > 0 else 0", {"x": [1, -1]}, ValueError),
        ("no_such_function(x)", {"x": 1}, Exception),
        ('round(x, 400)', {"x": 1.5}, ValueError),
    ]
    for formula, variables, error in refusals:
        try:
            engine.solve(formula, variables)
        except error:
            continue
        raise AssertionError(f"{formula!r} did not raise {error.__name__}")
    assert issubclass(expression.UnexpectedToken, expression.LarkError)


def test_package_and_version():
    from tolvara.sdk.engines.expression import Expression as PackageExpression

    assert PackageExpression is Expression
    parts = expression.__version__.split(".")
    assert len(parts) == 3 and all(p.isdigit() for p in parts)


def test_settings_and_logging():
    from tolvara.config import settings

    # The settings read as plain values, and the engine draws its identifiers at that length.
    assert settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES == {"cpp_var", "str_var"}
    assert type(settings.SIMPLE_UNIQUE_ID_LENGTH) is int
    assert len(Expression().solve("str_random()", {})) == settings.SIMPLE_UNIQUE_ID_LENGTH
    records = []

    class Keep(logging.Handler):
        def emit(self, record):
            records.append(record)

    handler = Keep()
    root = logging.getLogger()
    root.addHandler(handler)
    try:
        assert Expression().solve('to_upper("ab")', {}) == "AB"
    finally:
        root.removeHandler(handler)
    assert records and all(r.levelno == logging.WARNING for r in records)
    assert all(r.name.startswith("tolvara.sdk.engines.expression") for r in records)


def test_threads_share_one_engine():
    engine = Expression()
    column = list(range(100_000))
    results = [None] * 8

    def work(k):
        results[k] = engine.solve("a * 2 + k", {"a": column, "k": k})

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k, got in enumerate(results):
        assert got[:3] == [k, 2 + k, 4 + k] and len(got) == len(column)


def test_the_date_package():
    from tolvara.core.datetime import Date, DateTime, calendar

    day = Date.strptime("20240314")
    assert day.get_last_day_of_month(True, "ANBIMA") == Date(2024, 3, 28) and day.week_of_year == 11
    assert DateTime.fromtimestamp(1677776015).isoformat() == "2023-03-02T16:53:35+00:00"
    own = calendar.get_holidays
    calendar.get_holidays = lambda name, years: {**own(name, years), Date(2024, 3, 15): "Firm day"}
    try:
        assert Expression().solve('next_bizday(d, "ANBIMA")', {"d": ["20240314"]}) == ["20240318"]
        assert day.delta(1, "B", "ANBIMA") == Date(2024, 3, 18)
    finally:
        calendar.get_holidays = own
    assert Expression().solve('next_bizday(d, "ANBIMA")', {"d": "20240314"}) == "20240315"


def test_bindings_follow_every_write_of_a_modules_namespace():
    # Python 3.12 and later tell of writes through dict watchers, where a refill
    # of the whole dict and a key of another type are writes of their own kind;
    # earlier ones tell of none, and the engine compares the dict's version.
    from tolvara.sdk.engines.expression.functions import base
    from tolvara.sdk.engines.expression.functions import list as lists
    from tolvara.sdk.engines.expression.functions import math

    engine = Expression()
    assert engine.solve("round(a, 1)", {"a": 1.26}) == 1.3
    saved = dict(vars(math))
    vars(math).clear()
    vars(math).update(saved)
    assert engine.solve("round(a, 1)", {"a": 1.26}) == 1.3
    assert engine.solve("mean(a)", {"a": [1, 2]}) == 1.5

    class Key(str):
        """A name whose own text cannot be had: Python binds the value all the same."""

        def __str__(self):
            raise RuntimeError("no text")

    own = lists.func_len
    try:
        vars(lists)[Key("func_len")] = lambda arr: 99
        assert lists.func_len is not own
        assert engine.solve("count(a)", {"a": "ab"}) == 99
        vars(lists)[Key("func_len")] = own
        assert engine.solve("count(a)", {"a": "ab"}) == 2
    finally:
        lists.func_len = own

    # A write in the middle of a formula applies from the formula's next read.
    def poke():
        vars(lists)["func_len"] = lambda arr: 99
        return 0

    def unpoke():
        exec("global func_len; func_len = _own", vars(lists), {"_own": own})
        return 0

    registry = base.get_functions()
    registry["poke"], registry["unpoke"] = poke, unpoke
    try:
        assert engine.solve("[count(a), poke(), count(a), unpoke(), count(a)]", {"a": "ab"}) == [2, 0, 99, 0, 2]
    finally:
        del registry["poke"], registry["unpoke"]
        lists.func_len = own
    assert engine.solve("count(a)", {"a": "ab"}) == 2


# (module, name, formula, variables, the arguments of each call in the host's
# kinds): a function bound in place of an operator or of a membership test, or
# put in the registry.
REPLACED = [
    ("registry", "spread", "spread(a, b)", {"a": [1.5, 2.5], "b": 3}, [([1.5, 2.5], 3)]),
    ("interpreter", "within_in", "a in b", {"a": 2, "b": [1, 2, 3]}, [(2, [1, 2, 3])]),
    ("interpreter", "within_in", "a in [[1, 2], [3, 4]]", {"a": 1.5}, [(1.5, [[1, 2], [3, 4]])]),
    ("interpreter", "within_not_in", "a not in b", {"a": "x", "b": [1, None, "x"]}, [("x", [1, None, "x"])]),
    ("interpreter", "logical_or", "a or b", {"a": [True, False], "b": False}, [([True, False], False)]),
    ("interpreter", "logical_and", "a and b", {"a": [1.5, 0.0], "b": [2, 3]}, [([1.5, 0.0], [2, 3])]),
    ("interpreter", "atom_not", "not a", {"a": ["x", ""]}, [(["x", ""],)]),
    ("logic", "within_in", "is_in(a, b)", {"a": [1, 2], "b": [2, 3]}, [(1, [2, 3]), (2, [2, 3])]),
    ("logic", "func_is_in", "contains(b, a)", {"a": 2, "b": [2, 3]}, [(2, [2, 3])]),
    ("string", "func_is_substring", "has_substring(s, t)", {"s": ["PETR4", "VALE3"], "t": "PE"},
     [("PE", ["PETR4", "VALE3"])]),
    ("string", "func_is_substring", "is_substring(t, s)", {"s": ["PETR4", "VALE3"], "t": "PE"},
     [("PE", "PETR4"), ("PE", "VALE3")]),
]


def _plain(value):
    """A numpy array or scalar as the host's values (its tolist), a list item by item."""
    if type(value).__module__ == "numpy":
        return value.tolist()
    return [_plain(v) for v in value] if type(value) is list else value


def _seen_by_replacements():
    """What each replacement of REPLACED received: (received, its host kinds, expected)."""
    from tolvara.sdk.engines.expression import interpreter
    from tolvara.sdk.engines.expression.functions import base
    from tolvara.sdk.engines.expression.functions import logic
    from tolvara.sdk.engines.expression.functions import string

    modules = {"interpreter": vars(interpreter), "logic": vars(logic), "string": vars(string),
               "registry": base.get_functions()}
    seen = []
    for module, name, formula, variables, calls in REPLACED:
        received = []
        names = modules[module]
        own = names.get(name)
        names[name] = lambda *args: received.append(args) or True
        try:
            Expression().solve(formula, variables)
        finally:
            if own is None:
                del names[name]
            else:
                names[name] = own
        seen.append((formula, received, calls))
    return seen


def test_functions_written_in_python_need_no_numpy():
    # Where numpy cannot be imported, a function bound in place of an operator
    # (or put in the registry) receives lists and the host's scalars; where it
    # can, numpy's kinds.
    import importlib.util

    had = sys.modules.get("numpy", False)
    sys.modules["numpy"] = None  # imports of numpy now fail, as where it is not installed
    try:
        without = _seen_by_replacements()
    finally:
        if had is False:
            del sys.modules["numpy"]
        else:
            sys.modules["numpy"] = had
    for formula, received, calls in without:
        assert repr(received) == repr(calls), (formula, received)  # the kinds too: True is no 1, 2 no 2.0
    numpy = sys.modules.get("numpy", False)
    if numpy is False and importlib.util.find_spec("numpy") is not None:
        return  # numpy is at hand but not loaded: the suite imports none
    # numpy loaded, or none to be had (None, or a module of its name that is no numpy).
    for formula, received, calls in _seen_by_replacements():
        assert [tuple(_plain(a) for a in args) for args in received] == calls, (formula, received)
        numpy_kinds = any(type(a).__module__ == "numpy" for args in received for a in args)
        assert numpy_kinds == hasattr(numpy, "ndarray"), (formula, received)


def _run(tests):
    """The test functions, called in turn; the closing line counts them."""
    passed = failed = 0
    for name, test in tests:
        try:
            test()
        except Exception as exc:  # every failure is reported
            failed += 1
            print(f"FAILED {name}: {type(exc).__name__}: {str(exc).splitlines()[0] if str(exc) else ''}")
        else:
            passed += 1
    if "numpy" in sys.modules and sys.modules["numpy"] is not None and not _numpy_before:
        failed += 1
        print("FAILED: numpy was imported")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


_numpy_before = "numpy" in sys.modules

if __name__ == "__main__":
    sys.exit(_run([(n, f) for n, f in sorted(globals().items()) if n.startswith("test_") and callable(f)]))
