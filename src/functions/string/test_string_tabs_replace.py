"""expand_tabs and replace."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression, _internals as internals

ENGINE = Expression()
OBJ = lambda *v: np.array(list(v), dtype=object)
TABS = "01\t012\t0123\t01234"


@pytest.mark.parametrize("args,expected", [
    ((None,), None), ((12345,), "12345"), ((False,), "False"),
    (("hello\tworld",), "hello   world"), (("hello\t\tworld",), "hello       world"),
    (("hello\t\tworld", 8), "hello           world"), ((TABS,), "01  012 0123    01234"),
    ((TABS, 4), "01  012 0123    01234"), ((TABS, 8), "01      012     0123    01234"),
    ((TABS, 4.9), "01  012 0123    01234"), ((TABS, "8"), "01      012     0123    01234"),
    (("a\tb", 0), "ab"), (("a\tb", -3), "ab"), (("ab\n\tc\r\td",), "ab\n    c\r    d"), (("a\tb", True), "a b"),
])
def test_expand_tabs(args, expected):
    same(internals.call_builtin_raw("expand_tabs", *args), expected if expected is None else np.str_(expected))


def test_expand_tabs_arrays():
    source = OBJ(None, " ", "hello\tworld", "hello\t\tworld", TABS)
    same(internals.call_builtin_raw("expand_tabs", source, 8),
         OBJ(None, " ", "hello   world", "hello           world", "01      012     0123    01234"))
    same(internals.call_builtin_raw("expand_tabs", np.array([], dtype="<U1"), 7), np.array([], dtype="<U8"))
    same(internals.call_builtin_raw("expand_tabs", np.array(["", "12345", "False", "True"]), 4),
         np.array(["", "12345", "False", "True"]))


@pytest.mark.parametrize("args,error", [
    (("a", "8.0"), ValueError), (("a", None), TypeError), ((None, "x"), ValueError),
    (("a\tb\tc\td", 10**8), MemoryError), (("a\tb", 10**8), MemoryError), (("\t" * 100, 10**7), MemoryError),
    (("a", 2**31), OverflowError), (("a", 10**30), OverflowError),
])
def test_expand_tabs_failures(args, error):
    with pytest.raises(error):
        internals.call_builtin("expand_tabs", *args)


@pytest.mark.parametrize("args,expected", [
    (("Hello, World!", "World", "Universe"), "Hello, Universe!"), (("TesTe", "AI", "AI"), "TesTe"),
    ((None, "old", "new"), None), ((12, "12", "batata"), "batata"), ((False, "False", "batata"), "batata"),
    (("", "", "batata"), "batata"), (("a-b", "-", ""), "ab"), (("aaa", "aa", "b"), "ba"),
    (("ab", "", "-"), "-a-b-"), (("a1", 1, False), "aFalse"),
])
def test_replace(args, expected):
    same(internals.call_builtin_raw("replace", *args), expected if expected is None else np.str_(expected))


def test_replace_arrays():
    same(internals.call_builtin_raw("replace", np.array(["Hello, World!", "World", "World, Hello"]), "World", "batata"),
         np.array(["Hello, batata!", "batata", "batata, Hello"]))
    same(internals.call_builtin_raw("replace", OBJ(None, "ab"), "a", "x"), OBJ(None, "xb"))
    # Texts of code points, the new text as long as the old: hits first, last,
    # side by side and after a false start, and texts without one.
    names = ["漢字 Taro1", "TaroTaro漢", "漢字", "Taro", "漢TarTaroTaro", "漢TaroXTaro"]
    same(internals.call_builtin_raw("replace", np.array(names), "Taro", "Jiro"),
         np.array([t.replace("Taro", "Jiro") for t in names]))
    same(internals.call_builtin_raw("replace", np.array(names), "漢", "x"),
         np.array([t.replace("漢", "x") for t in names]))


@pytest.mark.parametrize("args,error,message", [
    (("a", None, "x"), TypeError, "argument 1 must be str, not None"),
    (("a", "a", None), TypeError, "argument 2 must be str, not None"),
    ((None, None, "x"), TypeError, "argument 1 must be str"),
    (("a" * 1000, "a", "b" * 10**6), MemoryError, ""),
    (("ab" * 10, "", "x" * 10**8), MemoryError, ""),
])
def test_replace_failures(args, error, message):
    with pytest.raises(error, match=message):
        internals.call_builtin("replace", *args)


# Texts beyond Latin-1, as a column of code points (most of them wide) and one
# by one: hits at either end, touching and overlapping, none, and texts on
# either side of where a short text is replaced in a pass of its own.
WIDE_TEXTS = ["", "Σ", "ΣΣΣ", "aΣa", "ΣaaaΣ", "aaaa", "Σab" * 85, "Σab" * 86, "ΣΣ" * 128 + "a", "a" + "Σ" * 255,
              "aΣ" * 129]


@pytest.mark.parametrize("old,new", [("a", "b"), ("aa", "b"), ("Σ", "ΔΔ"), ("ΣΣ", ""), ("Σa", "aΣ"),
                                     ("ab", "Σab"), ("x", "y"), ("Σab", "Σab"), ("", "-")])
def test_replace_in_texts_beyond_latin1(old, new):
    column = WIDE_TEXTS * 5
    assert ENGINE.solve("replace(s, o, n)", {"s": column, "o": old, "n": new}) == [t.replace(old, new) for t in column]
    for text in WIDE_TEXTS:
        assert ENGINE.solve("replace(s, o, n)", {"s": text, "o": old, "n": new}) == text.replace(old, new)
