"""A date built-in's column of dates (and None), as later operators and
built-ins see it: exactly the array of the same dates written out in the
formula."""
import datetime

import pytest
from expected_values import typed

from expression import Expression

ENGINE = Expression()
TEXTS = ["20230115", "bad", None, "20240210", "99991231", "00010101", "20230115"]
# The month ends of TEXTS, as a formula writes them.
WRITTEN = ('[cast_date("20230131"), None, None, cast_date("20240229"), cast_date("99991231"), '
           'cast_date("00010131"), cast_date("20230131")]')
COLUMN = "get_last_day_of_month(d)"

FORMULAS = [
    "X", "X == None", "X != None", "X == X", "X + 1", "X > X", "X in X", "not X", "len(X)", "count(X)", "first(X)",
    "last(X)", "at(X, 3)", "cast_string(X)", 'str_concat(X, "!")', 'join(X, ",")', "str_len(X)", "is_empty(X)",
    "drop_none(X)", "all(X)", "any(X)", "get_year(X)", "get_day_of_week(X)", "is_last_day_of_month(X)",
    "get_first_day_of_year(X)", "to_iso_format(X)", "to_ordinal_days(X)", 'next_bizday(X, "ANBIMA")',
    'is_bday(X, "ANBIMA")', 'date_delta(X, 1, "D")', 'dates_diff(X, X, "D")', "sort(X)", "unique(X)",
    "shift(X, 1)", "slice(X, 1, 3)", "flip(X)", "concatenate(X, X)", "append(X, 1)", "insert(X, 0, 5)",
    "delete(X, 0)", "filter(X, X != None)", "map(X, X == None, 0)", "[X, X]", "X if True else 0",
]


def outcome(formula):
    try:
        return typed(ENGINE.solve(formula, {"d": TEXTS}))
    except Exception as e:  # the exception is the outcome compared
        return (type(e), str(e))


@pytest.mark.parametrize("formula", FORMULAS)
def test_date_results_behave_as_the_dates_written_out(formula):
    assert outcome(formula.replace("X", COLUMN)) == outcome(formula.replace("X", WRITTEN))


def test_date_results_reach_the_caller_as_compact_texts():
    assert ENGINE.solve(COLUMN, {"d": TEXTS}) == ["20230131", None, None, "20240229", "99991231", "00010131",
                                                  "20230131"]
    # A date column of one kind all through, and one that turns mixed part way.
    assert ENGINE.solve("get_first_day_of_month(d)", {"d": ["20230115"] * 3}) == ["20230101"] * 3
    assert ENGINE.solve("cast_date(d, 7)", {"d": ["20230115", "x", "20230116"]}) == ["20230115", 7, "20230116"]


# Long date columns of each make-up an answer meets on its way to the caller:
# dates repeating within a few days, up to the span of half as many days as
# there are dates and just over it, one day alone, no date twice, the first
# and last days of the calendar, a column too short to look for repeats; with
# None among them (every `none_every`-th) or not. (count, first ordinal, days
# spanned, none_every)
LONG_COLUMNS = {
    "repeats within a month": (1000, 738000, 30, 0),
    "repeats within a month, with None": (1000, 738000, 30, 7),
    "span of half the count": (100, 738000, 50, 0),
    "span just over half the count": (100, 738000, 51, 4),
    "one day": (200, 738000, 1, 0),
    "no date twice": (1000, 700000, 1000, 3),
    "the calendar's first days": (300, 1, 100, 5),
    "the calendar's last days": (300, datetime.date.max.toordinal() - 99, 100, 0),
    "short": (63, 738000, 2, 0),
}


def compact(day):
    return f"{day.year:04d}{day.month:02d}{day.day:02d}"  # strftime writes year 1 as "1"


@pytest.mark.parametrize("count, first, span, none_every", LONG_COLUMNS.values(), ids=LONG_COLUMNS.keys())
def test_long_date_results_reach_the_caller_as_compact_texts(count, first, span, none_every):
    days = [None if none_every and k % none_every == 0 else datetime.date.fromordinal(first + k * 7919 % span)
            for k in range(count)]
    texts = [d and compact(d) for d in days]
    assert ENGINE.solve("cast_date(d)", {"d": texts}) == texts
    before = [d and compact(d - datetime.timedelta(days=1)) if d != datetime.date.min else None for d in days]
    assert ENGINE.solve('date_delta(d, -1, "D")', {"d": texts}) == before


# A field of dates some of which are missing, wherever the None places fall
# (a column kept as its ints and their None places), and the same ints and
# None written out; "bad" stands for an unreadable date.
FIELD_INPUTS = [
    ([None, "20230115", "bad", "20240210", None], "[None, 2023, None, 2024, None]"),
    (["20230115", None, "20240210", "bad"], "[2023, None, 2024, None]"),
    (["20230115", "20240210", None], "[2023, 2024, None]"),
    ([None, None, "bad"], "[None, None, None]"),
    ([None, "20230115", "20240210"], "[None, 2023, 2024]"),
]
FIELD_FORMULAS = [
    "X", "X == None", "X + 1", "X == X", "X in X", "len(X)", "first(X)", "last(X)", "cast_string(X)",
    "drop_none(X)", "sort(X)", "unique(X)", "shift(X, 1)", "filter(X, X != None)", "map(X, X == None, 0)",
    "[X, X]", "concatenate(X, X)", "append(X, 1.5)", "str_concat(X, \"!\")",
]


@pytest.mark.parametrize("dates, written", FIELD_INPUTS)
@pytest.mark.parametrize("formula", FIELD_FORMULAS)
def test_fields_with_missing_dates_behave_as_the_ints_written_out(formula, dates, written):
    def outcome_of(text):
        try:
            return typed(ENGINE.solve(text, {"d": dates}))
        except Exception as e:  # the exception is the outcome compared
            return (type(e), str(e))

    assert outcome_of(formula.replace("X", "get_year(d)")) == outcome_of(formula.replace("X", written))
