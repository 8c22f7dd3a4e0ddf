"""Conversions from dates: ISO text, formatted text, timestamps, ordinal day numbers."""
import datetime

import numpy as np
import pytest

from date_expect import cast_warnings, expect_refusal, forced
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
UTC = datetime.timezone.utc


@pytest.mark.parametrize("call,value,expected", [
    ("to_iso_format(a)", "20230630", "2023-06-30"),
    ("to_iso_format(a)", "20230630 12:30:45", "2023-06-30T12:30:45+00:00"),
    ("to_iso_format(a)", "00010101", "0001-01-01"),
    ("to_date_format(a)", "20230630", "20230630"),
    ("to_date_format(a)", "20230630 12:30:45", "20230630"),
    ('to_date_format(a, "%Y/%m/%d")', "20230630", "2023/06/30"),
    ('to_date_format(a, "%d/%m/%Y %H:%M:%S")', "20230630 12:30:45", "30/06/2023 12:30:45"),
    ('to_date_format(a, "%A %B %j")', "20240521", "Tuesday May 142"),
    ("to_timestamp(a)", "20230630", 1688083200.0),
    ("to_timestamp(a)", "20230630 00:00:15", 1688083215.0),
    ("to_timestamp(a)", "19691231 23:59:59", -1.0),
    ("to_ordinal_days(a)", "00010101", 1),
    ("to_ordinal_days(a)", "00011231", 365),
    ("to_ordinal_days(a)", "20230701", 738702),
    ("to_ordinal_days(a)", "20230701 23:59:59", 738702),
    ("to_ordinal_days(a)", "99991231", 3652059),
])
def test_conversion_answers(call, value, expected):
    assert typed(ENGINE.solve(call, {"a": value})) == typed(expected)


CONVERSIONS = ["to_iso_format", "to_date_format", "to_timestamp", "to_ordinal_days"]


@pytest.mark.parametrize("name", CONVERSIONS)
def test_no_date_gives_none_with_the_cast_warning(caplog, name):
    values = [(None, "NoneType"), ("Invalid", "str"), ("2023-06-30", "str"), ("20231515", "str"),
              (20230630, "int"), (True, "bool"), (float("nan"), "float")]
    for value, _ in values:
        assert internals.call_builtin(name, value) is None
    assert cast_warnings(caplog) == [forced(v, k) for v, k in values]
    same(internals.call_builtin_raw(name, np.array([], dtype=object)), np.array([]))


@pytest.mark.parametrize("name,args,values,expected", [
    ("to_iso_format", (), [None, "20230630", "20230630 12:30:45"], [None, "2023-06-30", "2023-06-30T12:30:45+00:00"]),
    ("to_date_format", ("%Y-%m-%d",), [None, "20230630", "invalid"], [None, "2023-06-30", None]),
    ("to_timestamp", (), [None, "20230630", "20230630 00:00:15"], [None, 1688083200.0, 1688083215.0]),
    ("to_ordinal_days", (), [None, "00010101", "00011231"], [None, 1, 365]),
])
def test_conversion_arrays_with_a_missing_date(name, args, values, expected):
    same(internals.call_builtin_raw(name, np.array(values, dtype=object), *args), np.array(expected, dtype=object))


def test_conversion_arrays_of_dates_only_have_the_result_kind():
    dates = np.array(["00010101", "00011231"])
    same(internals.call_builtin_raw("to_ordinal_days", dates), np.array([1, 365]))
    same(internals.call_builtin_raw("to_timestamp", dates), np.array([-62135596800.0, -62104147200.0]))
    same(internals.call_builtin_raw("to_iso_format", dates), np.array(["0001-01-01", "0001-12-31"]))
    same(internals.call_builtin_raw("to_date_format", dates, "%d.%m"), np.array(["01.01", "31.12"]))


def test_conversions_match_python_datetime_on_generated_dates():
    rng = np.random.default_rng(8)
    moments = [datetime.datetime(1, 1, 1) + datetime.timedelta(seconds=int(s))
               for s in rng.integers(0, (datetime.datetime(9999, 12, 31) - datetime.datetime(1, 1, 1)).days * 86400,
                                     300)]
    texts = [f"{t.year:04d}{t.month:02d}{t.day:02d} {t.hour:02d}:{t.minute:02d}:{t.second:02d}" for t in moments]
    aware = [t.replace(tzinfo=UTC) for t in moments]
    assert internals.call_builtin("to_iso_format", np.array(texts)) == [t.isoformat() for t in aware]
    assert internals.call_builtin("to_timestamp", np.array(texts)) == [t.timestamp() for t in aware]
    assert internals.call_builtin("to_ordinal_days", np.array(texts)) == [t.toordinal() for t in moments]
    assert internals.call_builtin("to_date_format", np.array(texts), "%d/%m %H:%M:%S %a %b %U %w") == [
        t.strftime("%d/%m %H:%M:%S %a %b %U %w") for t in moments]


def test_conversions_round_trip_with_their_reverses():
    assert ENGINE.solve("from_ordinal_days(to_ordinal_days(a))", {"a": ["20230701", "00010101", "99991231"]}) == [
        "20230701", "00010101", "99991231"]
    assert ENGINE.solve("to_iso_format(from_iso_format(a, True))", {"a": "2023-06-30T12:30:45"}) == (
        "2023-06-30T12:30:45+00:00")
    assert ENGINE.solve("to_timestamp(from_timestamp(a, True))", {"a": 1677776015}) == 1677776015.0


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("to_iso_format", "20230630", 1), TypeError,
     "func_to_iso_format takes 1 arguments but 2 was given."),
    (lambda: internals.call_builtin("to_date_format", "20230630", "%Y", 1), TypeError,
     "func_to_date_format takes 2 arguments but 3 was given."),
    (lambda: internals.call_builtin("to_timestamp", ["20230630"]), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("to_date_format", "20230630", 5), TypeError,
     "strftime() argument 1 must be str, not int"),
    (lambda: internals.call_builtin("to_date_format", "20230630", None), TypeError,
     "strftime() argument 1 must be str, not NoneType"),
])
def test_conversion_refusals(call, error, message):
    expect_refusal(call, error, message)


def test_a_format_that_is_no_text_is_not_asked_of_a_missing_date():
    assert internals.call_builtin("to_date_format", "nope", 5) is None
