"""The date built-in functions: each `func_<name>` is the built-in `<name>`."""
from tolvara.sdk.engines.expression.functions.base import _members

globals().update(_members("date"))
