"""The business-day built-ins against numpy's busday functions, given each
calendar's holiday list, on random dates of 2001-2099 (a sample under the
sanitizer build)."""
import datetime as pydt
import os

import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
N = 2_000 if SANITIZED else 100_000
FIRST, LAST = np.datetime64("2001-01-01"), np.datetime64("2099-12-31")


def holidays(calendar):
    if calendar is None:
        return np.array([], dtype="datetime64[D]")
    days = internals.dates_holidays(calendar, list(range(2000, 2101)))
    return np.array([pydt.date(*day) for day in days], dtype="datetime64[D]")


def random_days(seed, n=N):
    rng = np.random.default_rng(seed)
    return (FIRST + rng.integers(0, (LAST - FIRST).astype(int) + 1, n)).astype("datetime64[D]")


def compact(days):
    """Compact texts of datetime64 days: an array for an array, a str for one day."""
    texts = np.char.replace(np.datetime_as_string(days), "-", "")
    return texts if texts.ndim else str(texts)


def as_dates(days):
    return [None if x is None else pydt.date.fromisoformat(x[:4] + "-" + x[4:6] + "-" + x[6:]) for x in days]


@pytest.fixture(params=["ANBIMA", "BR", None])
def calendar(request):
    return request.param


def test_next_previous_and_is_bday(calendar):
    days = random_days(1)
    hol = holidays(calendar)
    texts = compact(days)
    ours = {name: ENGINE.solve(f"{name}(d, c)", {"d": texts, "c": calendar})
            for name in ("next_bizday", "previous_bizday", "is_bday")}
    assert as_dates(ours["next_bizday"]) == np.busday_offset(days, 1, roll="backward", holidays=hol).tolist()
    assert as_dates(ours["previous_bizday"]) == np.busday_offset(days, -1, roll="forward", holidays=hol).tolist()
    assert ours["is_bday"] == np.is_busday(days, holidays=hol).tolist()


def test_business_day_deltas_and_differences(calendar):
    days, ends = random_days(2), random_days(3)
    hol = holidays(calendar)
    periods = np.random.default_rng(4).integers(-40, 41, N)
    periods[periods == 0] = 1
    shifted = internals.call_builtin("date_delta", compact(days), periods, "B", calendar)
    expected = np.where(periods > 0, np.busday_offset(days, periods, roll="backward", holidays=hol),
                        np.busday_offset(days, periods, roll="forward", holidays=hol))
    assert as_dates(shifted) == expected.tolist()
    # (start, end] for differences; [start, end) for the superseded range.
    diffs = ENGINE.solve('dates_diff(a, b, "B", c)', {"a": compact(days), "b": compact(ends), "c": calendar})
    assert diffs == np.busday_count(days + 1, ends + 1, holidays=hol).tolist()
    for a, b in list(zip(compact(days), compact(ends)))[:N // 50]:
        got = internals.call_builtin("days_range", a, b, "B", calendar)
        lo, hi = sorted([np.datetime64(f"{a[:4]}-{a[4:6]}-{a[6:]}"), np.datetime64(f"{b[:4]}-{b[4:6]}-{b[6:]}")])
        assert got == (1.0 if a <= b else -1.0) * np.busday_count(lo, hi, holidays=hol)


def test_positions_in_and_around_a_month(calendar):
    days = random_days(5, N // 20)
    hol = holidays(calendar)
    weekdays = ["Mon", "Tue", "Wed", "Thu", "Fri"]
    for i, day in enumerate(days):
        text = compact(day)
        k = i % 3 + 1
        position = ["first", "second", "third"][k - 1]
        after = internals.call_builtin("bizday_after_specific_day", position, text, calendar)
        before = internals.call_builtin("bizday_before_specific_day", position, text, calendar)
        assert after == compact(np.busday_offset(day, k, roll="backward", holidays=hol))
        assert before == compact(np.busday_offset(day, -k, roll="forward", holidays=hol))
        wkd = weekdays[i % 5]
        mask = [w == wkd for w in weekdays] + [False, False]
        after = internals.call_builtin("bizday_after_specific_weekday", position, wkd, text, calendar)
        before = internals.call_builtin("bizday_before_specific_weekday", position, wkd, text, calendar)
        assert after == compact(np.busday_offset(day, k - 1, roll="forward", weekmask=mask, holidays=hol))
        assert before == compact(np.busday_offset(day - 1, 1 - k, roll="backward", weekmask=mask, holidays=hol))
        month = day.astype("datetime64[M]")
        nth = i % 23 + 1
        expected = np.busday_offset(month, nth - 1, roll="forward", holidays=hol)
        want = compact(expected) if expected.astype("datetime64[M]") == month else None
        suffix = "th" if 10 <= nth % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(nth % 10, "th")
        assert internals.call_builtin("nth_bizday", f"{nth}{suffix}", int(str(month)[5:]), int(str(month)[:4]),
                                      calendar) == want
