"""Coercions of values."""
from _expression import _helpers


def to_int(value, default=None):
    """Python's `int(value)`, or `default` where it would raise: texts as int()
    reads them ("2.9" gives the default), floats cut toward zero, NaN, infinities,
    None and dates the default; an array of one element as that element."""
    return _helpers.to_int(value, default)
