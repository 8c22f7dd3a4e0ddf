"""Texts at one byte a character and the caller's own str objects: single
texts (short and long, ASCII, Latin-1 and wider, with the wide character
first or last) answer what Python's str methods answer, and a text handed
back unchanged is the caller's object wherever Python hands back its own."""
import random

import pytest

from code_points import ASCII, LATIN1, WIDE
from expression import Expression

engine = Expression()


def text(alphabet, n, seed):
    rng = random.Random(seed)
    return "".join(rng.choice(alphabet) for _ in range(n))


SINGLE = {
    "empty": "",
    "ascii": "  petr4 Vale3 \t",
    "clean": "petr41",
    "latin1": " \xa0caf\xe9 \xdf\xc9\x85",
    "mu and y diaeresis": "\xb5a\xff",  # upper leaves Latin-1
    "wide first": "\u20ac" + text(ASCII + LATIN1, 40, 1),
    "wide last": text(ASCII + LATIN1, 40, 2) + "\U0001f600",
    "wide mixed": text(ASCII + LATIN1 + WIDE, 60, 3),
    "long ascii": text(ASCII, 100_000, 4),
    "long latin1": text(ASCII + LATIN1, 100_000, 5),
    "long wide last": text(ASCII, 100_000, 6) + "\u0100",
}

OPERATIONS = [
    ("s", lambda t: t),
    ("strip(s)", str.strip),
    ("lstrip(s)", str.lstrip),
    ("rstrip(s)", str.rstrip),
    ("upper(s)", str.upper),
    ("lower(s)", str.lower),
    ("swapcase(s)", str.swapcase),
    ("str_len(s)", len),
    ('find(s, "a")', lambda t: t.find("a")),
    ('find(s, "\xe9")', lambda t: t.find("\xe9")),
    ('find(s, "\u20ac")', lambda t: t.find("\u20ac")),
    ('find(s, "")', lambda t: t.find("")),
    ('find(s, "a", 3, -2)', lambda t: t.find("a", 3, -2)),
    ('rfind(s, "a")', lambda t: t.rfind("a")),
    ('rfind(s, "Z", -50)', lambda t: t.rfind("Z", -50)),
    ("center(s, 100001)", lambda t: t.center(100001)),
    ('ljust(s, 45, "\xe9")', lambda t: t.ljust(45, "\xe9")[:45]),
    ('rjust(s, 45, "\u20ac")', lambda t: t.rjust(45, "\u20ac")[:45]),
    ("zfill(s, 100003)", lambda t: t.zfill(100003)),
    ('str_concat(s, "\xe9")', lambda t: t + "\xe9"),
    ('s == "petr41"', lambda t: t == "petr41"),
    ('join(s, "-")', lambda t: "-".join(t)),
    ("split(s)", lambda t: t.split() or []),
    ('split(s, " ", 3)', lambda t: t.split(" ", 3)),
    ('split(s, "\xe9")', lambda t: t.split("\xe9")),
    ('split(s, "\u20ac")', lambda t: t.split("\u20ac")),
]


@pytest.mark.parametrize("name", SINGLE)
@pytest.mark.parametrize("formula,method", OPERATIONS, ids=[f for f, _ in OPERATIONS])
def test_single_texts_answer_as_python(name, formula, method):
    s = SINGLE[name]
    got = engine.solve(formula, {"s": s})
    want = method(s)
    assert got == want
    assert type(got) is type(want)
    if isinstance(want, str):
        assert got.isascii() == want.isascii()


def test_upper_of_every_latin1_character():
    for c in map(chr, range(256)):
        for s in (c, "ab" + c, c * 3 + "z"):
            assert engine.solve("upper(s)", {"s": s}) == s.upper(), repr(s)
            assert engine.solve("lower(s)", {"s": s}) == s.lower(), repr(s)


# Python hands back the very object where nothing changes: a variable as it
# is, a stripped text with nothing to strip.
@pytest.mark.parametrize("name", SINGLE)
def test_unchanged_single_texts_are_the_callers_objects(name):
    s = SINGLE[name]
    assert engine.solve("s", {"s": s}) is s
    for method in ("strip", "lstrip", "rstrip"):
        got = engine.solve(f"{method}(s)", {"s": s})
        assert got == getattr(s, method)()
        if getattr(s, method)() is s:
            assert got is s, method


def test_a_str_subclass_leaves_as_a_plain_str():
    class Name(str):
        pass

    s = Name("petr4")
    got = engine.solve("strip(s)", {"s": s})
    assert got == "petr4" and type(got) is str


COLUMNS = {
    "clean": [f"petr4{i}" for i in range(200)],
    "some to strip": [f" t{i} " if i % 3 == 0 else f"t{i}" for i in range(200)],
    "latin1": [text(ASCII + LATIN1, i % 9, i) for i in range(200)],
    "wide last": [text(ASCII, 5, i) for i in range(199)] + ["\u20ac "],
}


def one_byte(column):
    """Whether Python keeps every text at one byte a character: a column with a
    wider text is read as code points, and its texts leave as new objects."""
    return all(not t or max(t) < "\u0100" for t in column)


@pytest.mark.parametrize("name", COLUMNS)
def test_unchanged_texts_of_a_column_are_the_callers_objects(name):
    column = COLUMNS[name]
    for method in ("strip", "lstrip", "rstrip"):
        got = engine.solve(f"{method}(s)", {"s": column})
        want = [getattr(t, method)() for t in column]
        assert got == want
        # Where Python gives back its own object, so does solve (a text with
        # something to strip is a new one in both).
        for g, w, t in zip(got, want, column):
            if w is t and one_byte(column):
                assert g is t, (method, t)


@pytest.mark.parametrize("name", COLUMNS)
def test_selected_and_sorted_texts_are_the_callers_objects(name):
    column = COLUMNS[name]
    ids = {id(t) for t in column} if one_byte(column) else None
    got = engine.solve("filter(s, str_len(s) > 3)", {"s": column})
    assert got == [t for t in column if len(t) > 3]
    assert ids is None or all(id(t) in ids for t in got if t)
    got = engine.solve("sort(s)", {"s": column})
    assert got == sorted(column)
    assert ids is None or all(id(t) in ids for t in got if t)
    got = engine.solve("at(s, 7)", {"s": column})
    assert got == column[7]
    assert got is column[7] or not column[7] or ids is None


@pytest.mark.parametrize("name", COLUMNS)
@pytest.mark.parametrize("delimiter", [",", "", "\xe9", "\u20ac"])
def test_joins_answer_as_python(name, delimiter):
    column = COLUMNS[name]
    got = engine.solve("join(s, d)", {"s": column, "d": delimiter})
    assert got == delimiter.join(column)
    assert got.isascii() == delimiter.join(column).isascii()


@pytest.mark.parametrize("name", COLUMNS)
@pytest.mark.parametrize("formula,method", [
    ("upper(s)", str.upper), ("lower(s)", str.lower), ('find(s, "t")', lambda t: t.find("t")),
    ('rfind(s, "\xe9", 1)', lambda t: t.rfind("\xe9", 1))])
def test_column_paths_answer_as_python(name, formula, method):
    column = COLUMNS[name]
    assert engine.solve(formula, {"s": column}) == [method(t) for t in column]


# New str made for answers at each of Python's kinds: the greatest character
# just below and at each kind's bound (and a lone surrogate), in texts of
# lengths on either side of where a short text is written differently from a
# long one, in a column of code points and in a mixed one.
KIND_BOUNDS = ["\x7f", "\x80", "\xff", "\u0100", "\ud800", "\uffff", "\U00010000", "\U0010ffff"]


@pytest.mark.parametrize("share", ["all", "one in four"])
@pytest.mark.parametrize("length", [1, 2, 63, 64, 65, 300])
@pytest.mark.parametrize("formula,method", [
    ("upper(s)", str.upper), ('replace(s, "a", "b")', lambda t: t.replace("a", "b")),
    ('str_concat(s, "a")', lambda t: t + "a")])
def test_new_texts_come_back_at_their_kind(formula, method, length, share):
    column = ["a" * (length - 1) + bound for bound in KIND_BOUNDS]
    if share != "all":
        column = [t for w in column for t in (w, "a" * length, "\xe9" * length, "b")]
    got = engine.solve(formula, {"s": column})
    want = [method(t) for t in column]
    # Equal str are of one kind: the kinds are compared with the characters.
    assert got == want
    assert [g.isascii() for g in got] == [w.isascii() for w in want]
