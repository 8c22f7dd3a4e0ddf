"""The module `expression` and the package `tolvara.sdk.engines.expression`: what
each module binds, in whichever order they are imported, and pickling by
reference (what cloudpickle does for Dask and Spark) of the engine class."""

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
    ("tolvara.sdk.engines.expression.base", ["ExpressionEngine"]),
    ("tolvara.sdk.engines.expression.grammar", ["EXPRESSION_GRAMMAR"]),
    ("tolvara.sdk.engines.expression.interpreter", ["parser", "parse_expression", "tokenize_expression",
                                                    "evaluate_expression", "REMOVE_QUOTE_TYPES"]),
    ("tolvara.sdk.engines.expression.validator", [
        "validate_external_values", "validate_internal_values", "convert_to_internal_value",
        "convert_to_external_value", "sanitize", "EXTERNAL_SCALAR_TYPES", "INTERNAL_SCALAR_TYPES",
        "EXTERNAL_VECTORIAL_TYPES", "INTERNAL_VECTORIAL_TYPES"]),
    ("tolvara.core.datetime", ["Date", "DateTime"]),
    ("tolvara.config", ["settings"]),
])
def test_every_module_binds_its_names(module, names):
    __import__(module)
    missing = [n for n in names if not hasattr(sys.modules[module], n)]
    assert missing == []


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
