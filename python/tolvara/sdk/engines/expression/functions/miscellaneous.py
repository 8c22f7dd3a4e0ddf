from collections import OrderedDict  # noqa: F401
from typing import Any  # noqa: F401

from tolvara.core.log import Logger
from tolvara.sdk.brutils.cnpj import CNPJ  # noqa: F401
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions import math, string  # noqa: F401
from tolvara.sdk.engines.expression.functions.base import _engine, _follow, _members, vectorize  # noqa: F401
from tolvara.sdk.engines.helpers.algorithms import np_unique  # noqa: F401
from tolvara.sdk.engines.helpers.formater import format_property  # noqa: F401
from tolvara.utils import is_valid_isin  # noqa: F401

__getattr__ = lazily(globals(), np="numpy")

log = Logger(name=__name__)


def _in_operator(data, filter):
    return _engine.apply_operator("in", data, filter)


def _comparison(key):
    def operation(left, right):
        return _engine.apply_operator(key, left, right)

    operation.__name__ = operation.__qualname__ = f"ndarray.{_COMPARISON_NAMES[key]}"
    return operation


_COMPARISON_NAMES = {"=": "__eq__", "!=": "__ne__", ">": "__gt__", "<": "__lt__", ">=": "__ge__", "<=": "__le__"}

ENGINES_EMPTY_CELL = _engine.empty_cell()
ENGINES_OPERATORS = {**{key: _comparison(key) for key in _COMPARISON_NAMES}, "in": _in_operator}

globals().update(_members("miscellaneous"))

_follow(__name__)
