"""The list built-in functions: each `func_<name>` is the built-in `<name>`."""
from tolvara.sdk.engines.expression.functions.base import _follow, _members

globals().update(_members("list"))

_follow(__name__)
