"""Time-of-day getters: the clock of a date-time; a plain date has none."""
import datetime

import numpy as np
import pytest

from date_expect import cast_warnings, forced
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
CLOCK = {"get_hour": lambda t: t.hour, "get_minute": lambda t: t.minute, "get_second": lambda t: t.second}


@pytest.mark.parametrize("getter,value,expected", [
    ("get_hour", "20231231 23:59:59", 23), ("get_hour", "20240521 14:54:23", 14),
    ("get_minute", "20231231 23:59:59", 59), ("get_minute", "20240521 14:54:23", 54),
    ("get_second", "20231231 23:59:50", 50), ("get_second", "20240521 14:54:23", 23),
    ("get_hour", "20240521 00:00:00", 0),
])
def test_clock_answers(getter, value, expected):
    assert typed(ENGINE.solve(f"{getter}(a)", {"a": value})) == typed(expected)


@pytest.mark.parametrize("getter", list(CLOCK))
def test_a_plain_date_has_no_clock_and_no_warning(caplog, getter):
    assert internals.call_builtin(getter, "20230101") is None
    assert ENGINE.solve(f'{getter}(today())', {}) is None
    assert cast_warnings(caplog) == []


@pytest.mark.parametrize("getter", list(CLOCK))
def test_no_date_is_none_with_the_cast_warning(caplog, getter):
    values = [(None, "NoneType"), ("2023-07-04", "str"), ("20231515", "str"), (141212, "int"),
              ("20231231 23:59:60", "str")]
    for value, _ in values:
        assert internals.call_builtin(getter, value) is None
    assert cast_warnings(caplog) == [forced(v, k) for v, k in values]


@pytest.mark.parametrize("getter,texts,expected", [
    ("get_hour", [None, "20230101", "20231231 23:59:59"], [None, None, 23]),
    ("get_minute", [None, "20230101", "20231231 23:59:59"], [None, None, 59]),
    ("get_second", [None, "20230101", "20231231 23:59:50"], [None, None, 50]),
])
def test_clock_arrays(getter, texts, expected):
    same(internals.call_builtin_raw(getter, np.array(texts, dtype=object)), np.array(expected, dtype=object))
    same(internals.call_builtin_raw(getter, np.array(texts[1:])), np.array(expected[1:], dtype=object))
    same(internals.call_builtin_raw(getter, np.array([], dtype=object)), np.array([]))


@pytest.mark.parametrize("getter", list(CLOCK))
def test_clock_matches_python_datetime_on_generated_times(getter):
    rng = np.random.default_rng(5)
    moments = [datetime.datetime(2000, 1, 1) + datetime.timedelta(seconds=int(s))
               for s in rng.integers(0, 86400 * 365 * 30, 300)]
    texts = np.array([t.strftime("%Y%m%d %H:%M:%S") for t in moments])
    same(internals.call_builtin_raw(getter, texts), np.array([CLOCK[getter](t) for t in moments]))
    # A date-time made in the formula keeps its own clock.
    assert ENGINE.solve(f"{getter}(from_timestamp(1677776015, True))", {}) == CLOCK[getter](
        datetime.datetime(2023, 3, 2, 16, 53, 35))


@pytest.mark.parametrize("getter", list(CLOCK))
def test_clock_refusals(getter):
    with pytest.raises(TypeError) as e:
        internals.call_builtin(getter, "20230101 10:00:00", None)
    assert str(e.value) == f"func_{getter} takes 1 arguments but 2 was given."
    with pytest.raises(ValueError) as e:
        internals.call_builtin(getter, ["20230101 10:00:00"])
    assert str(e.value) == "Input value must be a a NumPy array."
