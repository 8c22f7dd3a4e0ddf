"""Every built-in, called with random arguments of every kind the engine carries,
ends in a value or an ordinary Python exception: never a crash, a hang or an
exception of an unexpected kind. A C++ exception that no rule raised on purpose
reaches Python as `expression.InternalError`, and a text the engine could not
hand back as UnicodeError: both are faults. (The sanitizer build runs a shorter
sample.)"""
import datetime
import logging
import random

import numpy as np
import pytest

from code_points import sanitized
from expression import InternalError
from expression import _internals as internals

ORDINARY = (TypeError, ValueError, KeyError, IndexError, AttributeError, OverflowError, ZeroDivisionError,
            RuntimeError, MemoryError, RecursionError)

POOL = [
    None, True, False, 0, 1, -1, 2, 7, -3, 10**12, 2**63, -(2**70), 0.0, -0.0, 1.5, -2.5, float("nan"),
    float("inf"), -float("inf"), 1e308, "", "a", "abc", "20230626", "20241231 23:59:59", "2023-07-04", "ß",
    " x ", "1,2", "12.345.678/0001-95", "US0378331005", "asc", "desc", "first", "last", "sum", "mean", "D", "B",
    "M", "Y", "W", "BR", "ANBIMA", "N2", "$LN0", "=", ">", "in", "NFKC", "valid", "same", "full", "\x00", "(a+)+$",
    "[", "%Y%m%d", np.int64(3), np.float64(2.5), np.bool_(True), np.str_("x"), np.array([]), np.array([1, 2, 3]),
    np.array([1.5, np.nan, -np.inf]), np.array([True, False]), np.array(["a", "", "20230101"]),
    np.array([None, 1, "a"], dtype=object), np.array([[1, 2], [3, 4]]), np.array(5), [1, 2], [], (1,), ["a", None],
    datetime.date(2023, 1, 31), datetime.datetime(2024, 2, 29, 1, 2, 3),
    # Shapes and kinds that once read past an array: 0-d and empty arrays
    # against others, object arrays of dates.
    np.array(7.5), np.array(3), np.array([], dtype=np.int64), np.array([], dtype=object),
    np.array([datetime.date(2023, 1, 2), None], dtype=object),
    np.array([datetime.date(2023, 1, 2), datetime.date(2024, 5, 6)], dtype=object),
    np.arange(12, dtype=np.float32), np.array([2**62, -2**62]),
    # Lone surrogates, which the host's texts may hold, and counts near the size limits.
    "x\udcff", "\ud800", np.array(["20230101", "x\udcff"]), 2**31, -2**31,
]


@pytest.mark.parametrize("seed", range(2 if sanitized() else 8))
def test_random_calls_end_in_values_or_ordinary_errors(seed):
    rng = random.Random(seed)
    names = internals.builtin_names()
    logging.disable(logging.CRITICAL)  # the casts' warnings would flood the log
    try:
        for _ in range(2000 if sanitized() else 10000):
            name = rng.choice(names)
            args = [rng.choice(POOL) for _ in range(rng.randint(0, 4))]
            try:
                internals.call_builtin_raw(name, *args)
            except (InternalError, UnicodeError) as e:
                pytest.fail(f"{name}{tuple(args)!r} raised {type(e).__name__}: {e}")
            except MemoryError as e:
                if "std::" in str(e):
                    pytest.fail(f"{name}{tuple(args)!r} raised MemoryError: {e}")
            except ORDINARY:
                pass
            except Exception as e:
                pytest.fail(f"{name}{tuple(args)!r} raised {type(e).__name__}: {e}")
    finally:
        logging.disable(logging.NOTSET)
