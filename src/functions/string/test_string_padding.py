"""center, ljust, rjust and zfill: texts of exactly the width."""
import datetime

import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals

objects = lambda *v: np.array(list(v), dtype=object)
NAMES = ("center", "ljust", "rjust")


@pytest.mark.parametrize("source,width,fill,expected", [
    ("hello", 10, "*", ("**hello***", "hello*****", "*****hello")),
    ("hello", 10.1, "-", ("--hello---", "hello-----", "-----hello")),
    ("hello", 10, None, ("  hello   ", "hello     ", "     hello")),
    ("hello", 3, None, ("hel", "hel", "hel")),
    ("hello", "3", None, ("hel", "hel", "hel")),
    (" ", 5, None, ("     ",) * 3),
    (None, 7, "*", (None,) * 3),
    (12345, 7, "*", ("*12345*", "12345**", "**12345")),
    (False, 7, "*", ("*False*", "False**", "**False")),
    (True, 7, "*", ("**True*", "True***", "***True")),
    ("hello", 11, "-", ("---hello---", "hello------", "------hello")),
    ("hello", 0, "*", ("hello",) * 3),
    ("hello", -2, "*", ("hello",) * 3),
    (datetime.date(2023, 12, 3), 10, "*", ("*20231203*", "20231203**", "**20231203")),
    (float("nan"), 5, "*", ("*nan*", "nan**", "**nan")),
])
def test_single_values(source, width, fill, expected):
    for name, want in zip(NAMES, expected):
        args = (source, width) if fill is None else (source, width, fill)
        same(internals.call_builtin_raw(name, *args), want if want is None else np.str_(want))


@pytest.mark.parametrize("source,fill,expected", [
    (np.array([], dtype="<U1"), None, (np.array([], dtype="<U7"),) * 3),
    (objects(None, " ", "hello"), None,
     (objects(None, "       ", " hello "), objects(None, "       ", "hello  "), objects(None, "       ", "  hello"))),
    (objects(None, " ", "hello"), "*",
     (objects(None, "*** ***", "*hello*"), objects(None, " ******", "hello**"), objects(None, "****** ", "**hello"))),
    (np.array(["", "12345", "False", "True"]), "*",
     (np.array(["*******", "*12345*", "*False*", "**True*"]), np.array(["*******", "12345**", "False**", "True***"]),
      np.array(["*******", "**12345", "**False", "***True"]))),
])
def test_arrays_at_width_7(source, fill, expected):
    for name, want in zip(NAMES, expected):
        args = (source, 7) if fill is None else (source, 7, fill)
        same(internals.call_builtin_raw(name, *args), want)


@pytest.mark.parametrize("source,width,expected", [
    ("1", 5, "00001"), ("12", 5, "00012"), ("12", 5.1, "00012"), ("12345", 5, "12345"), ("123456", 6, "123456"),
    ("123456", 5, "12345"), (None, 7, None), (12345, 7, "0012345"), (False, 7, "00False"), (True, 7, "000True"),
    ("-12", 5, "-0012"), ("+1", 4, "+001"), ("", 3, "000"), (datetime.date(2023, 12, 3), 8, "20231203"),
    (np.array([], dtype="<U1"), 5, np.array([], dtype="<U5")),
    (objects(None, "1", "12", "12345", "123456"), 5, objects(None, "00001", "00012", "12345", "12345")),
    (np.array(["", "12345", "False", "True"]), 7, np.array(["0000000", "0012345", "00False", "000True"])),
])
def test_zfill(source, width, expected):
    want = np.str_(expected) if isinstance(expected, str) else expected
    same(internals.call_builtin_raw("zfill", source, width), want)


@pytest.mark.parametrize("name,args,error,message", [
    ("center", ("hello", 10, 5), TypeError, "must be a unicode character, not int"),
    ("center", ("hello", 10, None), TypeError, "must be a unicode character, not NoneType"),
    ("center", ("hello", 10, "**"), TypeError, "exactly one character long"),
    ("ljust", ("hello", 10, None), TypeError, "exactly one character long"),
    ("rjust", ("hello", 10, True), TypeError, "exactly one character long"),
    ("ljust", ("hello", 10, ""), TypeError, "exactly one character long"),
    ("center", (None, "x", "*"), ValueError, "invalid literal for int"),
    ("zfill", (None, None), TypeError, "int\\(\\) argument must be"),
    ("ljust", ("a", [1, 2]), TypeError, ""),
    ("center", ("hello", 10**12), MemoryError, ""),
    ("zfill", ("hello", 10**12), MemoryError, ""),
    ("rjust", (["a"] * 1000, 10**6), MemoryError, ""),
    ("ljust", ("hello", 10**30), OverflowError, ""),
])
def test_failures(name, args, error, message):
    with pytest.raises(error, match=message):
        internals.call_builtin(name, *args)


@pytest.mark.parametrize("fill,expected", [(5, ("hello55", "55hello")), (0, ("hello00", "00hello"))])
def test_justification_takes_the_text_of_the_fill(fill, expected):
    assert (internals.call_builtin("ljust", "hello", 7, fill), internals.call_builtin("rjust", "hello", 7, fill)) \
        == expected
