"""The date built-ins on one set of dates in every form a caller hands them: a list, an object
ndarray (pandas' `to_numpy()`), a list with None, a numpy text array, and a list holding a
text beyond Latin-1 and an unreadable date. Each form answers what the plain list answers
at the places it shares with it, None elsewhere, with the warnings a call per element logs;
the fields agree with Python's datetime."""
import datetime
import logging

import numpy as np
import pytest
from date_expect import BASE_LOGGER, cast_warnings, date_of

from expression import Expression

ENGINE = Expression()

# Weekdays and weekends, a leap day, year ends, and a date-time text.
DATES = ["20240229", "20231231", "20240105", "20240302 10:30:00", "19991231", "20240101", "20240615", "20240108"]


def _next_bizday(day):
    day += datetime.timedelta(days=1)
    while day.weekday() >= 5:
        day += datetime.timedelta(days=1)
    return day


def _compact(day):
    return day.strftime("%Y%m%d")


# Each built-in with its answer for a readable date, from Python's datetime.
BUILTINS = [
    ("get_year(X)", lambda day: day.year),
    ("get_month(X)", lambda day: day.month),
    ("get_month_name(X)", lambda day: day.strftime("%B")),
    ('to_date_format(X, "%d/%m/%Y")', lambda day: day.strftime("%d/%m/%Y")),
    ("is_bday(X)", lambda day: day.weekday() < 5),
    ("next_bizday(X)", lambda day: _compact(_next_bizday(day))),
    ('date_delta(X, 3, "D")', lambda day: _compact(day + datetime.timedelta(days=3))),
    ('dates_diff(X, "20240101", "D")', lambda day: (datetime.date(2024, 1, 1) - day).days),
    ('dates_diff(X, X, "D")', lambda day: 0),
    ("to_iso_format(X)", lambda day: DATETIME_ISO.get(day, day.isoformat())),
]
# The ISO text of the one date-time of DATES, whose date alone the table's answers get.
DATETIME_ISO = {datetime.date(2024, 3, 2): "2024-03-02T10:30:00+00:00"}
# Built-ins that read the texts themselves (a column of dates is no input of theirs).
TEXT_READERS = [("from_iso_format(X)", _compact)]


def _with(places):
    """DATES with the given positions replaced: {position: element}."""
    return [places.get(i, d) for i, d in enumerate(DATES)]


# Each form: the column as handed over, and its elements one by one as a single call takes them.
FORMS = {
    "list": DATES,
    "object ndarray": np.array(DATES, dtype=object),
    "list with None": _with({1: None, 4: None}),
    "object ndarray with None": np.array(_with({0: None, 6: None}), dtype=object),
    "numpy U array": np.array(DATES),
    "wide text and unreadable date": _with({2: "2024\u4e00\u4e8c01", 5: "2024-13-45"}),
    "numpy U array with a wide text and an unreadable date": np.array(_with({3: "\u4e00", 7: "20241345"})),
}


def _solve(formula, value, column="d"):
    """The built-in with X standing for `column`, a formula of the variable d."""
    return ENGINE.solve(formula.replace("X", column), {"d": value})


@pytest.fixture
def warnings_kept(caplog):
    caplog.set_level(logging.WARNING, logger=BASE_LOGGER)
    return caplog


@pytest.mark.parametrize("form", list(FORMS))
@pytest.mark.parametrize("formula, field", BUILTINS + TEXT_READERS, ids=[b[0] for b in BUILTINS + TEXT_READERS])
def test_every_form_answers_as_the_plain_list(formula, field, form, warnings_kept):
    column = FORMS[form]
    answers = _solve(formula, column)
    warnings = cast_warnings(warnings_kept)
    plain = _solve(formula, DATES)
    assert len(answers) == len(DATES)
    for i, element in enumerate(column):
        readable = element is not None and str(element) == DATES[i]
        assert answers[i] == (plain[i] if readable else None), (i, element)
        if readable:
            assert plain[i] == field(date_of(DATES[i])), DATES[i]
    # The warnings of a call per element, in order, each element handed over as the array the
    # column becomes holds it (a list of texts gives numpy texts, one with None Python's).
    warnings_kept.clear()
    singles = [_solve(formula, element) for element in np.asarray(column)]
    assert answers == singles
    assert warnings == cast_warnings(warnings_kept)


@pytest.mark.parametrize("formula, field", BUILTINS, ids=[b[0] for b in BUILTINS])
def test_date_results_read_back_as_dates(formula, field):
    """A column of dates (and None) made by one built-in is read by the next as it is."""
    nested = _solve(formula, FORMS["list with None"], "next_bizday(d)")
    each = [None if d is None else field(_next_bizday(date_of(d))) for d in FORMS["list with None"]]
    assert nested == each


# Periods paired with DATES, in every form a caller hands them.
PERIODS = [3, -1, 0, 40, 2, 1, -400, 7]
PERIOD_FORMS = {
    "list": PERIODS,
    "tuple": tuple(PERIODS),
    "object ndarray": np.array(PERIODS, dtype=object),
    "numpy int array": np.array(PERIODS),
    "list with None": [None if i in (1, 5) else p for i, p in enumerate(PERIODS)],
    "object ndarray with None": np.array([None if i in (0, 7) else p for i, p in enumerate(PERIODS)], dtype=object),
}


@pytest.mark.parametrize("form", list(PERIOD_FORMS))
@pytest.mark.parametrize("unit", ["D", "B", "M"])
def test_date_delta_pairs_every_form_of_periods(form, unit):
    """Each pair answers as a call of its own; None where the period is None, Python's shift for "D"."""
    periods = PERIOD_FORMS[form]
    formula = f'date_delta(d, p, "{unit}")'
    answers = ENGINE.solve(formula, {"d": DATES, "p": periods})
    singles = [ENGINE.solve(formula, {"d": d, "p": p}) for d, p in zip(DATES, periods)]
    assert answers == singles
    if unit == "D":
        shifted = [None if p is None else _compact(date_of(d) + datetime.timedelta(days=int(p)))
                   for d, p in zip(DATES, periods)]
        assert answers == shifted
