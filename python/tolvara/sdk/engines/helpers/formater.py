"""Display formats of numbers."""
from _expression import _helpers


def format_property(value, format):
    """The display of the number `value` under the format code `format` ("N2",
    "$L1", "%0", ...), as the mapping {"value": text}."""
    return {"value": _helpers.format_property(value, format)}
