"""The superseded rounding functions: plain arithmetic on one value, a deprecation on every call."""
import logging
import math

import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
INF = float("inf")
LOGGER = "tolvara.sdk.engines.expression.functions.math"


@pytest.mark.parametrize("args,fixed,down,up", [
    ((3.14159, 2), 3.14, 3.14, 3.15), ((2.71828, 3), 2.718, 2.718, 2.719), ((1.23456789, 4), 1.2346, 1.2345, 1.2346),
    ((0.123456789, 6), 0.123457, 0.123456, 0.123457), ((10, 0), 10.0, 10.0, 10.0), ((-3.14159, 2), -3.14, -3.15, -3.14),
    ((1.005, 2), 1.0, 1.0, 1.01), ((2.5, 0), 2.0, 2.0, 3.0), ((3.5, 0), 4.0, 3.0, 4.0), ((0.125, 2), 0.12, 0.12, 0.13),
    ((2.675, 2), 2.67, 2.67, 2.68), ((3.14159, True), 3.1, 3.1, 3.2), ((INF, 2), INF, INF, INF),
    ((1e308, 2), 1e308, 1e308, 1e308),  # mended: never an infinity from a finite value
])
def test_results(args, fixed, down, up):
    for name, expected in (("to_float_fixed", fixed), ("round_down", down), ("round_up", up)):
        got = internals.call_builtin_raw(name, *args)
        assert type(got) is float and got == expected, (name, args, got)


@pytest.mark.parametrize("name,args,expected", [
    ("round_down", (-123.123, -2), -200.0), ("round_up", (-123.123, -2), -100.0), ("round_down", (3.14159,), 3.0),
    ("round_up", (3.14159,), 4.0), ("round_down", (3.14159, 2.5), 3.1401417165472005), ("round_up", (True, 1), 1.0),
    ("to_float_fixed", ("3.14159", 2), 3.14), ("to_float_fixed", (3.14159, 2.7), 3.14),
    ("round_down", (2**62, 2), 4.611686018427388e18), ("round_up", (np.array([1.25]), 1), 1.3),
])
def test_more_results(name, args, expected):
    assert internals.call_builtin_raw(name, *args) == expected


@pytest.mark.parametrize("name,args,error", [
    ("to_float_fixed", (-123.123, -2), ValueError), ("to_float_fixed", (None, 2), TypeError),
    ("to_float_fixed", (3.1, None), TypeError), ("to_float_fixed", (3.1, "2"), TypeError),
    ("to_float_fixed", ("abc", 2), ValueError), ("to_float_fixed", (3.1, float("nan")), ValueError),
    ("to_float_fixed", (3.14159,), TypeError), ("round_down", ("3.14159", 2), TypeError),
    ("round_down", (None, 2), TypeError), ("round_up", (3.1, None), TypeError), ("round_up", (3.1, "1"), TypeError),
    ("round_down", (np.array([1.5, 2.5]), 1), TypeError),
])
def test_failures(name, args, error):
    with pytest.raises(error):
        internals.call_builtin_raw(name, *args)


@pytest.mark.parametrize("name,replacement", [("to_float_fixed", "round"), ("round_down", "floor"),
                                              ("round_up", "ceil")])
def test_every_call_logs_its_deprecation_first(name, replacement, caplog):
    text = f"Expression Engine '{name}' is deprecated use '{replacement}' instead."
    with caplog.at_level(logging.WARNING, logger=LOGGER):
        internals.call_builtin_raw(name, 3.14159, 2)
        internals.call_builtin_raw(name, 3.14159, 2)
        with pytest.raises(TypeError):
            internals.call_builtin_raw(name, None, 2)
    assert [r.getMessage() for r in caplog.records if r.name == LOGGER] == [text] * 3


def test_through_the_engine():
    assert ENGINE.solve("round_down(a, 2) + round_up(a, 2)", {"a": 3.14159}) == 3.14 + 3.15
    assert math.isclose(ENGINE.solve("to_float_fixed(a, 3)", {"a": 2.71828}), 2.718)


@pytest.mark.parametrize("digits", [0, 1, 2, 3, 6])
def test_agree_with_the_hosts_arithmetic_on_generated_values(digits):
    rng = np.random.default_rng(digits)
    for x in np.round(rng.normal(0, 100, 300), 4).tolist() + [0.125, 2.675, 1.005, -0.0]:
        assert internals.call_builtin_raw("to_float_fixed", x, digits) == float("%.*f" % (digits, x)), x
        assert internals.call_builtin_raw("round_down", x, digits) == float(np.floor(x * 10**digits) / 10**digits), x
        assert internals.call_builtin_raw("round_up", x, digits) == float(np.ceil(x * 10**digits) / 10**digits), x
