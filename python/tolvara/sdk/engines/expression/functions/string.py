"""The string built-in functions: each `func_<name>` is the built-in `<name>`."""
import re  # noqa: F401
import unicodedata  # noqa: F401
from typing import Any  # noqa: F401

from tolvara.config import settings  # noqa: F401
from tolvara.core.log import Logger
from tolvara.sdk.engines.cryptography import ALPHANUMERIC, generate_random_id  # noqa: F401
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import (  # noqa: F401
    _follow,
    _members,
    cast_int,
    cast_np_array,
    cast_string,
    string_vectorize,
    vectorize,
)

__getattr__ = lazily(globals(), np="numpy")

log = Logger(name=__name__)

globals().update(_members("string"))

_follow(__name__)
