"""The math built-in functions: each `func_<name>` is the built-in `<name>`."""
from typing import Any  # noqa: F401

from tolvara.core.log import Logger
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import _engine, _follow, _members, cast_int, float_vectorize
from tolvara.sdk.engines.helpers import mathematical as _mathematical
from tolvara.sdk.engines.helpers.mathematical import (  # noqa: F401
    annualize,
    float_equals,
    scale,
    var_to_vol,
    vol_to_cvar,
    vol_to_var,
)

__getattr__ = lazily(globals(), np="numpy")

log = Logger(name=__name__)

globals().update(_members("math"))

# The built-ins reach these through the module at each call: the framework's
# and the platform's own run natively, another is called instead.
_engine.native("math", "float_vectorize", float_vectorize)
_engine.native("math", "cast_int", cast_int)
for _name in ("annualize", "float_equals", "scale", "var_to_vol", "vol_to_cvar", "vol_to_var"):
    _engine.native("math", _name, getattr(_mathematical, _name))
del _name
_follow(__name__)
