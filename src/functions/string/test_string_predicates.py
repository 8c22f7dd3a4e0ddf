"""The nine character-class predicates."""
import datetime

import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals

OBJ = lambda *v: np.array(list(v), dtype=object)
NAMES = ["is_alpha", "is_alnum", "is_decimal", "is_digit", "is_lower", "is_numeric", "is_space", "is_title",
         "is_upper"]

# One row per value: the nine answers in NAMES order, 1 for true.
ROWS = [
    (12345, "011101000"), (False, "110000010"), (True, "110000010"), ("", "000000000"), ("hello", "110010000"),
    ("HELLO", "110000001"), ("HeLLo", "110000000"), (" hello ", "000010000"), ("123hello", "010010000"),
    ("12345", "011101000"), ("123.45", "000000000"), ("abc123", "010010000"), ("??==", "000000000"),
    ("Hello", "110000010"), ("Hello World", "000000010"), ("Hello World!", "000000010"),
    ("Hello world", "000000000"), ("hello world", "000010000"), ("HELLO WORLD", "000000001"),
    ("HELLO WORLD!", "000000001"), ("AAAaaa", "110000000"), (" ", "000000100"), (" \n\t", "000000100"),
    ("  2", "000000000"), ("\n\n", "000000100"), ("\t\t", "000000100"), (float("nan"), "110010000"),
    (float("inf"), "110010000"), (float("-inf"), "000010000"), ("None", "110000010"), (-5, "000000000"),
    (1.0, "000000000"), (1e16, "000010000"), (datetime.date(2023, 12, 3), "011101000"),
    (datetime.datetime(2023, 12, 3, 15, 30), "000000000"), ("\u216b", "010001011"), ("\u24d0", "000010000"),
    ("\u00b2", "010101000"), ("\u00bd", "010001000"), ("\u4e09", "110001000"), ("\u01c5", "110000010"),
    ("\u200b", "000000000"), ("\u0660\u096f\u0e53\uff13", "011101000"), ("\U00010a40", "010101000"),
]


@pytest.mark.parametrize("value,answers", ROWS)
def test_single_values(value, answers):
    got = [internals.call_builtin_raw(name, value) for name in NAMES]
    same(got, [np.bool_(a == "1") for a in answers])


@pytest.mark.parametrize("name", NAMES)
def test_none_empty_and_rows_as_arrays(name):
    assert internals.call_builtin_raw(name, None) is None
    same(internals.call_builtin_raw(name, np.array([], dtype="<U1")), np.array([], dtype=bool))
    same(internals.call_builtin_raw(name, OBJ(None, None)), OBJ(None, None))
    column = NAMES.index(name)
    values = OBJ(*[v for v, _ in ROWS])
    same(internals.call_builtin_raw(name, values), np.array([a[column] == "1" for _, a in ROWS]))
    same(internals.call_builtin_raw(name, OBJ(None, "hello")), OBJ(None, ROWS[4][1][column] == "1"))


def test_a_list_is_an_array():
    same(internals.call_builtin_raw("is_alnum", ["abc123", "abc", "123", "??=="]),
         np.array([True, True, True, False]))


def test_arguments_are_checked_by_the_call():
    with pytest.raises(TypeError, match="func_is_alpha"):
        internals.call_builtin("is_alpha")
    with pytest.raises(TypeError, match="func_is_alpha"):
        internals.call_builtin("is_alpha", "a", "b")
