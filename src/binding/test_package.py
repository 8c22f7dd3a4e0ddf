"""The module `expression` and the package `tolvara.sdk.engines.expression`: what
each module binds, in whichever order they are imported, and pickling by
reference (what cloudpickle does for Dask and Spark) of the engine class."""

import importlib
import logging
import os
import pickle
import subprocess
import sys
import textwrap

import pytest

import expression
import tolvara.sdk.engines.expression as package
from tolvara.sdk.engines.expression import base

PYTHONPATH = os.pathsep.join(p for p in sys.path if p)


def run(code, cwd=None):
    """Runs `code` in a fresh interpreter and returns its output."""
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, cwd=cwd,
                         env={**os.environ, "PYTHONPATH": PYTHONPATH + (os.pathsep + cwd if cwd else "")})
    assert out.returncode == 0, out.stderr
    return out.stdout


@pytest.mark.parametrize("module, names", [
    ("expression", ["Expression", "Tree", "Token", "LarkError", "UnexpectedInput", "ParseError", "LexError",
                    "UnexpectedToken", "UnexpectedCharacters", "UnexpectedEOF", "EXPRESSION_GRAMMAR"]),
    ("tolvara.sdk.engines.expression", ["Expression"]),
    ("tolvara.sdk.engines.expression.base", ["ExpressionEngine", "Any", "Tree", "settings", "Logger", "log"]),
    ("tolvara.sdk.engines.expression.grammar", ["EXPRESSION_GRAMMAR"]),
    ("tolvara.sdk.engines.expression.interpreter", ["parser", "parse_expression", "tokenize_expression",
                                                    "evaluate_expression", "REMOVE_QUOTE_TYPES", "DEFAULT_DATA_TYPES",
                                                    "ExpressionVisitor", "Eval", "Any", "Callable", "lru_cache", "np",
                                                    "Lark", "Tree", "Interpreter", "Visitor_Recursive",
                                                    "get_functions", "EXPRESSION_GRAMMAR"]),
    ("tolvara.sdk.engines.expression.validator", [
        "validate_external_values", "validate_internal_values", "_validate_value", "convert_to_internal_value",
        "convert_to_external_value", "sanitize", "EXTERNAL_SCALAR_TYPES", "INTERNAL_SCALAR_TYPES",
        "EXTERNAL_VECTORIAL_TYPES", "INTERNAL_VECTORIAL_TYPES"]),
    ("tolvara.core.datetime", ["Date", "DateTime"]),
    ("tolvara.core.datetime.date_settings", ["DEFAULT_DATE_FORMAT", "DEFAULT_DATETIME_FORMAT", "DEFAULT_TIME_FORMAT",
                                             "DEFAULT_DATE_FORMAT_LEN", "DEFAULT_DATE_TIME_FORMAT_LEN"]),
    ("tolvara.config", ["settings"]),
    ("tolvara.core.log", ["Logger"]),
])
def test_every_module_binds_its_names(module, names):
    __import__(module)
    missing = [n for n in names if not hasattr(sys.modules[module], n)]
    assert missing == []


# (module, name, what it is): the imports of the facade's and the core's layouts.
IMPORTED = [
    ("tolvara.sdk.engines.expression.base", "Any", lambda: __import__("typing").Any),
    ("tolvara.sdk.engines.expression.base", "Tree", lambda: __import__("lark").Tree),
    ("tolvara.sdk.engines.expression.interpreter", "Any", lambda: __import__("typing").Any),
    ("tolvara.sdk.engines.expression.interpreter", "lru_cache", lambda: __import__("functools").lru_cache),
    ("tolvara.sdk.engines.expression.interpreter", "np", lambda: __import__("numpy")),
    ("tolvara.sdk.engines.expression.interpreter", "Lark", lambda: __import__("lark").Lark),
    ("tolvara.sdk.engines.expression.interpreter", "get_functions",
     lambda: importlib.import_module("tolvara.sdk.engines.expression.functions.base").get_functions),
]


@pytest.mark.parametrize("module, name, expected", IMPORTED)
def test_the_layouts_imports_are_the_objects_they_name(module, name, expected):
    assert getattr(importlib.import_module(module), name) is expected()


def test_the_type_tuples_show_in_dir_at_once_and_in_vars_once_numpy_is_there():
    out = run("""
        import sys
        from tolvara.sdk.engines.expression import validator
        names = {"EXTERNAL_SCALAR_TYPES", "INTERNAL_SCALAR_TYPES", "EXTERNAL_VECTORIAL_TYPES",
                 "INTERNAL_VECTORIAL_TYPES"}
        print(names <= set(dir(validator)), bool(names & vars(validator).keys()), "numpy" in sys.modules)
        validator.INTERNAL_VECTORIAL_TYPES
        print(names <= vars(validator).keys())
    """)
    assert out == "True False False\nTrue\n"
    # numpy loaded first: the tuples are bound when the module loads.
    out = run("""
        import numpy
        from tolvara.sdk.engines.expression import validator
        print(vars(validator)["INTERNAL_VECTORIAL_TYPES"] == (numpy.ndarray,))
    """)
    assert out == "True\n"


def test_one_class_under_both_names():
    assert expression.Expression is package.Expression is base.ExpressionEngine
    assert base.ExpressionEngine.__module__ == "tolvara.sdk.engines.expression.base"
    assert base.ExpressionEngine.__qualname__ == "ExpressionEngine"
    assert not hasattr(expression, "ExpressionEngine") and not hasattr(package, "ExpressionEngine")


@pytest.mark.parametrize("first", [
    "import expression",
    "import tolvara.sdk.engines.expression",
    "import tolvara.sdk.engines.expression.validator",
    "import tolvara.sdk.engines.expression.interpreter",
    "import tolvara.config",
])
def test_any_import_order_loads_the_engine_class_where_it_names(first):
    out = run(f"""
        {first}
        import pickle, sys
        import expression
        cls = expression.Expression
        home = sys.modules[cls.__module__]
        assert getattr(home, cls.__qualname__) is cls
        assert pickle.loads(pickle.dumps(cls)) is cls
        print(expression.Expression().solve("x + 1", {{"x": 1}}))
    """)
    assert out == "2\n"


def test_class_and_instance_making_function_pickle_by_reference(tmp_path):
    (tmp_path / "maker.py").write_text(
        "from expression import Expression\n\n\ndef make():\n    return Expression()\n")
    # As cloudpickle decides: a class or function whose module is loaded and
    # holds it under its qualified name goes by reference.
    dumped = run("""
        import pickle, sys
        import expression
        cls = expression.Expression
        assert "tolvara.sdk.engines.expression.base" in sys.modules
        assert getattr(sys.modules[cls.__module__], cls.__qualname__) is cls
        import maker
        sys.stdout.write(pickle.dumps((cls, maker.make)).hex())
    """, cwd=str(tmp_path))
    out = run(f"""
        import pickle
        cls, make = pickle.loads(bytes.fromhex("{dumped}"))
        engine = make()
        assert type(engine) is cls
        print(engine.solve("a * 2", {{"a": [1, 2]}}))
    """, cwd=str(tmp_path))
    assert out == "[2, 4]\n"


def test_engines_and_trees_pickle():
    engine = pickle.loads(pickle.dumps(expression.Expression()))
    assert engine.solve("x + y", {"x": 1, "y": 2}) == 3
    assert engine.parser("x + y") == expression.Expression().tokenize("x + y")[0]
    tree = engine.tokenize("f(1, 'a')")[0]
    assert pickle.loads(pickle.dumps(tree)) == tree


def test_a_derived_engine_goes_through_its_own_steps():
    class Upper(expression.Expression):
        def _sanitize_output(self, result):
            return ("out", super()._sanitize_output(result))

    assert Upper().solve("x * 2", {"x": 3, "unused": object()}) == ("out", 6)
    assert expression.Expression().solve("x * 2", {"x": 3}) == 6


LOGGING_MODULES = ["tolvara.sdk.engines.expression.base"] + [
    f"tolvara.sdk.engines.expression.functions.{m}" for m in ("base", "date", "math", "miscellaneous", "string")]


@pytest.mark.parametrize("module", LOGGING_MODULES)
def test_each_reporting_module_binds_a_logger_named_after_it(module):
    from tolvara.core.log import Logger

    __import__(module)
    log = sys.modules[module].log
    assert type(log) is Logger and log.name == module


@pytest.mark.parametrize("operation", ["warning", "deprecated"])
def test_the_logger_writes_a_warning_of_its_name_with_the_text_unformatted(operation, caplog):
    from tolvara.core.log import Logger

    caplog.set_level(logging.WARNING)
    assert getattr(Logger(name="tolvara.test"), operation)("100% of %s") is None
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("tolvara.test", logging.WARNING, "100% of %s")]


# A superseded built-in of each reporting family, and the cast's fallback.
REPORTS = [
    ('substring("abc", 0, 1)', {}, "string", "Expression Engine 'substring' is deprecated. Use 'str_slice' function instead."),
    ('to_upper("a")', {}, "string", "Expression Engine 'to_upper' is deprecated use 'upper' instead."),
    ("round_up(1.23, 1)", {}, "math", "Expression Engine 'round_up' is deprecated use 'ceil' instead."),
    ("display(1)", {}, "miscellaneous", "Expression Engine 'display' is deprecated, just remove the function."),
    ('days_range("20230701", "20230705")', {}, "date",
     "Expression Engine 'days_range' is deprecated use 'dates_diff' instead."),
    ("get_year(a)", {"a": None}, "base",
     "Datetime to_date forced to default: None, <class 'NoneType'> -> None, <class 'NoneType'>"),
]


@pytest.mark.parametrize("formula, args, module, text", REPORTS)
def test_reports_arrive_on_the_logger_of_their_module(formula, args, module, text, caplog):
    caplog.set_level(logging.WARNING)
    expression.Expression().solve(formula, args)
    name = f"tolvara.sdk.engines.expression.functions.{module}"
    assert [(r.name, r.getMessage()) for r in caplog.records] == [(name, text)]


class Recorder:
    def __init__(self):
        self.calls = []

    def warning(self, text):
        self.calls.append(("warning", text))

    def deprecated(self, text):
        self.calls.append(("deprecated", text))


@pytest.mark.parametrize("formula, args, module, text", REPORTS)
def test_a_logger_bound_after_load_receives_the_reports(formula, args, module, text, monkeypatch, caplog):
    module = importlib.import_module(f"tolvara.sdk.engines.expression.functions.{module}")
    recorder = Recorder()
    monkeypatch.setattr(module, "log", recorder)
    caplog.set_level(logging.WARNING)
    expression.Expression().solve(formula, args)
    operation = "warning" if text.startswith("Datetime") else "deprecated"
    assert recorder.calls == [(operation, text)] and caplog.records == []


def test_a_failing_logger_ends_the_call(monkeypatch):
    from tolvara.sdk.engines.expression.functions import string

    class Broken:
        def deprecated(self, text):
            raise RuntimeError("logger down")

    monkeypatch.setattr(string, "log", Broken())
    with pytest.raises(RuntimeError, match="logger down"):
        expression.Expression().solve('substring("abc", 0, 1)', {})


def test_reports_of_modules_not_yet_loaded_go_to_the_logger_of_their_name():
    out = run("""
        import logging, sys
        logging.basicConfig(format="%(name)s|%(levelname)s|%(message)s", stream=sys.stdout)
        import expression
        assert "tolvara.sdk.engines.expression.functions.string" not in sys.modules
        print(expression._internals.call_builtin("to_lower", "AB"))
    """)
    assert out.splitlines() == [
        "tolvara.sdk.engines.expression.functions.string|WARNING|"
        "Expression Engine 'to_lower' is deprecated use 'lower' instead.", "ab"]


def test_reports_before_the_module_loads_follow_the_logger_class_bound_at_the_moment():
    # The logger standing in for a module not yet loaded is made once per name
    # and kept, but only while tolvara.core.log still binds the class it came from.
    out = run("""
        import logging, sys
        logging.basicConfig(format="%(name)s|%(message)s", stream=sys.stdout)
        import expression
        from tolvara.core import log as core_log
        call = expression._internals.call_builtin
        call("to_lower", "A"); call("to_lower", "B")

        class Counted(core_log.Logger):
            def deprecated(self, text):
                print("counted", self.name.rsplit(".", 1)[1], text)

        stock, core_log.Logger = core_log.Logger, Counted
        call("to_lower", "C")
        core_log.Logger = stock
        call("to_lower", "D")
        assert "tolvara.sdk.engines.expression.functions.string" not in sys.modules
    """)
    text = "Expression Engine 'to_lower' is deprecated use 'lower' instead."
    logged = f"tolvara.sdk.engines.expression.functions.string|{text}"
    assert out.splitlines() == [logged, logged, f"counted string {text}", logged]
