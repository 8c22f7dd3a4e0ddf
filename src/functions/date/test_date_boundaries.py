"""Period boundaries: first and last (business) days of weeks, months, quarters and years."""
import calendar as pycalendar
import datetime

import numpy as np
import pytest

from date_expect import cast_warnings, expect_refusal, forced
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
D = datetime.date
PERIODS = ["week", "month", "quarter", "year"]
GETS = [f"get_{w}_day_of_{p}" for w in ("first", "last") for p in PERIODS]
TESTS = [f"is_{w}_day_of_{p}" for w in ("first", "last") for p in PERIODS]


@pytest.fixture(autouse=True)
def br_calendar_as_built():
    internals.dates_reset_holidays("BR")
    yield
    internals.dates_reset_holidays("BR")


def _ymd(text):
    return int(text[:4]), int(text[4:6]), int(text[6:8])


def solve(name, date, bdays=None, calendar=None):
    args = "a" if bdays is None else f"a, {bdays}" if calendar is None else f'a, {bdays}, "{calendar}"'
    return ENGINE.solve(f"{name}({args})", {"a": date})


# (built-in, date, bdays, calendar, holidays added to "BR", answer); None leaves an argument out.
ROWS = [
    ("get_first_day_of_week", "20230614", None, None, [], "20230611"),
    ("get_first_day_of_week", "20230616", None, None, [], "20230611"),
    ("get_first_day_of_week", "20230617", None, None, [], "20230611"),
    ("get_first_day_of_week", "20230618", None, None, [], "20230618"),
    ("get_first_day_of_week", "20230614", True, None, [], "20230612"),
    ("get_first_day_of_week", "20230618", True, None, [], "20230619"),
    ("get_first_day_of_week", "20230614", False, "BR", ["20230611"], "20230612"),
    ("get_first_day_of_week", "20230618", False, "BR", ["20230619"], "20230618"),
    ("get_first_day_of_week", "20230618", True, "BR", ["20230619"], "20230620"),
    ("is_first_day_of_week", "20230611", False, "BR", ["20230612"], True),
    ("is_first_day_of_week", "20230611", False, "BR", ["20230611"], False),
    ("is_first_day_of_week", "20230613", True, "BR", ["20230612"], True),
    ("is_first_day_of_week", "20230611 23:59:50", None, None, [], True),
    ("get_last_day_of_week", "20230702", None, None, [], "20230708"),
    ("get_last_day_of_week", "20230703", None, None, [], "20230708"),
    ("get_last_day_of_week", "20230707", None, None, [], "20230708"),
    ("get_last_day_of_week", "20230708 23:59:50", None, None, [], "20230708"),
    ("get_last_day_of_week", "20230702", None, None, ["20230708"], "20230708"),
    ("get_last_day_of_week", "20230702", False, "BR", ["20230708"], "20230707"),
    ("get_last_day_of_week", "20230702", False, "BR", ["20230707"], "20230708"),
    ("get_last_day_of_week", "20230702", True, "BR", ["20230707"], "20230706"),
    ("get_last_day_of_week", "20230702", True, "BR", ["20230708"], "20230707"),
    ("is_last_day_of_week", "20230609", True, None, ["20230609"], True),
    ("is_last_day_of_week", "20230610", True, None, [], False),
    ("is_last_day_of_week", "20230610", False, "BR", ["20230609"], True),
    ("is_last_day_of_week", "20230608", True, "BR", ["20230609"], False),
    ("get_first_day_of_month", "20230114", None, None, [], "20230101"),
    ("get_first_day_of_month", "20230114", True, None, [], "20230102"),
    ("get_first_day_of_month", "20230414", True, None, [], "20230403"),
    ("get_first_day_of_month", "20230414", False, "BR", ["20230403"], "20230401"),
    ("get_first_day_of_month", "20230414", True, "BR", ["20230403"], "20230404"),
    ("get_first_day_of_month", "20230114", False, "BR", ["20230102"], "20230103"),
    ("get_first_day_of_month", "20230114", True, "BR", ["20230102"], "20230103"),
    ("get_first_day_of_month", "20230601", False, "BR", ["20230601"], "20230602"),
    ("is_first_day_of_month", "20230402", False, "BR", ["20230401"], True),
    ("is_first_day_of_month", "20230602 23:59:50", None, None, [], False),
    ("get_last_day_of_month", "20230914", None, None, [], "20230930"),
    ("get_last_day_of_month", "20240214", None, None, [], "20240229"),
    ("get_last_day_of_month", "20200214", True, None, [], "20200228"),
    ("get_last_day_of_month", "20240214", True, None, ["20240229"], "20240229"),
    ("get_last_day_of_month", "20240214", False, "BR", ["20240229"], "20240228"),
    ("get_last_day_of_month", "20230630", True, "BR", ["20230630"], "20230629"),
    ("get_last_day_of_month", "20230614", False, "BR", ["20230629"], "20230630"),
    ("is_last_day_of_month", "20230930", False, "BR", ["20230929"], True),
    ("is_last_day_of_month", "20230928", True, "BR", ["20230929"], True),
    ("get_first_day_of_quarter", "20230214", None, None, [], "20230101"),
    ("get_first_day_of_quarter", "20230514", None, None, [], "20230401"),
    ("get_first_day_of_quarter", "20230824", True, None, [], "20230703"),
    ("get_first_day_of_quarter", "20231114", True, None, [], "20231002"),
    ("get_first_day_of_quarter", "20230514", False, "BR", ["20230401"], "20230402"),
    ("get_first_day_of_quarter", "20230824", False, "BR", ["20230801"], "20230701"),
    ("get_first_day_of_quarter", "20231114", True, "BR", ["20231002"], "20231003"),
    ("is_first_day_of_quarter", "20230403", True, None, [], True),
    ("is_first_day_of_quarter", "20230401", True, None, [], False),
    ("get_last_day_of_quarter", "20230802", None, None, [], "20230930"),
    ("get_last_day_of_quarter", "20231102 23:59:50", None, None, [], "20231231"),
    ("get_last_day_of_quarter", "20230202", False, "BR", ["20230331"], "20230330"),
    ("get_last_day_of_quarter", "20230202", True, "BR", ["20230330"], "20230331"),
    ("is_last_day_of_quarter", "20231230", False, "BR", ["20231231"], True),
    ("is_last_day_of_quarter", "20210330", None, None, [], False),
    ("is_last_day_of_quarter", "20210331", None, None, [], True),
    ("get_first_day_of_year", "20220214", None, None, [], "20220101"),
    ("get_first_day_of_year", "20220214", True, None, [], "20220103"),
    ("get_first_day_of_year", "20210214", True, None, [], "20210101"),
    ("get_first_day_of_year", "20230214", False, "BR", ["20230101"], "20230102"),
    ("get_first_day_of_year", "20230214", True, "BR", ["20230101"], "20230102"),
    ("get_first_day_of_year", "20230214", False, "BR", ["20230101", "20230102"], "20230103"),
    ("get_first_day_of_year", "20230214", True, "BR", ["20230101", "20230102"], "20230103"),
    ("get_first_day_of_year", "20230214", True, "BR", ["20230101", "20230103"], "20230102"),
    ("is_first_day_of_year", "20230101", True, None, [], False),
    ("get_last_day_of_year", "20230202", None, None, [], "20231231"),
    ("get_last_day_of_year", "20230202", False, "BR", ["20231229"], "20231231"),
    ("get_last_day_of_year", "20230202", True, "BR", ["20231229"], "20231228"),
    ("is_last_day_of_year", "20231230", False, "BR", ["20231231"], True),
    ("is_last_day_of_year", "20221230", False, "BR", ["20221231"], True),
    ("is_last_day_of_year", "20211230", False, "BR", ["20211231"], True),
    ("is_last_day_of_year", "20231231", True, None, [], False),
    ("is_last_day_of_year", "20231229", True, None, [], True),
    # The first day of the year is a holiday of "BR" itself, and 2023-06-08 too.
    ("get_first_day_of_year", "20230214", False, "BR", [], "20230102"),
    ("get_first_day_of_year", "20250527", False, None, [], "20250101"),
    ("is_last_day_of_week", "20230607", True, "BR", [], False),
    ("get_last_day_of_week", "20230605", True, "BR", [], "20230609"),
]


@pytest.mark.parametrize("name,date,bdays,calendar,holidays,expected", ROWS)
def test_boundary_rows(name, date, bdays, calendar, holidays, expected):
    for holiday in holidays:
        internals.dates_add_holiday("BR", _ymd(holiday))
    assert typed(solve(name, date, bdays, calendar)) == typed(expected)


def test_holidays_are_read_at_every_call():
    assert solve("get_last_day_of_month", "20230614", True, "BR") == "20230630"
    internals.dates_add_holiday("BR", (2023, 6, 30))
    assert solve("get_last_day_of_month", "20230614", True, "BR") == "20230629"
    internals.dates_reset_holidays("BR")
    assert solve("get_last_day_of_month", "20230614", True, "BR") == "20230630"


def _oracle(name, d, bizdays, holidays):
    """The boundary walked day by day with Python's dates."""
    kind = name.rsplit("_", 1)[1]
    if kind == "week":
        # OverflowError "date value out of range" for the weeks reaching past the ends of the range.
        start = d - datetime.timedelta(days=(d.weekday() + 1) % 7)
        end = start + datetime.timedelta(days=6)
    elif kind == "month":
        start, end = d.replace(day=1), d.replace(day=pycalendar.monthrange(d.year, d.month)[1])
    elif kind == "quarter":
        first = (d.month - 1) // 3 * 3 + 1
        start = D(d.year, first, 1)
        end = D(d.year, first + 2, pycalendar.monthrange(d.year, first + 2)[1])
    else:
        start, end = D(d.year, 1, 1), D(d.year, 12, 31)
    days = [start + datetime.timedelta(days=k) for k in range((end - start).days + 1)]
    good = [x for x in days if x not in holidays and (not bizdays or x.weekday() < 5)]
    answer = (good[0] if "first" in name else good[-1]) if good else None
    if name.startswith("is_"):
        return answer == d
    return None if answer is None else f"{answer.year:04d}{answer.month:02d}{answer.day:02d}"


@pytest.mark.parametrize("name", GETS + TESTS)
def test_boundaries_match_a_day_by_day_walk_on_generated_dates(name):
    rng = np.random.default_rng(len(name))
    dates = [D.fromordinal(int(o)) for o in rng.integers(1, D.max.toordinal() + 1, 60)]
    dates += [D(1, 1, 1), D(9999, 12, 31), D(2024, 2, 29), D(2023, 12, 31), D(2024, 1, 1)]
    if name.endswith("week"):  # the weeks reaching past the range raise (see below)
        dates = [d for d in dates if D(1, 1, 7) <= d <= D(9999, 12, 25)]
    texts = np.array([f"{d.year:04d}{d.month:02d}{d.day:02d}" for d in dates])
    years = sorted({y for d in dates for y in (d.year - 1, d.year, d.year + 1) if 1 <= y <= 9999})
    br = {D(*k) for k in internals.dates_holidays("BR", years)}
    for bizdays in (False, True):
        for calendar, holidays in ((None, set()), ("BR", br)):
            got = internals.call_builtin(name, texts, bizdays, calendar)
            assert got == [_oracle(name, d, bizdays, holidays) for d in dates], (bizdays, calendar)


@pytest.mark.parametrize("name", GETS + TESTS)
def test_missing_dates_give_none_or_false_with_the_cast_warning(caplog, name):
    missing = False if name.startswith("is_") else None
    values = [(None, "NoneType"), ("Invalid", "str"), ("invalid", "str"), ("20231515", "str"), ("2023-07-04", "str"),
              (20230614, "int"), (20230614.0, "float"), (True, "bool")]
    for value, _ in values:
        # The options are not asked of a missing date, not even a calendar nobody knows.
        assert typed(internals.call_builtin(name, value, True, "Atlantis")) == typed(missing)
    assert cast_warnings(caplog) == [forced(v, k) for v, k in values]


@pytest.mark.parametrize("name", GETS + TESTS)
def test_every_form_of_one_day_answers_alike(caplog, name):
    forms = ["20230702 12:00:00", "20230702", "from_iso_format(a)", "from_iso_format(a, True)"]
    answers = {typed(ENGINE.solve(f"{name}(a)" if not f.startswith("from") else f"{name}({f})",
                                  {"a": f if not f.startswith("from") else "2023-07-02T08:15:00"}))
               for f in forms}
    assert len(answers) == 1
    # A date another built-in answered is a date here too, with no warning.
    assert typed(ENGINE.solve(f"{name}(get_first_day_of_month(a))", {"a": "20230702"})) == typed(
        ENGINE.solve(f"{name}(a)", {"a": "20230701"}))
    assert cast_warnings(caplog) == []


@pytest.mark.parametrize("name", GETS + TESTS)
def test_text_arrays_answer_as_their_elements(caplog, name):
    values = ["20230609", "x", "20230610 10:00:00", "", "20231515", "20230611"]
    text_array = internals.call_builtin_raw(name, np.array(values), True, "BR")
    text_warnings = cast_warnings(caplog)
    caplog.clear()
    same(text_array, internals.call_builtin_raw(name, np.array(values, dtype=object), True, "BR"))
    assert text_warnings == [forced(v, "numpy.str_") for v in ("x", "", "20231515")]
    assert cast_warnings(caplog) == [forced(v, "str") for v in ("x", "", "20231515")]


def test_array_results_and_their_kinds():
    same(internals.call_builtin_raw("get_last_day_of_quarter",
                                    np.array([None, "20230202", "20230502", "20230802", "20231102 23:59:50"],
                                             dtype=object)),
         np.array([None, D(2023, 3, 31), D(2023, 6, 30), D(2023, 9, 30), D(2023, 12, 31)], dtype=object))
    same(internals.call_builtin_raw("is_last_day_of_week",
                                    np.array([None, "20230609", "20230610", "20230611 23:59:50"], dtype=object)),
         np.array([False, False, True, False]))
    same(internals.call_builtin_raw("is_first_day_of_month",
                                    np.array([None, "20230601", "20230602 23:59:50"], dtype=object)),
         np.array([False, True, False]))
    assert ENGINE.solve("get_last_day_of_month(a)", {"a": [None, "20240214"]}) == [None, "20240229"]
    for name in GETS + TESTS:
        same(internals.call_builtin_raw(name, np.array([], dtype=object)), np.array([]))


# The weeks of the first and last days begin on 0000-12-31 and end on
# 10000-01-01, outside the range: every week built-in refuses their days, as
# the date oracle refuses to reach those bounds. Months, quarters and years at
# the ends lie inside the range and answer.
@pytest.mark.parametrize("date", ["00010101", "00010106", "99991226", "99991231"])
@pytest.mark.parametrize("name", [n for n in GETS + TESTS if n.endswith("week")])
def test_weeks_reaching_past_the_range_raise(name, date):
    d = D(*_ymd(date))
    for bdays, calendar in ((False, None), (True, None), (True, "BR")):
        with pytest.raises(OverflowError, match="^date value out of range$"):
            _oracle(name, d, bdays, set())
        with pytest.raises(OverflowError, match="^date value out of range$"):
            solve(name, date, bdays, calendar)
        with pytest.raises(OverflowError, match="^date value out of range$"):
            internals.call_builtin(name, np.array(["20230614", date]), bdays, calendar)


@pytest.mark.parametrize("name", GETS + TESTS)
def test_periods_at_the_ends_of_the_range(name):
    edges = ["00010101", "00010107", "00010331", "99990101", "99991225", "99991231"]
    if name.endswith("week"):
        edges = ["00010107", "00010113", "99991219", "99991225"]
    for date in edges:
        for bdays in (False, True):
            assert solve(name, date, bdays) == _oracle(name, D(*_ymd(date)), bdays, set()), (date, bdays)


def test_a_period_without_any_qualifying_day_has_no_boundary():
    for day in range(3, 8):  # every Monday to Friday of the week of 2023-07-02 becomes a holiday
        internals.dates_add_holiday("BR", (2023, 7, day))
    assert solve("get_first_day_of_week", "20230705", True, "BR") is None
    assert solve("get_last_day_of_week", "20230705", True, "BR") is None
    assert solve("is_first_day_of_week", "20230705", True, "BR") is False
    assert solve("get_first_day_of_week", "20230705", False, "BR") == "20230702"


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("get_first_day_of_week", "20230614", False, None, 1), TypeError,
     "func_get_first_day_of_week takes 3 arguments but 4 was given."),
    (lambda: internals.call_builtin("is_last_day_of_year", "20230614", bdays=False, calendar=None, x=1), TypeError,
     "func_is_last_day_of_year takes 3 arguments but 4 was given."),
    (lambda: internals.call_builtin("get_last_day_of_month", ["20230614"]), ValueError,
     "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("get_last_day_of_month", []), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("get_last_day_of_month", "20230614", False, "Atlantis"), ValueError,
     "Unknown holiday calendar: Atlantis (known calendars: ANBIMA, BR)"),
    (lambda: internals.call_builtin("get_last_day_of_month", "20230614", False, 7), ValueError,
     "Unknown holiday calendar: 7 (known calendars: ANBIMA, BR)"),
    (lambda: internals.call_builtin("is_first_day_of_month", "20230614", np.array([True, False])), ValueError,
     "The truth value of an array with more than one element is ambiguous. Use a.any() or a.all()"),
])
def test_boundary_refusals(call, error, message):
    expect_refusal(call, error, message)


def test_options_by_keyword_and_for_every_element():
    assert internals.call_builtin("get_first_day_of_month", "20230114", bdays=True) == "20230102"
    assert internals.call_builtin("get_first_day_of_month", np.array(["20230114", "20230414"]), True, "BR") == [
        "20230102", "20230403"]
