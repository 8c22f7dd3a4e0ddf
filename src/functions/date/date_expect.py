"""What the date suites expect: the date cast's warnings, as the framework's logger writes them to
Python's logging, and the exact errors of refused calls."""
import datetime

import pytest

BASE_LOGGER = "tolvara.sdk.engines.expression.functions.base"


def forced(value, kind, default="None", default_kind="NoneType"):
    """The cast's warning for `value` (its text form) of the type named `kind`."""
    return f"Datetime to_date forced to default: {value}, <class '{kind}'> -> {default}, <class '{default_kind}'>"


def date_of(text):
    """The Python date of a compact date text."""
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8]))


def cast_warnings(caplog):
    """The texts the framework's logger wrote, in order."""
    return [r.getMessage() for r in caplog.records if r.name == BASE_LOGGER]


def expect_refusal(call, error, message):
    """`call()` raises `error` whose text is exactly `message`."""
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message
