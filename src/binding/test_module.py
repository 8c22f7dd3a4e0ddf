import importlib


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
