"""strip, lstrip and rstrip."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals

objects = lambda *v: np.array(list(v), dtype=object)
NAMES = ("strip", "lstrip", "rstrip")


def three(x):
    return (x, x, x)


@pytest.mark.parametrize("value,expected", [
    (" ", three("")),
    ("\n", three("")),
    ("  hello  ", ("hello", "hello  ", "  hello")),
    ("\nhello\n", ("hello", "hello\n", "\nhello")),
    (" hello world ", ("hello world", "hello world ", " hello world")),
    ("hello", three("hello")),
    (None, three(None)),
    (12345, three("12345")),
    (False, three("False")),
    (True, three("True")),
    ("\x1c\x85\xa0\u2000a\u3000\u200b", ("a\u3000\u200b", "a\u3000\u200b", "\x1c\x85\xa0\u2000a\u3000\u200b")),
])
def test_single_values(value, expected):
    for name, want in zip(NAMES, expected):
        got = internals.call_builtin_raw(name, value)
        same(got, want if want is None else np.str_(want))


@pytest.mark.parametrize("value,expected", [
    (np.array([], dtype="<U1"), three(np.array([], dtype="<U1"))),
    (objects(None, None), three(objects(None, None))),
    (np.array([" ", " "]), three(np.array(["", ""]))),
    (np.array(["  hello  ", "  world  "]),
     (np.array(["hello", "world"]), np.array(["hello  ", "world  "]), np.array(["  hello", "  world"]))),
    (objects(None, " hello ", " 12345 ", 12345, False, True),
     (objects(None, "hello", "12345", "12345", "False", "True"),
      objects(None, "hello ", "12345 ", "12345", "False", "True"),
      objects(None, " hello", " 12345", "12345", "False", "True"))),
])
def test_arrays(value, expected):
    for name, want in zip(NAMES, expected):
        same(internals.call_builtin_raw(name, value), want)


def test_no_character_set_is_taken():
    with pytest.raises(TypeError, match="func_strip"):
        internals.call_builtin("strip", " a ", "a")
