"""Days found by their position in a month, or by business days from a day of
the month or a weekday."""
import datetime as pydt
import logging

import numpy as np
import pytest

from expected_values import same
from date_expect import BASE_LOGGER, cast_warnings, date_of, forced
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NONE_WARNING = forced("None", "NoneType")
d = date_of
warnings_of = cast_warnings


NTH_BIZDAY = [
    ("first", 11, 2024, "20241101"), ("second", 11, 2024, "20241104"), ("third", 11, 2024, "20241105"),
    ("15th", 11, 2024, "20241125"), ("1st", 1, 2023, "20230102"), ("6th", 1, 2023, "20230109"),
    ("12th", 6, 2023, "20230619"), ("10th", 10, 2023, "20231016"), ("2nd", 2, 2024, "20240202"),
    ("7th", 2, 2024, "20240209"), ("13th", 7, 2024, "20240717"), ("20th", 8, 2024, "20240828"),
    ("3rd", 3, 2025, "20250307"), ("8th", 3, 2025, "20250314"), ("14th", 8, 2025, "20250820"),
    ("21st", 9, 2025, "20250929"), ("4th", 4, 2026, "20260407"), ("9th", 4, 2026, "20260414"),
    ("16th", 9, 2026, "20260923"), ("5th", 5, 2027, "20270507"), ("11th", 5, 2027, "20270517"),
    ("18th", 10, 2027, "20271027"),
]


@pytest.mark.parametrize("day,month,year,expected", NTH_BIZDAY)
def test_nth_bizday(day, month, year, expected):
    assert ENGINE.solve("nth_bizday(d, m, y, c)", {"d": day, "m": month, "y": year, "c": "ANBIMA"}) == expected


@pytest.mark.parametrize("args,expected", [
    (("1st", 2, 2025, "ANBIMA"), "20250201"),
    (("29th", 7, 2023, "ANBIMA"), "20230729"),
    (("3rd", 1, 2027, "BR"), "20270103"),
    (("7th", 4, 2024, "BR"), "20240407"),
    (("15th", 11, 2024, "ANBIMA"), "20241115"),
    (("30th", 6, 2023, "ANBIMA"), "20230630"),
    (("12th", 12, 2024, "BR"), "20241212"),
    (("28th", 2, 2024, "ANBIMA"), "20240228"),
    (("21st", 1, 2026, "ANBIMA"), "20260121"),
    (("31st", 4, 2024), None),  # a day the month lacks
])
def test_nth_normal_day(args, expected):
    assert internals.call_builtin("nth_normal_day", *args) == expected


@pytest.mark.parametrize("name", ["nth_bizday", "nth_normal_day"])
@pytest.mark.parametrize("args,expected", [
    ((None, None, None), None),
    ((None, 11, 2024, "ANBIMA"), None),
    (("first", "eleven", 2024, "ANBIMA"), None),
    (("first", 11, "x", "ANBIMA"), None),
    (("1st", 11.9, "2024", "ANBIMA"), "20241101"),  # month and year cut to integers
    (("1st", 2**70, 2024), None),
    (("1st", 13, 2024), None),
    (("50th", 11, 2024), None),  # past the month's last day
])
def test_casts_and_silence(name, args, expected, caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert internals.call_builtin(name, *args) == expected
    assert warnings_of(caplog) == []


def test_an_integer_day_reaches_the_resolver_as_its_digits():
    with pytest.raises(ValueError) as e:
        internals.call_builtin("nth_bizday", 15, 11, 2024, "ANBIMA")
    assert str(e.value) == "Invalid date expression: 15 bizday"
    with pytest.raises(ValueError) as e:
        internals.call_builtin("nth_normal_day", "", 11, 2024)
    assert str(e.value) == "Invalid date expression:  day"


AFTER_BEFORE_DAY = [
    ("first", "20241119", "20241121", "20241118"),
    ("first", "20241111", "20241112", "20241108"),
    ("first", "20240501", "20240502", "20240430"),
    ("second", "20231225", "20231227", "20231221"),
    ("second", "20240915", "20240917", "20240912"),
    ("second", "20240315", "20240319", "20240313"),
    ("second", "20240930", "20241002", "20240926"),
    ("second", "20240801", "20240805", "20240730"),
    ("third", "20241212", "20241217", "20241209"),
    ("third", "20240229", "20240305", "20240226"),
    ("third", "20241224", "20241230", "20241219"),
    ("third", "20241231", "20250106", "20241226"),
    ("third", "20250101", "20250106", "20241227"),
]


@pytest.mark.parametrize("position,date,after,before", AFTER_BEFORE_DAY)
def test_bizday_after_and_before_a_day(position, date, after, before):
    args = {"p": position, "d": date, "c": "ANBIMA"}
    assert ENGINE.solve("bizday_after_specific_day(p, d, c)", args) == after
    assert ENGINE.solve("bizday_before_specific_day(p, d, c)", args) == before


AFTER_BEFORE_WEEKDAY = [
    ("first", "Thu", "20240725", "20240725", "20240718"),
    ("first", "Mon", "20241202", "20241202", "20241125"),
    ("second", "Mon", "20240909", "20240916", "20240826"),
    ("second", "Fri", "20240517", "20240524", "20240503"),
    ("third", "Tue", "20241119", "20241203", "20241029"),
    ("first", "Wed", "20241119", "20241127", "20241113"),
    ("first", "Wed", "20241114", "20241127", "20241113"),
    ("second", "Wed", "20241114", "20241204", "20241106"),
    ("third", "Wed", "20241114", "20241211", "20241030"),
    ("third", "Tue", "20241219", "20250107", "20241203"),
    ("third", "Wed", "20250102", "20250122", "20241204"),  # day 2 reaches the resolver as "2th day"
]


@pytest.mark.parametrize("position,weekday,date,after,before", AFTER_BEFORE_WEEKDAY)
def test_bizday_after_and_before_a_weekday(position, weekday, date, after, before):
    args = {"p": position, "w": weekday, "d": date, "c": "ANBIMA"}
    assert ENGINE.solve("bizday_after_specific_weekday(p, w, d, c)", args) == after
    assert ENGINE.solve("bizday_before_specific_weekday(p, w, d, c)", args) == before


@pytest.mark.parametrize("name,args,expected", [
    ("bizday_after_specific_day", (np.array(["first", "second", "third"]), "20241231", "ANBIMA"),
     ["20250102", "20250103", "20250106"]),
    ("bizday_before_specific_day", (np.array(["first", None, "third"], dtype=object), "20241231", "ANBIMA"),
     ["20241230", None, "20241226"]),
    ("bizday_after_specific_weekday", (np.array(["first", "second"]), "Wed", "20241114", "ANBIMA"),
     ["20241127", "20241204"]),
    ("bizday_before_specific_weekday", (np.array(["first", None], dtype=object), "Wed", "20241114", "ANBIMA"),
     ["20241113", None]),
    ("nth_bizday", (np.array(["first", "second", None], dtype=object), 11, 2024, "ANBIMA"),
     ["20241101", "20241104", None]),
    # Only the first argument is mapped: an array as the date is no date.
    ("bizday_after_specific_day", ("first", np.array(["20241119"]), "ANBIMA"), None),
    ("bizday_after_specific_weekday", ("first", "Wed", np.array(["20241119"]), "ANBIMA"), None),
    # Dates as date-time texts and values count as their day.
    ("bizday_after_specific_day", ("first", "20241119 23:00:00", "ANBIMA"), "20241121"),
    ("bizday_before_specific_weekday", ("first", "Wed", pydt.datetime(2024, 11, 14, 9), "ANBIMA"), "20241113"),
])
def test_mapping_and_date_forms(name, args, expected):
    assert internals.call_builtin(name, *args) == expected


def test_answers_are_dates():
    same(internals.call_builtin_raw("nth_bizday", np.array(["first", None], dtype=object), 11, 2024),
         np.array([d("20241101"), None], dtype=object))
    same(internals.call_builtin_raw("bizday_after_specific_weekday", "first", "Wed", d("20241114")), d("20241120"))


@pytest.mark.parametrize("name,args,warnings", [
    ("bizday_after_specific_day", (None, None, "ANBIMA"), [NONE_WARNING]),
    ("bizday_before_specific_day", (None, None, "ANBIMA"), [NONE_WARNING]),
    ("bizday_after_specific_day", (None, "20241119", "ANBIMA"), []),
    ("bizday_after_specific_weekday", (None, None, None, "ANBIMA"), [NONE_WARNING]),
    ("bizday_before_specific_weekday", ("first", None, "20241114", "ANBIMA"), []),
    ("bizday_before_specific_day", ("first", 20241119, "ANBIMA"),
     ["Datetime to_date forced to default: 20241119, <class 'int'> -> None, <class 'NoneType'>"]),
])
def test_no_answer_and_its_warnings(name, args, warnings, caplog):
    for _ in range(2):  # a second call logs the same again
        caplog.clear()
        with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
            assert internals.call_builtin(name, *args) is None
        assert warnings_of(caplog) == warnings


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("nth_bizday", "first", 11), TypeError,
     "func_nth_bizday takes 4 arguments but 2 was given."),
    (lambda: internals.call_builtin("nth_normal_day", "1st", 1, 2024, None, 5), TypeError,
     "func_nth_normal_day takes 4 arguments but 5 was given."),
    (lambda: internals.call_builtin("bizday_after_specific_day", "first"), TypeError,
     "func_bizday_after_specific_day takes 3 arguments but 1 was given."),
    (lambda: internals.call_builtin("bizday_before_specific_day", ["first"], "20241119"), ValueError,
     "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("bizday_after_specific_weekday", "first", "Wed"), TypeError,
     "func_bizday_after_specific_weekday takes 4 arguments but 2 was given."),
    (lambda: internals.call_builtin("bizday_after_specific_day", "fourth", "20241119"), ValueError,
     "Invalid date expression: fourth bizday after 19th day"),
    (lambda: internals.call_builtin("bizday_after_specific_weekday", "first", "Sunday", "20241119"), ValueError,
     "Invalid date expression: first Sunday bizday after 19th day"),
    (lambda: internals.call_builtin("nth_bizday", "first", 11, 2024, "NOPE"), ValueError,
     "Unknown holiday calendar: NOPE (known calendars: ANBIMA, BR)"),
])
def test_refusals(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message
