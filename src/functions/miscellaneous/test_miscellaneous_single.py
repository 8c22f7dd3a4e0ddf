"""Port attributes, single values, multiple texts and none removal."""
import datetime

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()

NAN = float("nan")
OBJ = lambda *items: np.array(list(items), dtype=object)


FIVE = lambda x: np.array([x] * 5, dtype=object if x is None else None)


@pytest.mark.parametrize("args,expected", [
    ((np.array([]),), 0.0), ((np.array([1]),), 1), ((FIVE(1),), 1), ((FIVE(1.1),), 1.1), ((FIVE("abc"),), "abc"),
    ((FIVE(True),), True), ((FIVE(None),), None), ((np.array([]), "-"), "-"), ((np.array([]), None), None),
    ((np.array([]), False), False),
])
def test_port_attribute(args, expected):
    got = internals.call_builtin("port_attribute", *args)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("column,text", [
    (np.array([1, 2, 3, 4, 5]), "Multiple values in a port attribute: [1 2 3 4 5]."),
    (np.array([1, 2, 1, 2]), "Multiple values in a port attribute: [1 2]."),
])
def test_port_attribute_refuses_several_values(column, text):
    for default in ((), (0.0,), ("x",)):
        with pytest.raises(ValueError) as e:
            internals.call_builtin("port_attribute", column, *default)
        assert str(e.value) == text
    with pytest.raises(ValueError, match="^Multiple values in a port attribute:"):
        internals.call_builtin("port_attribute", OBJ(1, "a", True, None))


@pytest.mark.parametrize("name,args,expected", [
    ("single_value", (np.array([]),), None), ("single_value", (FIVE(1),), 1), ("single_value", (FIVE("a"),), "a"),
    ("single_value", (np.array([1, 2, 3, 4, 5]),), None), ("single_value", (OBJ(1, "a", True, None),), None),
    ("single_value", (FIVE(None),), None), ("single_value", (np.array([1, 2, 3, 4, 5]), 10), 10),
    ("single_value", (np.array(list("abcde")), "default"), "default"), ("single_value", (OBJ(1, True, 1.0),), 1),
    ("single_number", (np.array([]),), 0.0), ("single_number", (FIVE(1),), 1),
    ("single_number", (np.array([1, 2, 3, 4, 5]),), 0.0), ("single_number", (FIVE(None),), None),
    ("single_number", (np.array([NAN, NAN]),), None), ("single_number", (OBJ(NAN, None),), None),
    ("single_number", (OBJ(1, NAN),), 0.0), ("single_number", (OBJ(1, None),), 0.0),
    ("single_text", (np.array([]),), "-"), ("single_text", (FIVE("a"),), "a"),
    ("single_text", (np.array(list("abcde")),), "-"), ("single_text", (FIVE(None),), None),
    ("single_text", (OBJ(1, "a", True, None),), "-"),
])
def test_single_values(name, args, expected):
    got = internals.call_builtin(name, *args)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("args,expected", [
    ((FIVE("a"),), "a"), ((np.array(list("abcde")),), "a, b, c, d, e"), ((FIVE(None),), "-"),
    ((OBJ("a", "b", None, "d", "e"),), "a, b, d, e"), ((np.array(list("abcde")), " &"), "a & b & c & d & e"),
    ((np.array(list("abcde")), " |"), "a | b | c | d | e"), ((np.array([]),), "-"),
    ((np.array(["a", "b"]), ""), "a b"), ((OBJ(1, "abc", None, "123", False, True),), "1, abc, 123, False"),
    ((np.array([2.5, NAN, 2.5, NAN]),), "2.5, nan, nan"), ((np.array(["a", "", "b"]),), "a, , b"),
    (("abc",), "a, b, c"), ((OBJ(1, 2, 2.5, None),), "1.0, 2.0, 2.5"), ((OBJ(1, "1"),), "1, 1"),
    # One-byte texts with a delimiter beyond Latin-1, wide texts with a one-byte one.
    ((np.array(["\xe9", "b", "\xe9"]), " \u20ac"), "\xe9 \u20ac b"),
    ((np.array(["\u20ac", "\xe9", "\u20ac"]),), "\u20ac, \xe9"),
    ((OBJ("\xff", None, "\u20ac", "\xff", "a"), "\xff"), "\xff\xff \u20ac\xff a"),
])
def test_multiple_text(args, expected):
    assert internals.call_builtin("multiple_text", *args) == expected


@pytest.mark.parametrize("value", [1, None, True])
def test_multiple_text_refuses_values_that_cannot_be_walked(value):
    with pytest.raises(TypeError):
        internals.call_builtin("multiple_text", value)


@pytest.mark.parametrize("given,expected", [
    (np.array([]), np.array([])), (OBJ(None, None), OBJ()), (OBJ(1, "abc", None, "123", False, True),
                                                             OBJ(1, "abc", "123", False, True)),
    (np.array(["abc", "123"]), np.array(["abc", "123"])), (np.array([1, 2, 3]), np.array([1, 2, 3])),
    (OBJ(None, 5, None, 5.5, None), OBJ(5, 5.5)), (np.array([1.0, NAN]), np.array([1.0, NAN])),
])
def test_drop_none(given, expected):
    same(internals.call_builtin_raw("drop_none", given), expected)


@pytest.mark.parametrize("value", [1, None, 2.5, True])
def test_drop_none_refuses_single_values(value):
    with pytest.raises(TypeError):
        internals.call_builtin("drop_none", value)


# The column forms the caller passes, each read without numbering its values:
# NaNs alike, -0.0 as 0.0, None a value apart from every other.
@pytest.mark.parametrize("column,expected", [
    ([2.5, 2.5, 2.5], 2.5), ([0.0, -0.0], 0.0), ([NAN, NAN], None), ([NAN, 1.0], "d"), ([1.0, NAN], "d"),
    ([4, 4], 4), ([4, 5], "d"), ([True, True], True), ([True, False], "d"),
    (["ab", "ab"], "ab"), (["ab", "ac"], "d"), (["\u0100", "\u0100"], "\u0100"), (["\u0100", "A"], "d"),
    ([1.5, 1.5, None], "d"), ([None, 1.5], "d"), ([None, None, None], None), ([3, None, 3], "d"),
    (["a", "a", None], "d"), ([None, "None"], "d"), (np.array([1.5, 1.5], dtype=object), 1.5),
    (np.array([NAN, NAN], dtype=object), None),
])
def test_single_value_of_every_column_form(column, expected):
    got = ENGINE.solve('single_value(a, "d")', {"a": column})
    assert got == expected and type(got) is type(expected)


# Long columns are compared a stretch at a time: one unlike element found
# wherever it lies, on each side of a stretch's end.
@pytest.mark.parametrize("make, same, other", [
    (lambda v: np.array(v), 2.5, 3.5), (lambda v: np.array(v), 2.5, NAN), (lambda v: np.array(v), 0.0, -0.0),
    (lambda v: np.array(v), 7, 8), (lambda v: np.array(v), True, False), (list, 2.5, 2.5000000000000004),
    (lambda v: np.array(v, dtype=object), 2.5, 1.0), (list, "ab", "ac"),
], ids=["floats", "a NaN", "-0.0 alike", "ints", "bools", "float list", "object array", "texts"])
@pytest.mark.parametrize("place", [1, 16383, 16384, 16385, 39999])
def test_single_value_of_a_long_column(make, same, other, place):
    column = [same] * 40000
    assert ENGINE.solve('single_value(a, "d")', {"a": make(column)}) == same
    column[place] = other
    expected = same if other == same else "d"
    assert ENGINE.solve('single_value(a, "d")', {"a": make(column)}) == expected


def python_distinct(column):
    """dict.fromkeys with NaN equal to nothing (each NaN stays)."""
    out = []
    for x in column:
        if isinstance(x, float) and x != x:
            out.append(x)
        elif not any(type(x) is type(y) and x == y for y in out):
            out.append(x)
    return out


@pytest.mark.parametrize("column", [
    ["b", "a", "b", "\u00e9", "a", ""],
    ["b", None, "a", None, "b"],
    ["\u20ac", "a", "\u20ac", "b"],
    np.array(["b", "a", "b", "c"]),
    np.array(["b", "a", None, "b", None], dtype=object),
    [2.5, -0.0, 0.0, float("nan"), 2.5, float("nan")],
    [3.0, None, 1.5, None, 3.0],
    [7, 3, 7, None, 3],
    np.array([5, 1, 5, 2]),
    np.array([1.5, float("nan"), 1.5]),
    [True, False, True],
    OBJ(datetime.date(2024, 1, 2), None, datetime.date(2024, 1, 2), datetime.date(2023, 5, 1)),
])
def test_distinct_values_of_every_column_form(column):
    values = [x for x in python_distinct(list(column)) if x is not None]
    texts = [str(internals.call_builtin("cast_string", OBJ(v))[0]) for v in values]
    assert internals.call_builtin("multiple_text", column) == (", ".join(texts) if texts else "-")
    if not isinstance(values[0], datetime.date):  # formulas take no date columns
        assert ENGINE.solve("multiple_text(s)", {"s": column}) == (", ".join(texts) if texts else "-")
    distinct = python_distinct(list(column))
    if len(distinct) == 1:
        assert internals.call_builtin("port_attribute", column) == distinct[0]
    elif len(distinct) > 1:
        with pytest.raises(ValueError, match="^Multiple values in a port attribute"):
            internals.call_builtin("port_attribute", column)


@pytest.mark.parametrize("column", [
    [1.5, None, -0.0, NAN, None], [3, None, 1], ["b", None, "\u00e9", ""], ["\u20ac", None, "a"], [None, None],
    np.array([1.5, None, 2.5], dtype=object), np.array(["a", None], dtype=object),
])
def test_drop_none_keeps_every_column_form(column):
    # As the kept elements alone answer (a NaN leaves as None, as every answer has it).
    expected = ENGINE.solve("s", {"s": np.array([x for x in column if x is not None], dtype=object)})
    got = ENGINE.solve("drop_none(s)", {"s": column})
    assert [(type(g), g) for g in got] == [(type(e), e) for e in expected]
    dates = OBJ(datetime.date(2024, 1, 2), None, datetime.date(2023, 5, 1))
    assert list(internals.call_builtin_raw("drop_none", dates)) == [datetime.date(2024, 1, 2), datetime.date(2023, 5, 1)]


# Equal texts are found equal by their bytes whatever object holds each (one
# object repeated, equal texts made apart, wide texts, texts with None), and a
# last text that differs in one byte only, or in length only, is told apart.
@pytest.mark.parametrize("texts,one", [
    (["PETR4"] * 6, True),
    ([f"PETR{4}" for _ in range(6)], True),
    (["\u20acx"] * 6, True),
    (["PETR4"] * 5 + ["PETR5"], False),
    (["PETR4"] * 5 + ["PETR4 "], False),
    (["PETR4"] * 5 + [None], False),
    ([None] * 4, True),
])
@pytest.mark.parametrize("form", [list, lambda t: np.array(t, dtype=object)])
def test_port_attribute_and_single_text_of_equal_texts(texts, one, form):
    column = form(texts)
    assert ENGINE.solve("single_text(s)", {"s": column}) == (texts[0] if one else "-")
    if one:
        assert ENGINE.solve("port_attribute(s)", {"s": column}) == texts[0]
    else:
        with pytest.raises(ValueError, match="^Multiple values in a port attribute"):
            ENGINE.solve("port_attribute(s)", {"s": column})


def _repeated(n, odd_at=None, odd="PETR5", copies=False):
    """n texts "PETR4", one object repeated (or each a copy of its own), `odd` at `odd_at`."""
    one = "".join(["PETR", "4"])
    texts = ["".join(["PETR", "4"]) if copies else one for _ in range(n)]
    if odd_at is not None:
        texts[odd_at] = odd
    return texts


def _runs(n, start, stop, text):
    """n texts "PETR4", one object repeated, with another object of `text` repeated from start to stop."""
    texts = _repeated(n)
    other = "".join([text[:-1], text[-1]])
    texts[start:stop] = [other] * (stop - start)
    return texts


# Long columns of one text, one object repeated or equal copies: a text that
# differs anywhere (in the first block, past a block's end, last) makes two
# values, an equal copy among the repeated object does not. The reader reads
# a few thousand items at a time between polls: another object repeated over
# whole runs of it (from 4096, 8192 on) is told by its text.
@pytest.mark.parametrize("texts,single", [
    (_runs(40000, 4096, 8192, "PETR5"), False),
    (_runs(40000, 8192, 40000, "PETR5"), False),
    (_runs(40000, 4096, 40000, "PETR4"), True),
    (_runs(40000, 4095, 4097, "PETR4"), True),
    (_runs(40000, 12288, 16384, "PETR4\u20ac"), False),
    (_runs(40000, 0, 4096, "PETR4"), True),
    (_repeated(40000), True),
    (_repeated(40000, copies=True), True),
    (_repeated(40000, 16384, "".join(["PETR", "4"])), True),
    (_repeated(40000, 3), False),
    (_repeated(40000, 16384), False),
    (_repeated(40000, 39999, "PETR"), False),
    (_repeated(40000, 20000, "PETR4 "), False),
    (_repeated(40000, 32768, copies=True), False),
])
def test_single_text_of_long_columns(texts, single):
    assert ENGINE.solve("single_text(s)", {"s": texts}) == ("PETR4" if single else "-")
    if single:
        assert ENGINE.solve("port_attribute(s)", {"s": texts}) == "PETR4"
    else:
        with pytest.raises(ValueError, match="Multiple values"):
            ENGINE.solve("port_attribute(s)", {"s": texts})


# Texts of every length about the shortest ones' numbering (up to seven bytes),
# told apart by their bytes and their length alone: trailing NULs, texts that
# are another's start, Latin-1 letters above ASCII, None among them; a column
# with a wide text as well, whose texts are numbered together.
@pytest.mark.parametrize("wide", [False, True])
def test_distinct_short_and_long_texts_in_first_appearance_order(wide):
    rng = np.random.default_rng(int(wide))
    stems = ["", "\x00", "a", "a\x00", "ab", "abc\x00\x00\x00\x00", "abc", "\xe9\xff", "PETR4", "PETR4\x00\x00",
             "1234567", "12345678", "123456789", "1234567\x00", None]
    column = [stems[k] for k in rng.integers(0, len(stems), 3000)]
    if wide:
        column[1500] = "\u20ac"
    expected = [x for x in dict.fromkeys(column) if x is not None]
    assert ENGINE.solve("multiple_text(s)", {"s": column}) == ", ".join(expected)
