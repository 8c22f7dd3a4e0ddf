"""The date built-in functions: each `func_<name>` is the built-in `<name>`."""
from datetime import time  # noqa: F401
from typing import Any  # noqa: F401

from tolvara.core.datetime import Date, DateTime  # noqa: F401
from tolvara.core.datetime.date_mixin import timedelta  # noqa: F401
from tolvara.core.datetime.date_settings import DEFAULT_DATE_FORMAT  # noqa: F401
from tolvara.core.log import Logger
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import (  # noqa: F401
    _follow,
    _members,
    cast_date,
    cast_int,
    cast_np_array,
    cast_string,
    vectorize,
)

__getattr__ = lazily(globals(), np="numpy")

log = Logger(name=__name__)

globals().update(_members("date"))

_follow(__name__)
