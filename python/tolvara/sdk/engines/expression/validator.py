"""The value model at the engine's boundary: which values a caller may pass
(external values) and an evaluation may hand back (internal values), and the
conversions between the two forms. The checks and conversions are the engine's
own (C++); the tuples name the kinds they accept."""
import functools
import sys

import _expression
from tolvara.core.datetime import Date, DateTime
from tolvara.sdk.engines.expression._lark import TREE_TYPE as Tree


def _type_tuples():
    """The four tuples, bound in the module: they name numpy's kinds."""
    import numpy as np

    tuples = {
        "EXTERNAL_SCALAR_TYPES": (type(None), bool, int, float, str, np.generic),
        "INTERNAL_SCALAR_TYPES": (type(None), bool, int, float, str, np.generic, Date, DateTime, Tree),
        "EXTERNAL_VECTORIAL_TYPES": (list, tuple, np.ndarray),
        "INTERNAL_VECTORIAL_TYPES": (np.ndarray,),
    }
    globals().update(tuples)
    return tuples


_TYPE_TUPLES = ("EXTERNAL_SCALAR_TYPES", "INTERNAL_SCALAR_TYPES", "EXTERNAL_VECTORIAL_TYPES", "INTERNAL_VECTORIAL_TYPES")


# The engine runs on lists and scalars without numpy, so the tuples do not
# import it: they are bound at load when numpy is already there, else on first
# read, and dir() lists them from the start.
def __getattr__(name):
    if name not in _TYPE_TUPLES:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return _type_tuples()[name]


def __dir__():
    return sorted({*globals(), *_TYPE_TUPLES})


if isinstance(getattr(sys.modules.get("numpy"), "ndarray", None), type):
    _type_tuples()


def _validate_value(value, scalar_types, vectorial_types, key):
    """Raises ValueError when `value` is none of `scalar_types`, or is one of
    `vectorial_types` holding an element that is none of `scalar_types`; the
    message shows `key`, the whole value and its type: "Invalid type for scalar
    argument <key>, <value>, <type>" ("... vectorial argument ..." for the
    container)."""
    _expression.validate_value(value, scalar_types, vectorial_types, key)


def validate_external_values(dict_values):
    """Raises ValueError for the first entry of the caller's mapping whose value is
    no external value: "Invalid type for scalar argument <key>, <value>, <type>"
    ("... vectorial argument ..." for a sequence holding a non-scalar)."""
    _expression.validate_external_values(dict_values)


def validate_internal_values(*list_values):
    """Raises ValueError, naming the key None, for the first value that is no
    internal value."""
    _expression.validate_internal_values(*list_values)


def convert_to_internal_value(value):
    """A list, tuple or array as a new numpy array; any other value unchanged."""
    return _expression.convert_to_internal_value(value)


def convert_to_external_value(value):
    """A numpy array as a new plain list of sanitised items; anything else sanitised."""
    return _expression.convert_to_external_value(value)


def sanitize(value):
    """One value in the caller's form: plain scalars, numpy scalars as plain values,
    decimals as floats, dates and date-times as compact text, a time of day as
    "HH:MM:SS"; NaN, infinities and every other kind as None."""
    return _expression.sanitize(value)


def validate_values(func):
    """A wrapper calling `func` unchanged: it validates nothing."""

    @functools.wraps(func)
    def wrapper(*args, **kwargs):
        return func(*args, **kwargs)

    return wrapper
