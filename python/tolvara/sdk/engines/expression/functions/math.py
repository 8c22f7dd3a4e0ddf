"""The math built-in functions: each `func_<name>` is the built-in `<name>`."""
from tolvara.core.log import Logger
from tolvara.sdk.engines.expression.functions.base import _follow, _members

log = Logger(name=__name__)

globals().update(_members("math"))

_follow(__name__)
