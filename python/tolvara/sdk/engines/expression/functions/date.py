"""The date built-in functions: each `func_<name>` is the built-in `<name>`."""
from tolvara.core.log import Logger
from tolvara.sdk.engines.expression.functions.base import _members

log = Logger(name=__name__)

globals().update(_members("date"))
