"""Every holiday-aware date operation takes its holidays from
`tolvara.core.datetime.calendar.get_holidays` at each call: a function bound
there in its place is followed from the next call, asked once per call, and
its answer checked."""
import datetime
from unittest import mock

import pytest

from expression import Expression
from tolvara.core.datetime import Date, calendar

ENGINE = Expression()
OWN = calendar.get_holidays
FIRM_DAY = Date(2024, 3, 15)  # a Friday


class Firm:
    """ANBIMA's holidays and the firm's own day, counting the calls."""

    def __init__(self):
        self.calls = []

    def __call__(self, name, years):
        self.calls.append((name, list(years)))
        holidays = OWN(name, years)
        if name == "ANBIMA" and FIRM_DAY.year in years:
            holidays[FIRM_DAY] = "Firm day"
        return holidays


@pytest.fixture
def firm():
    lookup = Firm()
    calendar.get_holidays = lookup
    yield lookup
    calendar.get_holidays = OWN


def solve(formula, **variables):
    return ENGINE.solve(formula, variables)


# (formula, variables, answer with the engine's ANBIMA, answer with the firm's day added)
ROWS = [
    ('is_bday(d, "ANBIMA")', {"d": "20240315"}, True, False),
    ('is_bday(d, "BR")', {"d": "20240315"}, True, True),
    ("is_bday(d)", {"d": "20240315"}, True, True),
    ('next_bizday(d, "ANBIMA")', {"d": "20240314"}, "20240315", "20240318"),
    ('previous_bizday(d, "ANBIMA")', {"d": "20240318"}, "20240315", "20240314"),
    ('nth_bizday("11th", 3, 2024, "ANBIMA")', {}, "20240315", "20240318"),
    ('bizday_after_specific_day("first", d, "ANBIMA")', {"d": "20240314"}, "20240315", "20240318"),
    ('bizday_before_specific_weekday("first", "Fri", d, "ANBIMA")', {"d": "20240316"}, "20240315", "20240308"),
    ('dates_diff(a, b, "B", "ANBIMA")', {"a": "20240311", "b": "20240318"}, 5, 4),
    ('date_delta(d, 4, "B", "ANBIMA")', {"d": "20240311"}, "20240315", "20240318"),
    ('days_range(a, b, "B", "ANBIMA")', {"a": "20240311", "b": "20240318"}, 5.0, 4.0),
    ('get_last_day_of_week(d, True, "ANBIMA")', {"d": "20240312"}, "20240315", "20240314"),
    ('is_last_day_of_week(d, False, "ANBIMA")', {"d": "20240316"}, True, True),
    ('get_last_day_of_month(d, False, "ANBIMA")', {"d": "20240302"}, "20240331", "20240331"),
    ('is_bday(d, "ANBIMA")', {"d": ["20240314", "20240315", None, "20240318"]}, [True, True, None, True],
     [True, False, None, True]),
]


@pytest.mark.parametrize("formula, variables, own, firms", ROWS)
def test_the_built_ins_follow_the_lookup_from_the_next_call(formula, variables, own, firms):
    assert solve(formula, **variables) == own
    calendar.get_holidays = Firm()
    try:
        assert solve(formula, **variables) == firms
    finally:
        calendar.get_holidays = OWN
    assert solve(formula, **variables) == own


def test_the_package_follows_it_too(firm):
    assert not FIRM_DAY.is_business_day("ANBIMA") and FIRM_DAY.is_business_day("BR")
    assert FIRM_DAY.get_last_day_of_month(True, "ANBIMA") == Date(2024, 3, 28)  # 29 is Good Friday
    assert Date(2024, 3, 14).delta(1, "B", "ANBIMA") == Date(2024, 3, 18)
    assert Date.get_date_from_expression("next bizday", 2024, 3, 14, "ANBIMA") == Date(2024, 3, 18)
    assert FIRM_DAY not in Date.bizdays_range(Date(2024, 3, 1), Date(2024, 4, 1), "ANBIMA")
    assert sorted({name for name, _ in firm.calls}) == ["ANBIMA", "BR"]


def test_the_lookup_is_asked_for_the_years_the_call_reaches_each_once(firm):
    days = [(Date(2024, 1, 1) + datetime.timedelta(days=k)).strftime() for k in range(0, 3000, 3)]
    assert {d[:4] for d in days} == {str(y) for y in range(2024, 2033)}
    answer = solve('is_bday(d, "ANBIMA")', d=days)
    assert answer == [Date.strptime(d).is_business_day("ANBIMA") for d in days]

    def asked(formula, **variables):
        firm.calls.clear()
        solve(formula, **variables)
        years = [y for _, ys in firm.calls for y in ys]
        assert len(years) == len(set(years))  # each year once in a call
        assert all(type(y) is int for y in years)
        return {name for name, _ in firm.calls}, set(years)

    dates_years = set(range(2024, 2033))
    assert asked('is_bday(d, "ANBIMA")', d=days) == ({"ANBIMA"}, dates_years)
    assert asked('is_bday(d, "BR")', d=days) == ({"BR"}, dates_years)
    assert asked('next_bizday(d, "ANBIMA")', d=days) == ({"ANBIMA"}, dates_years)
    assert asked('is_bday(d, "ANBIMA")', d=days[:1]) == ({"ANBIMA"}, {2024})  # one date: its year alone
    # 1 000 business days from the last date reach four years on: asked as they are walked into.
    names, years = asked('date_delta(d, n, "B", "ANBIMA")', d=days, n=list(range(len(days))))
    assert names == {"ANBIMA"} and dates_years <= years <= set(range(2024, 2038))
    assert asked('is_bday(d)', d=days) == (set(), set())  # no calendar named, no holidays asked
    assert asked('get_first_day_of_month(d, True)', d=days) == (set(), set())


def test_a_far_date_asks_for_its_own_years_in_the_same_call(firm):
    assert solve('is_bday(d, "ANBIMA")', d=["20240315", "30240315"]) == [False, True]
    assert len(firm.calls) == 2 and 3024 in firm.calls[1][1] and 2024 not in firm.calls[1][1]


def test_a_lookup_may_name_calendars_of_its_own():
    def firm_calendar(name, years):
        if name == "FIRM":
            return {**OWN("ANBIMA", years), FIRM_DAY: "Firm day"}
        return OWN(name, years)

    with mock.patch("tolvara.core.datetime.calendar.get_holidays", firm_calendar):
        assert solve('next_bizday("20240314", "FIRM")') == "20240318"
    with pytest.raises(ValueError, match="Unknown holiday calendar: FIRM"):
        solve('next_bizday("20240314", "FIRM")')


@pytest.mark.parametrize("bind, unbind", [
    (lambda f: setattr(calendar, "get_holidays", f), lambda: setattr(calendar, "get_holidays", OWN)),
    (lambda f: vars(calendar).__setitem__("get_holidays", f), lambda: vars(calendar).__setitem__("get_holidays", OWN)),
    (lambda f: exec("global get_holidays\nget_holidays = f", vars(calendar), {"f": f}),
     lambda: exec("global get_holidays\nget_holidays = own", vars(calendar), {"own": OWN})),
])
def test_every_way_of_binding_is_followed(bind, unbind):
    bind(Firm())
    try:
        assert solve('is_bday("20240315", "ANBIMA")') is False
    finally:
        unbind()
    assert solve('is_bday("20240315", "ANBIMA")') is True


def test_mock_patch_and_deletion():
    with mock.patch.object(calendar, "get_holidays", Firm()):
        assert solve('is_bday("20240315", "ANBIMA")') is False
    assert solve('is_bday("20240315", "ANBIMA")') is True
    del calendar.get_holidays
    try:
        with pytest.raises(NameError, match="name 'get_holidays' is not defined"):
            solve('is_bday("20240315", "ANBIMA")')
        assert solve('is_bday("20240315")') is True
    finally:
        calendar.get_holidays = OWN
    assert solve('is_bday("20240315", "ANBIMA")') is True


@pytest.mark.parametrize("answer, error, message", [
    ([], TypeError, "get_holidays must answer a mapping of dates to holiday names, not list"),
    (None, TypeError, "get_holidays must answer a mapping of dates to holiday names, not NoneType"),
    ({"20240315": "x"}, TypeError, r"get_holidays answered a key that is no date: '20240315' \(str\)"),
    ({datetime.datetime(2024, 3, 15): "x"}, TypeError, r"a key that is no date: datetime.datetime\(2024, 3, 15, 0, 0\)"),
    ({20240315: "x"}, TypeError, r"a key that is no date: 20240315 \(int\)"),
])
def test_the_answer_is_checked(answer, error, message):
    calendar.get_holidays = lambda name, years: answer
    try:
        for call in (lambda: solve('is_bday("20240315", "ANBIMA")'), lambda: FIRM_DAY.is_business_day("ANBIMA"),
                     lambda: solve('is_bday(d, "ANBIMA")', d=["20240315"] * 3)):
            with pytest.raises(error, match=message):
                call()
    finally:
        calendar.get_holidays = OWN


def test_a_mapping_of_another_kind_serves_and_its_errors_pass_through():
    import types

    calendar.get_holidays = lambda name, years: types.MappingProxyType({FIRM_DAY: "Firm day"})
    try:
        assert solve('is_bday(d, "ANBIMA")', d=["20240315", "20240101"]) == [False, True]
    finally:
        calendar.get_holidays = OWN

    def failing(name, years):
        raise LookupError("holiday service down")

    calendar.get_holidays = failing
    try:
        with pytest.raises(LookupError, match="holiday service down"):
            solve('next_bizday("20240314", "ANBIMA")')
        assert solve('next_bizday("20240314")') == "20240315"
    finally:
        calendar.get_holidays = OWN


def test_the_lookup_is_handed_each_calendar_named_as_a_str_it_may_keep():
    kept = []

    def lookup(name, years):
        kept.append(name)
        return OWN("ANBIMA" if name == "FIRMÅ" else name, years)

    names = ["ANBIMA", "BR", "BR", "FIRMÅ", "ANBIMA", "FIRMÅ"]
    with mock.patch.object(calendar, "get_holidays", lookup):
        assert [solve(f'is_bday("20240315", "{name}")') for name in names] == [True] * len(names)
        # A second lookup bound in its place is handed the names afresh.
        with mock.patch.object(calendar, "get_holidays", lambda name, years: {**lookup(name, years), FIRM_DAY: ""}):
            assert solve('is_bday("20240315", "FIRMÅ")') is False
    assert kept == names + ["FIRMÅ"] and all(type(name) is str for name in kept)


def test_the_interpreter_ends_cleanly_with_a_lookup_still_bound():
    import subprocess
    import sys

    # A thread of its own asks the lookup too: what each thread keeps of it
    # is let go when that thread ends, the rest when the process does.
    code = """
import threading
from expression import Expression
from tolvara.core.datetime import Date, calendar
own = calendar.get_holidays
calendar.get_holidays = lambda name, years: {**own(name, years), Date(2024, 3, 15): "Firm day"}
answers = []
def solve(name):
    answers.append(Expression().solve(f'is_bday(d, "{name}")', {"d": ["20240315"]}))
worker = threading.Thread(target=solve, args=("BR",))
worker.start()
worker.join()
solve("ANBIMA")
print(answers)
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, "[[False], [False]]", "")
