"""The element kind, text width included, of what every text built-in gives a
direct caller: the numpy array's dtype is part of the answer there (a formula's
answer is a list, where widths play no part)."""
import numpy as np
import pytest
from tolvara.sdk.engines.expression.functions import string

from expression import Expression
from expression import _internals as internals

objects = lambda *v: np.array(list(v), dtype=object)
EMPTY = np.array([], dtype="<U1")
PADDED = np.array([" abcdefg ", " xyzabcd "])
MIXED = objects("", 12345, False, True)
CASES = ("func_capitalize", "func_lower", "func_upper", "func_swapcase", "func_title")
STRIPS = ("func_strip", "func_lstrip", "func_rstrip")
PADS = ("func_center", "func_ljust", "func_rjust")


def rows(names, args, dtype):
    return [(name, args, dtype) for name in names]


WIDTHS = [
    # Stripping keeps the width of the texts it was given, however short they become.
    *rows(STRIPS, (PADDED,), "<U9"),
    *rows(STRIPS, (np.array(["  hello  ", "  world  "]),), "<U9"),
    *rows(STRIPS, (np.array(["\nhello\n", "\nworld\n"]),), "<U7"),
    *rows(STRIPS, (np.array([" ", " "]),), "<U1"),
    *rows(STRIPS, (np.array(["hello", "world"]),), "<U5"),
    *rows(STRIPS, (EMPTY,), "<U1"),
    # Columns kept at one byte a character with a few wider texts among them, the widest of either kind.
    *rows(STRIPS, (np.array([" é ", " 日本 ", "  abcdef  "]),), "<U10"),
    *rows(STRIPS, (np.array(["a", " 日本語 ", "b "]),), "<U5"),
    *rows(STRIPS, ([" ab ", "c"],), "<U4"),
    *rows(STRIPS, (objects(" a ", 12345, True),), "<U5"),
    # The texts are written anew, as wide as the longest: a width the caller's array declares plays no part.
    *rows(STRIPS, (np.array([" a ", "bb"], dtype="<U10"),), "<U3"),
    *rows(STRIPS, (objects(None, " hello "),), "object"),
    # Case mappings keep the width too, and never cut a text they lengthen.
    *rows(CASES, (MIXED,), "<U5"),
    *rows(CASES, (EMPTY,), "<U1"),
    *rows(CASES, (np.array(["ab", "c"], dtype="<U10"),), "<U2"),
    ("func_upper", (np.array(["ß", "a"]),), "<U2"),
    ("func_lower", (objects(None, "A"),), "object"),
    ("func_str_len", (MIXED,), "int64"),
    ("func_str_len", (EMPTY,), "int64"),
    # Padding writes into an array of the width asked for, also with nothing to pad.
    *rows(PADS, (EMPTY, 7), "<U7"),
    *rows(PADS, (MIXED, 7, "*"), "<U7"),
    *rows(PADS, (np.array(["hello", "hi"]), 3), "<U3"),
    *rows(PADS, (np.array(["hello"]), 7.9), "<U7"),
    ("func_zfill", (EMPTY, 5), "<U5"),
    ("func_zfill", (MIXED, 7), "<U7"),
    ("func_zfill", (objects(None, "1"), 5), "object"),
    # Tab expansion and replacement: as wide as the longest result; no result is 8 wide.
    ("func_expand_tabs", (EMPTY, 7), "<U8"),
    ("func_expand_tabs", (EMPTY,), "<U8"),
    ("func_expand_tabs", (MIXED, 4), "<U5"),
    ("func_expand_tabs", (np.array(["a\tb", "c"]), 8), "<U9"),
    ("func_replace", (np.array(["Hello, World!", "World", "World, Hello"]), "World", "batata"), "<U14"),
    ("func_replace", (np.array(["aaaa", "b"]), "aa", ""), "<U1"),
    ("func_replace", (EMPTY, "a", "b"), "<U8"),
    # Text casts: as wide as the longest final text, the default included.
    ("func_cast_string", (np.array(["a", "bb"], dtype="<U10"),), "<U2"),
    ("func_cast_string", (EMPTY,), "<U1"),
    ("func_cast_string", (EMPTY, "default"), "<U1"),
    ("func_cast_string", (objects(None, None, None), "default"), "<U7"),
    ("func_cast_string", (objects(None, "a"), "x"), "<U1"),
    ("func_cast_string", (objects(None, "a"),), "object"),
    ("func_drop_nas", (objects(1, "abc", None, "123", False, True),), "<U3"),
    ("func_drop_nas", (EMPTY,), "float64"),
    # Built from the list of results: as wide as the longest, an empty list float64.
    ("func_split", ("a bb ccc",), "<U3"),
    ("func_split", (" , ", ","), "<U1"),
    ("func_split", ("   ",), "float64"),
    ("func_str_slice", (np.array(["hello", "hi"]), 0, 3), "<U3"),
    ("func_str_slice", (EMPTY, 0, 3), "float64"),
    ("func_substring", (np.array(["hello", "hi"]), 1, 9), "<U4"),
    ("func_str_normalize", (np.array(["Ａb", "é"]),), "<U2"),
    ("func_str_normalize", (EMPTY,), "float64"),
    ("func_str_concat", (np.array(["a", "bb"]), "-x"), "<U4"),
    ("func_str_concat", (EMPTY, "x"), "float64"),
    # Predicates and positions.
    *[(name, (PADDED,), "bool") for name in ("func_is_alpha", "func_is_alnum", "func_is_decimal", "func_is_digit",
                                             "func_is_lower", "func_is_numeric", "func_is_space", "func_is_title",
                                             "func_is_upper")],
    ("func_startswith", (PADDED, " a"), "bool"),
    ("func_endswith", (PADDED, " "), "bool"),
    ("func_match", (PADDED, " a"), "bool"),
    ("func_is_substring", (PADDED, "a"), "bool"),
    ("func_has_substring", (PADDED, "abc"), "bool"),
    ("func_find", (PADDED, "a"), "int64"),
    ("func_rfind", (PADDED, "a"), "int64"),
    ("func_index", (PADDED, "a"), "int64"),
    ("func_rindex", (PADDED, "a"), "int64"),
]


@pytest.mark.parametrize("name,args,dtype", WIDTHS, ids=lambda v: v if isinstance(v, str) else None)
def test_every_text_builtin_gives_its_element_kind(name, args, dtype):
    got = getattr(string, name)(*args)
    assert isinstance(got, np.ndarray) and got.dtype == np.dtype(dtype), got
    # The raw call of the registry is the same function.
    assert internals.call_builtin_raw(name[len("func_"):], *args).dtype == got.dtype


@pytest.mark.parametrize("name,args,expected", [
    ("func_strip", (PADDED,), ["abcdefg", "xyzabcd"]),
    ("func_expand_tabs", (np.array(["a\tb", "c"]), 8), ["a       b", "c"]),
    ("func_upper", (np.array(["ß", "a"]),), ["SS", "A"]),
    ("func_center", (np.array(["hello", "hi"]), 3), ["hel", " hi"]),
])
def test_the_texts_read_back_whole_from_a_wider_array(name, args, expected):
    assert getattr(string, name)(*args).tolist() == expected


@pytest.mark.parametrize("text_builtins", ["func_upper", "func_cast_string", "func_strip", "func_str_len"])
def test_a_width_is_not_carried_into_the_next_text_builtin(text_builtins):
    stripped = string.func_strip(PADDED)
    again = getattr(string, text_builtins)(stripped)
    assert again.dtype == getattr(string, text_builtins)(np.array(["abcdefg", "xyzabcd"])).dtype


def test_single_values_are_texts_of_their_own_length():
    assert string.func_strip("  a  ") == "a" and len(string.func_center("a", 5)) == 5
    assert type(string.func_strip(" a ")) is np.str_


def test_a_formula_answers_lists_and_names_the_width_numpy_would():
    engine = Expression()
    assert engine.solve("strip(a)", {"a": list(PADDED)}) == ["abcdefg", "xyzabcd"]
    with pytest.raises(Exception, match=r"dtype\('<U9'\)"):
        engine.solve("strip(a) - 1", {"a": PADDED})


def test_a_cast_text_array_is_a_new_array_not_the_callers():
    given = np.array(["a", "bb"], dtype="<U10")
    cast = string.func_cast_string(given)
    assert cast is not given and cast.dtype == np.dtype("<U2")
    cast[0] = "z"
    assert given.tolist() == ["a", "bb"]
