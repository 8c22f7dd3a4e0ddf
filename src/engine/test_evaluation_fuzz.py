"""Random formulas over random values: every outcome is a value or an ordinary
Python exception, never a crash (the sanitizer build runs this suite too)."""
import random

import numpy as np

import expression
from expression import Expression

ATOMS = ["1", "0", "2.5", "-3", "True", "False", "None", '"ab"', '""', "x", "y", "z", "[1, 2]", "[]",
         "[1.5, None]", '["a", 1]', "[[1, 2], [3, 4]]", "1e308", "9223372036854775807",
         "99999999999999999999999", "[x, y]", "[[x]]", "[x, 1]", '"a" * 3', "[True, 1]", "[None]",
         "[[], []]", "[[1], [2.5]]", '[["a"], [1]]']
OPERATORS = ["+", "-", "*", "/", "//", "%", "==", "!=", "<", "<=", ">", ">=", "and", "or", "in", "not in"]
VALUES = [1, 2.5, "s", "", 0, -1, None, True, float("nan"), float("inf"), 2**70, -0.0, [1, 2, 3],
          [1.5, None, 2], ["a", "b", "c"], [], np.array([1, 2, 3], dtype=np.int8),
          np.array([0.0, np.nan, np.inf]), np.array([True, False, True]), np.array(["x", "yy"]),
          np.array([None, "a", 1.5], dtype=object), np.array([2**62, -2**62]), np.array([1 + 2j])]
EXPECTED = (TypeError, ValueError, KeyError, ZeroDivisionError, OverflowError, MemoryError, RecursionError,
            expression.LarkError)


def formula(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        return rng.choice(ATOMS)
    r = rng.random()
    if r < 0.6:
        return f"({formula(rng, depth - 1)} {rng.choice(OPERATORS)} {formula(rng, depth - 1)})"
    if r < 0.7:
        return f"{rng.choice(['-', '+', 'not '])}{formula(rng, depth - 1)}"
    if r < 0.8:
        return f"({formula(rng, depth - 1)} if {formula(rng, depth - 1)} else {formula(rng, depth - 1)})"
    if r < 0.9:
        return f"[{formula(rng, depth - 1)}, {formula(rng, depth - 1)}]"
    return f"unknown({formula(rng, depth - 1)})"


def test_random_formulas_give_values_or_ordinary_errors():
    rng = random.Random(20261212)
    engine = Expression()
    outcomes = set()
    for _ in range(4000):
        text = formula(rng, 4)
        args = {name: rng.choice(VALUES) for name in ("x", "y", "z")}
        try:
            result = engine.solve(text, args)
        except EXPECTED as e:
            outcomes.add(type(e).__name__)
            continue
        outcomes.add("value")
        assert result is None or isinstance(result, (bool, int, float, str, list)), (text, result)
    # The corpus reaches values and the usual failures alike.
    assert {"value", "TypeError", "ValueError", "KeyError"} <= outcomes
