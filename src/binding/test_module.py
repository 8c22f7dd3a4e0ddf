import importlib
import os
import textwrap

import pytest


def test_module_and_package_import():
    mod = importlib.import_module("expression")
    pkg = importlib.import_module("tolvara.sdk.engines.expression")
    assert mod.__doc__ and pkg.__doc__
    # The platform's package name reaches the same engine class.
    assert pkg.Expression is mod.Expression


def _run_python(code):
    import subprocess
    import sys

    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)


def test_plain_values_need_no_numpy():
    # numpy cannot be imported at all: the no-numpy suite passes and nothing asks for it.
    import os

    suite = os.path.join(os.path.dirname(__file__), "test_without_numpy.py")
    done = _run_python(
        "import runpy, sys\n"
        "sys.modules['numpy'] = None\n"
        f"runpy.run_path({suite!r}, run_name='__main__')\n"
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines()[-1].endswith(" passed, 0 failed")


def test_numpy_is_imported_only_on_demand():
    # Plain values leave numpy unimported; a result that must be numpy's kind,
    # or the validator's internal view of a list, imports it then.
    done = _run_python(
        "import sys\n"
        "from expression import Expression, _internals\n"
        "e = Expression()\n"
        "assert e.solve('sum(a) + b', {'a': [1, 2.5], 'b': 1}) == 4.5\n"
        "assert e.solve('upper(s)', {'s': ['x', 'y']}) == ['X', 'Y']\n"
        "assert 'numpy' not in sys.modules\n"
        "r = _internals.call_builtin_raw('sum', [1, 2])\n"
        "assert 'numpy' in sys.modules\n"
        "import numpy\n"
        "assert type(r) is numpy.int64, type(r)\n"
        "assert e.solve('a * 2', {'a': numpy.array([1.5, 2.0])}) == [3.0, 4.0]\n"
        "assert e.solve('a', {'a': numpy.float32(0.5)}) == 0.5\n"
    )
    assert done.returncode == 0, done.stdout + done.stderr


# Ways a module named numpy that is not numpy gets into sys.modules: a caller's
# own numpy.py ahead of numpy on the path, a stand-in put there straight, and
# None (which makes imports of numpy fail).
NOT_NUMPY = {
    "numpy.py first on the path": "sys.path.insert(0, stubs)\nimport numpy\n",
    "a bare module in sys.modules": "import types\nsys.modules['numpy'] = types.ModuleType('numpy')\n",
    "None in sys.modules": "sys.modules['numpy'] = None\n",
}


@pytest.mark.parametrize("way", NOT_NUMPY)
def test_a_module_named_numpy_that_is_not_numpy_counts_as_none(way, tmp_path):
    # Scalars, lists and tuples are read as without numpy (the no-numpy suite
    # passes); a result that must be numpy's kind raises ImportError; and once
    # numpy itself is imported its values are read as numpy's.
    (tmp_path / "numpy.py").write_text('"""Not numpy: a caller\'s module of that name."""\n')
    suite = os.path.join(os.path.dirname(__file__), "test_without_numpy.py")
    done = _run_python(
        f"import runpy, sys\nstubs = {str(tmp_path)!r}\n" + NOT_NUMPY[way] + textwrap.dedent(f"""\
        from expression import Expression, _internals
        e = Expression()
        assert e.solve("a * 2 + b", {{"a": 1.5, "b": 2.0}}) == 5.0
        assert e.solve("a + b", {{"a": [1, 2.5], "b": (True, 0)}}) == [2.0, 2.5]
        # A floating-point condition asks numpy's error state only of numpy.
        assert e.solve("log(a)", {{"a": [-1.0, 1.0]}}) == [None, 0.0]
        assert e.solve("sqrt(a)", {{"a": -1.0}}) is None
        for call in (lambda: _internals.call_builtin_raw("sum", [1, 2]),
                     lambda: _internals.call_builtin_raw("sort", [2, 1])):
            try:
                call()
            except ImportError as error:
                assert "numpy" in str(error), error
            else:
                raise AssertionError("a result in numpy's kinds without numpy")
        try:
            runpy.run_path({suite!r}, run_name="__main__")
        except SystemExit as end:
            assert not end.code, end.code
        sys.modules.pop("numpy")
        if stubs in sys.path:
            sys.path.remove(stubs)
        import numpy
        assert numpy.ndarray
        assert type(_internals.call_builtin_raw("sum", [1, 2])) is numpy.int64
        assert e.solve("a * 2", {{"a": numpy.float32(0.5)}}) == 1.0
        assert e.solve("upper(a)", {{"a": numpy.array(["x", "y"])}}) == ["X", "Y"]
        assert e.solve("a", {{"a": [numpy.int16(3), 1.5]}}) == [3.0, 1.5]
        print("all passed")
        """)
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines()[-2].endswith(" passed, 0 failed"), done.stdout
    assert done.stdout.splitlines()[-1] == "all passed", done.stdout
