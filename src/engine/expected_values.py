"""What callers receive from `solve`, as numpy and Python define it: shared by the test suites."""
import math

import numpy as np


def typed(value):
    """A value with the type of every part, so that 1 and 1.0 and True differ."""
    if isinstance(value, list):
        return ("list", tuple(typed(v) for v in value))
    return (type(value).__name__, value)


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
