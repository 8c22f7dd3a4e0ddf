"""What each module of the package binds besides its own functions: the names
its layout imports (the host's, numpy's and pandas', the platform's and the
framework's), one table per module, each name the very object it names; numpy
and pandas bound on first read, so that loading the engine loads neither."""
import collections
import collections.abc
import datetime
import functools
import importlib
import inspect
import json
import os
import pkgutil
import re
import subprocess
import sys
import textwrap
import typing
import unicodedata

import pytest

PACKAGE = "tolvara.sdk.engines.expression"
PYTHONPATH = os.pathsep.join(p for p in sys.path if p)


def platform(module, name):
    return getattr(importlib.import_module(module), name)


def framework(name):
    return platform(f"{PACKAGE}.functions.base", name)


def lazily(package):
    return ("lazily", package)


# (module, {name: what it is}): the module's layout, as the Part of each module gives it.
FRAMEWORK = ("functions.base", {
    "functools": functools, "importlib": importlib, "inspect": inspect, "pkgutil": pkgutil,
    "Callable": collections.abc.Callable, "Any": typing.Any, "np": lazily("numpy"), "pd": lazily("pandas"),
    "Date": platform("tolvara.core.datetime", "Date"), "DateTime": platform("tolvara.core.datetime", "DateTime"),
    "DEFAULT_DATE_FORMAT_LEN": 8, "DEFAULT_DATE_TIME_FORMAT_LEN": 17,
    "Logger": platform("tolvara.core.log", "Logger"),
    "to_int": platform("tolvara.sdk.engines.helpers.transform", "to_int"),
})
DATE = ("functions.date", {
    "time": datetime.time, "Any": typing.Any, "np": lazily("numpy"),
    "Date": platform("tolvara.core.datetime", "Date"), "DateTime": platform("tolvara.core.datetime", "DateTime"),
    "timedelta": datetime.timedelta, "DEFAULT_DATE_FORMAT": "%Y%m%d", "Logger": platform("tolvara.core.log", "Logger"),
    **{name: framework(name) for name in ("cast_date", "cast_int", "cast_np_array", "cast_string", "vectorize")},
})
LIST = ("functions.list", {
    "Callable": typing.Callable, "Any": typing.Any, "np": lazily("numpy"),
    **{name: framework(name) for name in ("cast_np_array", "float_vectorize", "string_vectorize")},
    **{name: platform("tolvara.sdk.engines.helpers.algorithms", name) for name in ("np_sort", "np_unique")},
})
LOGIC = ("functions.logic", {
    "np": lazily("numpy"), "vectorize": framework("vectorize"),
    "within_in": platform(f"{PACKAGE}.interpreter", "within_in"),
})
MATH = ("functions.math", {
    "Any": typing.Any, "np": lazily("numpy"), "Logger": platform("tolvara.core.log", "Logger"),
    "float_vectorize": framework("float_vectorize"), "cast_int": framework("cast_int"),
    **{name: platform("tolvara.sdk.engines.helpers.mathematical", name)
       for name in ("annualize", "float_equals", "scale", "vol_to_var", "vol_to_cvar", "var_to_vol")},
})
MISCELLANEOUS = ("functions.miscellaneous", {
    "OrderedDict": collections.OrderedDict, "Any": typing.Any, "np": lazily("numpy"),
    "Logger": platform("tolvara.core.log", "Logger"), "CNPJ": platform("tolvara.sdk.brutils.cnpj", "CNPJ"),
    "math": importlib.import_module(f"{PACKAGE}.functions.math"),
    "string": importlib.import_module(f"{PACKAGE}.functions.string"),
    "vectorize": framework("vectorize"), "np_unique": platform("tolvara.sdk.engines.helpers.algorithms", "np_unique"),
    "format_property": platform("tolvara.sdk.engines.helpers.formater", "format_property"),
    "is_valid_isin": platform("tolvara.utils", "is_valid_isin"),
})
STRING = ("functions.string", {
    "re": re, "unicodedata": unicodedata, "Any": typing.Any, "np": lazily("numpy"),
    "settings": platform("tolvara.config", "settings"), "Logger": platform("tolvara.core.log", "Logger"),
    "ALPHANUMERIC": platform("tolvara.sdk.engines.cryptography", "ALPHANUMERIC"),
    "generate_random_id": platform("tolvara.sdk.engines.cryptography", "generate_random_id"),
    **{name: framework(name) for name in ("cast_int", "cast_np_array", "cast_string", "string_vectorize",
                                           "vectorize")},
})
LAYOUTS = [FRAMEWORK, DATE, LIST, LOGIC, MATH, MISCELLANEOUS, STRING]


@pytest.mark.parametrize("module, names", LAYOUTS, ids=[m for m, _ in LAYOUTS])
def test_each_function_module_binds_its_layouts_imports(module, names):
    m = importlib.import_module(f"{PACKAGE}.{module}")
    for name, expected in names.items():
        got = getattr(m, name)
        if isinstance(expected, tuple) and expected[0] == "lazily":
            assert got is importlib.import_module(expected[1]), name
        else:
            assert got is expected or (type(expected) in (int, str) and got == expected), name


def run(code):
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": PYTHONPATH})
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


def test_numpy_and_pandas_load_when_a_module_binding_them_is_first_read():
    out = run("""
        import json, sys
        from expression import Expression
        from tolvara.sdk.engines.expression import interpreter
        from tolvara.sdk.engines.expression.functions import base, list as lists, math
        Expression().solve("sum(a) + len(b)", {"a": [1, 2], "b": ["x"]})
        before = [m in sys.modules for m in ("numpy", "pandas")]
        np = math.np
        after_np = [m in sys.modules for m in ("numpy", "pandas")]
        pd = base.pd
        import numpy, pandas
        print(json.dumps([before, after_np, "np" in vars(math), np is numpy is lists.np is interpreter.np,
                          pd is pandas, "pd" in vars(base)]))
    """)
    assert out == [[False, False], [True, False], True, True, True, True]


# The platform's routines the layouts import, called as the built-ins call them.
ROUTINES = [
    ("tolvara.sdk.engines.helpers.transform", "to_int", ("2.9",), {"default": -1}, -1),
    ("tolvara.sdk.engines.helpers.transform", "to_int", (-10.5,), {}, -10),
    ("tolvara.sdk.engines.helpers.algorithms", "np_sort", ([3, None, 1],), {"order": "desc", "na_position": "first"},
     [None, 3, 1]),
    ("tolvara.sdk.engines.helpers.algorithms", "np_unique", ([2, 1, 2, True],), {}, [2, 1]),
    ("tolvara.sdk.engines.helpers.mathematical", "float_equals", (1e-12, 0.0), {}, True),
    ("tolvara.sdk.engines.helpers.mathematical", "annualize", (0.01, 5.0, 252.0), {}, 0.0709929573971954),
    ("tolvara.sdk.engines.helpers.mathematical", "vol_to_var", (0.1, "0.95"), {}, -0.16448536269514716),
    ("tolvara.sdk.engines.helpers.formater", "format_property", (1234.5, "N2"), {}, {"value": "1,234.50"}),
    ("tolvara.utils", "is_valid_isin", ("US0378331005",), {}, True),
    ("tolvara.utils", "is_valid_isin", ("US0378331006",), {"check_digit": False}, True),
]


@pytest.mark.parametrize("module, name, args, kwargs, expected", ROUTINES)
def test_the_platform_routines_answer_as_the_built_ins_rely(module, name, args, kwargs, expected):
    got = platform(module, name)(*args, **kwargs)
    got = got.tolist() if hasattr(got, "tolist") else got
    assert got == (pytest.approx(expected) if isinstance(expected, float) else expected)


@pytest.mark.parametrize("operation, kwargs, expected", [
    ("is_valid", {"check_dv": True}, True),
    ("sanitize", {"zfill": True}, "12345678000195"),
    ("normalize", {"zfill": False, "errors": "raise"}, "12345678000195"),
    ("format", {"errors": "coerce"}, "12.345.678/0001-95"),
])
def test_the_company_number_class(operation, kwargs, expected):
    from tolvara.sdk.brutils.cnpj import CNPJ

    assert getattr(CNPJ("12.345.678/0001-95" if operation != "is_valid" else "12345678000195"), operation)(
        **kwargs) == expected
    assert CNPJ("invalid").format(errors="coerce") is None
    number = CNPJ.generate_random(True)
    assert len(number) == 14 and CNPJ(number).is_valid(check_dv=True)


def test_random_identifiers():
    from tolvara.sdk.engines.cryptography import ALPHANUMERIC, generate_random_id

    text = generate_random_id(length=100, characters="ab")
    assert len(text) == 100 and set(text) <= {"a", "b"}
    assert set(ALPHANUMERIC) == set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
