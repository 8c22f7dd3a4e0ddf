"""What callers receive from `solve` and what built-ins give, as numpy and
Python define it: the one home of the suites' expected-value helpers.

- `typed(value)`: a value with the type of every part, so that 1, 1.0 and True differ.
- `external(value)`: the caller's form of one value (plain scalars and lists, NaN and infinities as None).
- `same(ours, expected)`: exact kinds: the same Python or numpy type, numpy arrays of the same dtype
  and shape, NaN matching NaN. Text arrays compare by kind only (our texts are never cut to numpy's
  fixed width, and only the text built-ins declare numpy's width) unless `text_width` asks for it too.
"""
import datetime
import math

import numpy as np
from tolvara.core.datetime import Date, DateTime

# The engine's dates are the platform's Date and DateTime; an oracle's dates are
# Python's own, of which they are subclasses: the pairs count as one kind.
_ORACLE_KIND = {Date: datetime.date, DateTime: datetime.datetime}


def _kind(value):
    return _ORACLE_KIND.get(type(value), type(value))


def typed(value):
    """A value with the type of every part, so that 1 and 1.0 and True differ."""
    if isinstance(value, list):
        return ("list", tuple(typed(v) for v in value))
    return (_kind(value).__name__, value)


def external(value):
    """The caller's form of one value: plain scalars and lists, NaN and infinities as None."""
    if isinstance(value, np.ndarray):
        return [external(v) for v in value]
    if isinstance(value, np.generic):
        value = value.item()
    if value is None or isinstance(value, (bool, int, str)):
        return value
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    return None


def same(ours, expected, text_width=False):
    """Asserts that `ours` is `expected` in kind and value (see the module's text)."""
    if isinstance(expected, np.ndarray):
        assert isinstance(ours, np.ndarray), (ours, expected)
        assert ours.shape == expected.shape, (ours, expected)
        if not text_width and (expected.dtype.kind == "U" or ours.dtype.kind == "U"):
            assert ours.dtype.kind == expected.dtype.kind, (ours, expected)
        else:
            assert ours.dtype == expected.dtype, (ours, expected)
        for x, y in zip(ours.ravel().tolist(), expected.ravel().tolist()):
            same(x, y)
        return
    if isinstance(expected, list):
        assert isinstance(ours, list) and len(ours) == len(expected), (ours, expected)
        for x, y in zip(ours, expected):
            same(x, y)
        return
    assert _kind(ours) is _kind(expected), (ours, expected)
    if isinstance(expected, (float, np.floating)) and math.isnan(expected):
        assert math.isnan(ours), (ours, expected)
    else:
        assert ours == expected, (ours, expected)

