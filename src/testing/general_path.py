"""A column's answer from `solve` against the general path's: the same column
with each plain float, int and str an instance of a subclass of its type, which
the engine reads as the very same value, but one value per element.

- `general(column)`: that column.
- `outcome(formula, variables)`: what solve answers, or the exception it raises.
- `same(a, b)`: equal answers of the same types throughout, NaN equal to NaN,
  -0.0 apart from 0.0 and None apart from NaN.
- `check(formula, column, names)`: asserts that a formula over the column, bound
  to each of `names`, answers what it answers over a reference column, by
  default `general(column)`.
"""
import math

import numpy as np
from expression import Expression

_ENGINE = Expression()


class Str(str):
    pass


class Float(float):
    pass


class Int(int):
    pass


_GENERAL = {str: Str, float: Float, int: Int}


def general(column):
    """The same column, its plain floats, ints and texts read one value at a time."""
    items = [_GENERAL[type(v)](v) if type(v) in _GENERAL else v for v in column]
    if isinstance(column, np.ndarray):
        return np.array(items + [None], dtype=object)[:-1]  # no inference from the items
    return type(column)(items)


def outcome(formula, variables):
    """What solve answers, or the exception it raises (type and message)."""
    try:
        return ("value", _ENGINE.solve(formula, variables))
    except Exception as e:  # the exception is the answer compared
        return ("error", type(e), str(e))


def same(a, b):
    """Equal answers of the same types throughout: NaN equal to NaN, -0.0 apart from 0.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def check(formula, column, names, reference=None):
    """Asserts that `formula` answers over `column` what it answers over `reference`
    (by default `general(column)`), the column bound to each of `names`."""
    other = general(column) if reference is None else reference
    got = outcome(formula, dict.fromkeys(names, column))
    expected = outcome(formula, dict.fromkeys(names, other))
    assert same(got, expected), (got, expected)
