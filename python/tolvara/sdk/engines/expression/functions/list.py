"""The list built-in functions: each `func_<name>` is the built-in `<name>`."""
from typing import Any, Callable  # noqa: F401

from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import (  # noqa: F401
    _follow,
    _members,
    cast_np_array,
    float_vectorize,
    string_vectorize,
)
from tolvara.sdk.engines.helpers.algorithms import np_sort, np_unique  # noqa: F401

__getattr__ = lazily(globals(), np="numpy")

globals().update(_members("list"))

_follow(__name__)
