"""Conversions to dates: ISO text, timestamps, formatted text, ordinal day numbers."""
import datetime

import numpy as np
import pytest

from date_expect import expect_refusal
from expected_values import same, typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
D = datetime.date
DT = datetime.datetime


@pytest.mark.parametrize("name,args,expected", [
    ("from_iso_format", (None,), None),
    ("from_iso_format", ("Invalid",), None),
    ("from_iso_format", ("2023-06-30T00:00:00",), D(2023, 6, 30)),
    ("from_iso_format", ("2023-06-30T12:30:45",), D(2023, 6, 30)),
    ("from_iso_format", ("2023-06-30T12:30:45", True), DT(2023, 6, 30, 12, 30, 45)),
    ("from_iso_format", ("2023-06-30T23:30:00-03:00", True), DT(2023, 7, 1, 2, 30)),
    ("from_iso_format", ("20230630",), D(2023, 6, 30)),
    ("from_iso_format", (20230630,), None),
    ("from_timestamp", (None,), None),
    ("from_timestamp", ("Invalid",), None),
    ("from_timestamp", (1677776000,), D(2023, 3, 2)),
    ("from_timestamp", (1677776015, True), DT(2023, 3, 2, 16, 53, 35)),
    ("from_timestamp", (1677776015, 1), DT(2023, 3, 2, 16, 53, 35)),
    ("from_timestamp", (-1.5, "yes"), DT(1969, 12, 31, 23, 59, 58, 500000)),
    ("from_timestamp", (True, True), DT(1970, 1, 1, 0, 0, 1)),
    ("from_timestamp", (np.int64(86400),), D(1970, 1, 2)),
    ("from_timestamp", (-62135596800,), D(1, 1, 1)),
    ("from_timestamp", (-62135596801,), None),
    ("from_timestamp", (253402300799,), D(9999, 12, 31)),
    ("from_timestamp", (253402300800,), None),
    ("from_timestamp", (float("nan"),), None),
    ("from_timestamp", (float("inf"),), None),
    ("from_timestamp", (10 ** 30,), None),
    ("from_date_format", (None, "%Y-%m-%d"), None),
    ("from_date_format", ("Invalid", "%Y-%m-%d"), None),
    ("from_date_format", ("2023-06-30", "%Y-%m-%d"), D(2023, 6, 30)),
    ("from_date_format", ("2023/06/30", "%Y/%m/%d", True), DT(2023, 6, 30)),
    ("from_date_format", ("2023/06/30 12:30:45", "%Y/%m/%d %H:%M:%S", True), DT(2023, 6, 30, 12, 30, 45)),
    ("from_date_format", ("2023-06-30", None), None),
    ("from_date_format", ("2023-06-30", "%Q"), None),
    ("from_ordinal_days", (None,), None),
    ("from_ordinal_days", ("Invalid",), None),
    ("from_ordinal_days", ("5",), None),
    ("from_ordinal_days", (1,), "00010101"),
    ("from_ordinal_days", (365,), "00011231"),
    ("from_ordinal_days", (737792,), "20210102"),
    ("from_ordinal_days", (738702,), "20230701"),
    ("from_ordinal_days", (3652059,), "99991231"),
    ("from_ordinal_days", (3652060,), None),
    ("from_ordinal_days", (True,), "00010101"),
    ("from_ordinal_days", (False,), None),
    ("from_ordinal_days", (0,), None),
    ("from_ordinal_days", (-5,), None),
    ("from_ordinal_days", (10 ** 30,), None),
    ("from_ordinal_days", (1.5,), "00010101"),
    ("from_ordinal_days", (2.999999,), "00010102"),
    ("from_ordinal_days", (0.5,), None),
    ("from_ordinal_days", (float("nan"),), None),
    ("from_ordinal_days", (np.int64(365),), "00011231"),
])
def test_conversion_answers(name, args, expected):
    assert typed(internals.call_builtin_raw(name, *args)) == typed(expected)


def test_conversions_to_dates_log_nothing(caplog):
    for name, args in [("from_iso_format", ("x",)), ("from_timestamp", ("x",)), ("from_date_format", ("x", "%Y")),
                       ("from_ordinal_days", ("x",)), ("from_ordinal_days", (None,))]:
        assert internals.call_builtin(name, *args) is None
    assert caplog.records == []


@pytest.mark.parametrize("name,args,values,expected", [
    ("from_iso_format", (), np.array([None, "2023-06-30T00:00:00", "2023-06-30T12:30:45"], dtype=object),
     [None, D(2023, 6, 30), D(2023, 6, 30)]),
    ("from_timestamp", (), np.array([None, 1677776000, "Invalid"], dtype=object), [None, D(2023, 3, 2), None]),
    ("from_timestamp", (True,), np.array([1677776015.0]), [DT(2023, 3, 2, 16, 53, 35)]),
    ("from_date_format", ("%Y-%m-%d",), np.array([None, "2023-06-30", "2023/06/30"], dtype=object),
     [None, D(2023, 6, 30), None]),
    ("from_ordinal_days", (), np.array([None, 1, 365], dtype=object), [None, "00010101", "00011231"]),
])
def test_conversion_arrays(name, args, values, expected):
    same(internals.call_builtin_raw(name, values, *args), np.array(expected, dtype=object))
    same(internals.call_builtin_raw(name, values[:0], *args), np.array([]))


def test_ordinal_days_of_a_callers_integer_array_are_dates():
    same(internals.call_builtin_raw("from_ordinal_days", np.array([1, 365, 738702])),
         np.array(["00010101", "00011231", "20230701"]))
    assert ENGINE.solve("from_ordinal_days(a)", {"a": [1, 0, 738702]}) == ["00010101", None, "20230701"]
    assert ENGINE.solve("from_ordinal_days(a)", {"a": np.array([True, False])}) == ["00010101", None]


ORDINALS = [1, 0, -5, 365, 3652059, 3652060, 2**63 - 1, -2**63, 738702]


@pytest.mark.parametrize("column", [
    ORDINALS,
    [None, *ORDINALS[:4], None, *ORDINALS[4:]],
    np.array(ORDINALS),
    np.array([None, *ORDINALS], dtype=object),
    [0, None, -1],
    [],
], ids=["list", "list with None", "int64 array", "object array with None", "no day", "empty"])
def test_ordinal_days_of_int_columns_answer_as_each_count_alone(column):
    expected = [internals.call_builtin_raw("from_ordinal_days", v) for v in column]
    assert ENGINE.solve("from_ordinal_days(a)", {"a": column}) == expected


def test_ordinal_days_match_python_datetime_on_generated_counts():
    counts = np.random.default_rng(4).integers(1, D.max.toordinal() + 1, 500)
    expected = [f"{d.year:04d}{d.month:02d}{d.day:02d}" for d in map(D.fromordinal, counts.tolist())]
    assert internals.call_builtin("from_ordinal_days", counts) == expected
    # A fraction of a day is a time within that day.
    fractions = counts + 0.75
    assert internals.call_builtin("from_ordinal_days", fractions) == expected


def test_iso_and_timestamps_match_python_datetime_on_generated_values():
    rng = np.random.default_rng(6)
    seconds = rng.integers(-62135596800, 253402300800, 300) + rng.integers(0, 1000, 300) / 1000
    expected = [DT.fromtimestamp(s, datetime.timezone.utc).replace(tzinfo=None) for s in seconds.tolist()]
    assert internals.call_builtin_raw("from_timestamp", seconds, True).tolist() == expected
    iso = [t.isoformat() for t in expected]
    assert internals.call_builtin_raw("from_iso_format", np.array(iso), True).tolist() == expected
    assert internals.call_builtin_raw("from_iso_format", np.array(iso)).tolist() == [t.date() for t in expected]
    formatted = [t.strftime("%d/%m/%Y %H-%M-%S") for t in expected if t.year >= 1000]
    assert internals.call_builtin_raw("from_date_format", np.array(formatted), "%d/%m/%Y %H-%M-%S", 1).tolist() == [
        DT.strptime(f, "%d/%m/%Y %H-%M-%S") for f in formatted]


def test_with_time_is_asked_only_after_a_successful_read():
    ambiguous = np.array([True, False])
    assert internals.call_builtin("from_iso_format", "Invalid", ambiguous) is None
    with pytest.raises(ValueError) as e:
        internals.call_builtin("from_iso_format", "2023-06-30", ambiguous)
    assert str(e.value) == ("The truth value of an array with more than one element is ambiguous. "
                            "Use a.any() or a.all()")


def test_conversions_to_dates_reach_the_caller_as_compact_texts():
    assert ENGINE.solve('from_iso_format("2023-06-30T12:30:45")', {}) == "20230630"
    assert ENGINE.solve('from_iso_format("2023-06-30T12:30:45", True)', {}) == "20230630 12:30:45"
    assert ENGINE.solve('from_date_format(a, "%d/%m/%Y")', {"a": ["30/06/2023", "x"]}) == ["20230630", None]


@pytest.mark.parametrize("call,error,message", [
    (lambda: internals.call_builtin("from_date_format", "2023"), TypeError,
     "func_from_date_format takes 3 arguments but 1 was given."),
    (lambda: internals.call_builtin("from_iso_format", "2023-06-30", True, 1), TypeError,
     "func_from_iso_format takes 2 arguments but 3 was given."),
    (lambda: internals.call_builtin("from_ordinal_days", 1, 2), TypeError,
     "func_from_ordinal_days takes 1 arguments but 2 was given."),
    (lambda: internals.call_builtin("from_timestamp", [1]), ValueError, "Input value must be a a NumPy array."),
])
def test_conversion_refusals(call, error, message):
    expect_refusal(call, error, message)


def _strptime_or_none(text, fmt):
    try:
        return DT.strptime(text, fmt).date()
    except (ValueError, TypeError):
        return None


# Day, month and year texts whose every odd form the column must read as strptime does: one-digit
# fields, days that do not exist, year 0, blanks, letters, texts beyond Latin-1 and None.
ODD_DAY_TEXTS = ["30/06/2023", "1/2/2023", "01/2/2023", "31/02/2023", "29/02/2024", "29/02/2023", "00/01/2023",
                 "01/00/2023", "01/13/2023", "32/01/2023", "01/01/0000", "01/01/0001", "31/12/9999", " 1/01/2023",
                 "01/01/2023 ", "01-01-2023", "01/01/20231", "0a/01/2023", "01/01/2023€", "€1/01/2023", "", None]


@pytest.mark.parametrize("fmt", ["%d/%m/%Y", "%Y-%m-%d", "%d%m%Y", "%m/%d/%Y", "%d/%m/%Y %H", "%d/%m/%y", "%Y",
                                 "%d.%m.%Y|"])
def test_formatted_columns_read_as_strptime_reads_each_text(fmt):
    rng = np.random.default_rng(11)
    days = [D.fromordinal(int(k)) for k in rng.integers(1, D.max.toordinal() + 1, 400)]
    texts = [d.strftime(fmt) if d.year >= 1000 else f"{d.day:02d}/{d.month:02d}/{d.year:04d}" for d in days]
    texts += [t.replace("/", ".") + "|" if fmt == "%d.%m.%Y|" and t else t for t in ODD_DAY_TEXTS]
    expected = [None if t is None else _strptime_or_none(t, fmt) for t in texts]
    compact = [None if d is None else f"{d.year:04d}{d.month:02d}{d.day:02d}" for d in expected]
    plain = [t for t in texts if t is not None]
    # A list (one-byte texts, a few wide ones beside them), an object column with None, a numpy text array.
    assert ENGINE.solve("from_date_format(a, f)", {"a": texts, "f": fmt}) == compact
    assert internals.call_builtin_raw("from_date_format", np.array(texts, dtype=object), fmt).tolist() == expected
    assert internals.call_builtin_raw("from_date_format", np.array(plain), fmt).tolist() == [
        d for t, d in zip(texts, expected) if t is not None]
    # The column answers what a call per text answers.
    assert [internals.call_builtin("from_date_format", t, fmt) for t in texts] == compact


def test_formatted_columns_keep_the_time_and_the_flag_as_a_call_per_text_does():
    texts = ["x", "30/06/2023", None]
    assert internals.call_builtin_raw("from_date_format", np.array(texts, dtype=object), "%d/%m/%Y", True).tolist() == [
        None, DT(2023, 6, 30), None]
    assert internals.call_builtin_raw("from_date_format", np.array(["x", "y"]), "%d/%m/%Y").tolist() == [None, None]
    with pytest.raises(ValueError, match="ambiguous"):
        internals.call_builtin("from_date_format", np.array(texts, dtype=object), "%d/%m/%Y", np.array([1, 0]))
    # A format that is no text reads nothing.
    assert internals.call_builtin_raw("from_date_format", np.array(texts, dtype=object), 5).tolist() == [None] * 3
