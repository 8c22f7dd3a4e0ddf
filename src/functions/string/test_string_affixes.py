"""startswith, endswith and match."""
import time

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

OBJ = lambda *v: np.array(list(v), dtype=object)


@pytest.mark.parametrize("name,source,other,expected", [
    ("startswith", "hello", "h", True), ("startswith", "hello", "H", False), ("startswith", " hello", " ", True),
    ("startswith", "123hello", "123", True), ("startswith", None, "h", None), ("startswith", 12345, "12", True),
    ("startswith", False, "Fa", True), ("startswith", "Hello World", "W", False),
    ("startswith", "None x", None, True), ("startswith", "x", None, False), ("startswith", "x", "", True),
    ("startswith", "None", "N", True), ("startswith", 12345, 12, True),
    ("endswith", "hello", "o", True), ("endswith", "hello", "O", False), ("endswith", "hello ", " ", True),
    ("endswith", None, "F", None), ("endswith", 12345, 45, True), ("endswith", False, "e", True),
    ("endswith", "Hello World", "H", False), ("endswith", "x", None, True), ("endswith", "x", "", True),
])
def test_affixes(name, source, other, expected):
    same(internals.call_builtin_raw(name, source, other), expected if expected is None else np.bool_(expected))


@pytest.mark.parametrize("name,source,other,expected", [
    ("startswith", np.array([], dtype="<U1"), "hello", np.array([], dtype=bool)),
    ("endswith", np.array([], dtype="<U1"), "hello", np.array([], dtype=bool)),
    ("match", np.array([], dtype="<U1"), "hello", np.array([], dtype=float)),
    ("startswith", OBJ(None, "hello", "HELLO", " hello ", "123hello"), "h", OBJ(None, True, False, False, False)),
    ("match", OBJ(None, "hello", "HELLO", " hello ", "123hello"), "h", np.array([False, True, False, False, False])),
    ("endswith", OBJ(None, "hello", "HELLO", " hello ", "hello123"), "o", OBJ(None, True, False, False, False)),
    ("startswith", np.array(["", "12345", "False", "True"]), "F", np.array([False, False, True, False])),
    ("endswith", np.array(["", "12345", "False", "True"]), "e", np.array([False, False, True, True])),
    ("match", np.array(["", "12345", "False", "True"]), "Fa", np.array([False, False, True, False])),
    ("match", OBJ("a", None), None, np.array([False, False])),
])
def test_arrays(name, source, other, expected):
    same(internals.call_builtin_raw(name, source, other), expected)


@pytest.mark.parametrize("source,pattern,expected", [
    ("hello", "h", True), ("hello", "H", False), (" hello", r"\s", True), ("123hello", r"\d", True),
    (None, "h", False), (None, "(", False), (12345, "12", True), (True, "Tr", True), ("coding", "cod", True),
    ("x", "", True), ("None", "N", True), ("hello", "ello", False), ("ab\n", "ab$", True), ("ab\n", r"ab\Z", False),
    ("ab", r"ab\Z", True), ("aaa", "a{,2}$", False), ("aa", "a{,2}$", True), ("abab", r"(?P<x>ab)(?P=x)", True),
    ("abc", r"(?P<first>a)b(?<=b)c", True), ("\u0663\u0664", r"\d\d$", True), ("\x1c", r"\s", True),
    ("\x1c", r"[\s]", True), ("é_1", r"\w\w\w$", True), ("ABCD5x", "[A-Z]{4}[0-9]", True),
    ("ABC5", "[A-Z]{4}[0-9]", False), ("x]", "[]x]+$", True), ("HELLO", "(?i)hello", True),
])
def test_match(source, pattern, expected):
    assert internals.call_builtin("match", source, pattern) is expected


@pytest.mark.parametrize("pattern", ["(", "a{2,1}", "[a", "(?P<x>a)(?P=y)", "*"])
def test_bad_patterns_raise_value_error_with_the_offset(pattern):
    with pytest.raises(ValueError, match="at position"):
        internals.call_builtin("match", "abc", pattern)


def test_catastrophic_backtracking_ends_quickly_with_an_error():
    # Processor time, which a loaded machine does not stretch: unbounded, the search
    # would take some 2**40 steps (hours); bounded, it ends within milliseconds, the
    # sanitizer build's too. The benchmark holds the real figure.
    begin = time.process_time()
    with pytest.raises(RuntimeError, match="backtracking"):
        internals.call_builtin("match", "a" * 40 + "!", "(a+)+$")
    assert time.process_time() - begin < 10.0
    # A subject without the pattern's required "y" is refused before any backtracking.
    assert internals.call_builtin("match", "x" * 40, "(x+x+)+y") is False


def test_many_patterns_stay_correct_past_the_cache():
    for i in range(300):
        assert internals.call_builtin("match", f"x{i}y", f"x{i}y$") is True


@pytest.mark.parametrize("args,error,message", [
    (("a",), TypeError, "func_match takes 2 arguments but 1 was given."),
    (("a", "b", "c"), TypeError, "func_match takes 2 arguments but 3 was given."),
    ((["a"], "a"), ValueError, "Input value must be a a NumPy array."),
])
def test_match_framework_errors(args, error, message):
    with pytest.raises(error, match=message):
        internals.call_builtin("match", *args)


def test_in_a_formula():
    assert Expression().solve('match("123hello", "[0-9]") and startswith("ab", "a")', {}) is True
