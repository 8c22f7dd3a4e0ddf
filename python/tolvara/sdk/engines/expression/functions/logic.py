# The logic built-in functions: each `func_<name>` is the built-in `<name>`.
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import _engine, _follow, _members, vectorize  # noqa: F401
from tolvara.sdk.engines.expression.interpreter import within_in

__getattr__ = lazily(globals(), np="numpy")

globals().update(_members("logic"))

# is_in tests one value with the `within_in` bound here: the interpreter's own
# runs natively, another is called for each value.
_engine.native("logic", "within_in", within_in)
_follow(__name__)
