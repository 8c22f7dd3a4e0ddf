"""The superseded day count: a signed float of days or business days, or 0."""
import datetime as pydt
import logging

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
DATE_LOGGER = "tolvara.sdk.engines.expression.functions.date"
NOTICE = "Expression Engine 'days_range' is deprecated use 'dates_diff' instead."


@pytest.mark.parametrize("start,end,periodicity,calendar,expected", [
    ("20230701", "20230701", "D", None, 0.0),
    ("20230701", "20230705", "D", None, 4.0),
    ("20230705", "20230701", "D", None, -4.0),
    ("20240101", "20241231", "D", "BR", 365.0),
    ("20230705", "20230705", "B", None, 0.0),
    ("20230701", "20230705", "B", None, 2.0),
    ("20230705", "20230701", "B", None, -2.0),
    ("20230705", "20230710", "B", None, 3.0),
    ("20240101", "20241231", "B", "BR", 252.0),
    ("20230705", "20230701.0", "D", None, -4.0),
    ("20240101", "20241231.0", "D", "BR", 365.0),
    ("20230705", 20230701.0, "D", None, -4.0),
    ("Any", "Any", "D", None, 0),
    ("20230705", np.array([20230704]), "D", None, -1.0),
    ("20230705", np.array([20230701]), "D", None, -4.0),
    ("20230705", np.array([20230710]), "B", None, 3.0),
    ("20230705", np.array([20230710]), "D", None, 5.0),
    ("20230705", np.array([20230710, 20230704]), "D", None, 5.0),  # the first element, not the smallest
    ("20230705", np.array([0, 20230704]), "D", None, 0),  # the smallest distinct value is 0
    ("20230705", np.array([20230710.0]), "D", None, 5.0),
    ("20230705", np.array([], dtype=np.int64), "D", None, 0),
    ("20230705", np.array([True]), "D", None, 0),  # "True" is no date
    ("20230705", np.array([".0", "20230701"]), "D", None, 0),
    ("20230705", np.array([".0", "20230701"], dtype=object), "D", None, 0),
    ("20230705", np.array(["20230701", None, ".0"], dtype=object), "D", None, 0),
    ("20230705", np.array([20230701, 0.0], dtype=object), "D", None, 0),  # no truth in the smallest
    ("20230705", np.array(["20230701", "20230702"], dtype=object), "D", None, -4.0),
    # Values the normaliser leaves open: a date or date-time is its day, an integer its digits.
    ("20230705", pydt.date(2023, 7, 1), "D", None, -4.0),
    ("20230705", pydt.datetime(2023, 7, 10, 23, 59), "B", None, 3.0),
    ("20230705", 20230710, "D", None, 5.0),
    ("20230705", np.int64(20230710), "D", None, 5.0),
    ("20230705", None, "D", None, 0),
    ("20230705", True, "D", None, 0),
    ("20230705", 2**70, "D", None, 0),
])
def test_days_range(start, end, periodicity, calendar, expected):
    same(internals.call_builtin_raw("days_range", start, end, periodicity, calendar), expected)


def test_one_argument_answers_zero():
    assert ENGINE.solve("days_range(a)", {"a": "20230701"}) == 0


def test_every_call_logs_the_notice(caplog):
    with caplog.at_level(logging.WARNING, logger=DATE_LOGGER):
        assert ENGINE.solve('days_range("20230701", "20230705", "D")', {}) == 4.0
        assert ENGINE.solve('days_range("Any", "Any")', {}) == 0
    assert [r.getMessage() for r in caplog.records if r.name == DATE_LOGGER] == [NOTICE, NOTICE]


@pytest.mark.parametrize("args,error,message", [
    (("20230701", "20230705", "d"), ValueError, "Invalid periodicity. Please choose one of the following: D, B."),
    (("20230701", "20230705", "W"), ValueError, "Invalid periodicity. Please choose one of the following: D, B."),
    (("20230701", "20230705", "B", "XX"), ValueError, "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)"),
    (("20230701", np.array(["20230705"])), TypeError,
     "ufunc 'logical_or' did not contain a loop with signature matching types "
     "(<class 'numpy.dtypes.StrDType'>, <class 'numpy.dtypes.StrDType'>) -> None"),
    (("20230701", np.array(["20230701", 3], dtype=object)), TypeError,
     "'<' not supported between instances of 'int' and 'str'"),
    # Neither numbers nor texts: a date and None do not order.
    ((np.array([pydt.date(2023, 1, 2), None], dtype=object),), TypeError,
     "'<' not supported between instances of 'NoneType' and 'Date'"),
])
def test_refusals(args, error, message):
    with pytest.raises(error) as e:
        internals.call_builtin("days_range", *args)
    assert str(e.value) == message


def test_an_object_array_of_dates_stands_for_its_first():
    day = pydt.date(2023, 1, 2)
    assert internals.call_builtin("days_range", np.array([day, day], dtype=object), "20230110") == 8.0


def test_a_bad_call_logs_no_notice(caplog):
    with caplog.at_level(logging.WARNING, logger=DATE_LOGGER):
        with pytest.raises(TypeError):
            internals.call_builtin("days_range", "1", "2", "D", None, 5)
        with pytest.raises(TypeError):
            internals.call_builtin("days_range")
    assert [r for r in caplog.records if r.name == DATE_LOGGER] == []


def test_unusable_dates_skip_the_periodicity():
    assert internals.call_builtin("days_range", "Any", "20230701", "Q") == 0
