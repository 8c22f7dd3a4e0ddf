"""Lists of texts in and out of solve: texts the host keeps at one byte a
character travel as such, wider ones as code points, and every operation
reads them as the same texts either way."""
import random
import sys
import re

import pytest

from code_points import ASCII, LATIN1, WIDE
from expression import Expression

engine = Expression()


def texts(alphabet, n, seed):
    rng = random.Random(seed)
    return ["".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 24))) for _ in range(n)]


COLUMNS = {
    "ascii": texts(ASCII, 300, 1),
    "latin1": texts(ASCII + LATIN1, 300, 2),
    "wide first": ["\u20ac"] + texts(ASCII + LATIN1, 299, 3),
    "wide last": texts(ASCII + LATIN1, 299, 4) + ["\U0001f600x"],
    "wide mixed": texts(ASCII + LATIN1 + WIDE, 300, 5),
    "empty texts": ["", "", "a", ""],
    # The block for the bytes is sized from the first text: here it must grow.
    "longer after a short first": [""] + [t * 4 for t in texts(ASCII + LATIN1, 300, 6)],
    # Known to be ASCII until the last text says otherwise.
    "ascii then latin1": texts(ASCII, 299, 7) + ["a\xe9"],
}


@pytest.mark.parametrize("name", COLUMNS)
def test_texts_come_back_as_they_went_in(name):
    column = COLUMNS[name]
    got = engine.solve("s", {"s": column})
    assert got == column
    # The host's kind of each text is the one it would make itself: an ASCII
    # text made as Latin-1 would still compare equal but answer isascii() wrongly.
    assert [t.isascii() for t in got] == [t.isascii() for t in column]
    assert all(type(t) is str for t in got)


ELEMENT_WISE = [
    ("strip(s)", str.strip),
    ("lstrip(s)", str.lstrip),
    ("rstrip(s)", str.rstrip),
    ("upper(s)", str.upper),
    ("lower(s)", str.lower),
    ("swapcase(s)", str.swapcase),
    ("str_len(s)", len),
    ('find(s, "\xdf")', lambda t: t.find("\xdf")),
    ('startswith(s, "a")', lambda t: t.startswith("a")),
    ("is_space(s)", str.isspace),
    ('match(s, "[a\xdf]+")', lambda t: re.match("[a\xdf]+", t) is not None),
    ('str_concat(s, s, "-")', lambda t: t + t + "-"),
    ('str_concat("\xe9", s, "\u20ac")', lambda t: "\xe9" + t + "\u20ac"),  # a wide piece
    ('s == "a"', lambda t: t == "a"),
    ("s == s", lambda t: True),  # both sides read from one column at once
]


@pytest.mark.parametrize("name", COLUMNS)
@pytest.mark.parametrize("formula,method", ELEMENT_WISE, ids=[f for f, _ in ELEMENT_WISE])
def test_operations_read_the_same_texts(name, formula, method):
    column = COLUMNS[name]
    got = engine.solve(formula, {"s": column})
    want = [method(t) for t in column]
    assert got == want
    # A text made at the wrong storage kind compares equal but answers isascii() wrongly.
    assert [t.isascii() for t in got if isinstance(t, str)] == [t.isascii() for t in want if isinstance(t, str)]


@pytest.mark.parametrize("name", COLUMNS)
def test_joins_with_numbers(name):
    column = COLUMNS[name]
    numbers = list(range(len(column)))
    assert engine.solve("str_concat(s, n, s)", {"s": column, "n": numbers}) == [
        f"{t}{i}{t}" for t, i in zip(column, numbers)]


@pytest.mark.parametrize("name", COLUMNS)
def test_list_operations_on_texts(name):
    column = COLUMNS[name]
    assert engine.solve("sort(s)", {"s": column}) == sorted(column)
    assert sorted(engine.solve("unique(s)", {"s": column})) == sorted(set(column))
    assert engine.solve("strip(upper(s))", {"s": column}) == [t.upper().strip() for t in column]
    assert engine.solve("upper(strip(s))", {"s": column}) == [t.strip().upper() for t in column]


def test_strip_agrees_with_python_on_every_latin1_character():
    column = [f"{c}a{c}b{c}{c}" for c in map(chr, range(256))]
    for name in ("strip", "lstrip", "rstrip"):
        assert engine.solve(f"{name}(s)", {"s": column}) == [getattr(t, name)() for t in column], name


def made(text):
    """A str of its own, neither interned nor shared with a literal."""
    return "".join(list(text))


def repeated_columns():
    a, b, wide = made("PETR4"), made("VALE3\xe9"), made("\u20ac1")
    return (a, b, wide), {
        "one object": [a] * 5000,
        "runs": [a] * 3 + [b] * 700 + [a] + [b] * 2 + [a] * 300,
        "runs with None": [a] * 400 + [None] + [a] * 400 + [None, None] + [b] * 3,
        # Past a few wide texts the rest is read as code points, held one by one.
        "runs then many wide": [a] * 300 + [wide] * 400 + [b] * 50,
        # Read until the int, then read again another way.
        "runs then an int": [a] * 300 + [b] * 300 + [7],
    }


@pytest.mark.parametrize("name", sorted(repeated_columns()[1]))
@pytest.mark.parametrize("formula", ["s", "sort(s)", "port_attribute(s)", "filter(s, s != 'x')"])
def test_an_object_repeated_is_held_and_let_go_once_each_time(name, formula):
    objects, columns = repeated_columns()
    column = columns[name]
    held = [sys.getrefcount(o) for o in objects]
    for _ in range(3):
        try:
            got = engine.solve(formula, {"s": column})
        except Exception:  # the answer matters less than the references
            got = None
        if formula == "s" and all(isinstance(y, (str, type(None))) for y in column):
            assert all(x is y for x, y in zip(got, column))
        del got
    assert [sys.getrefcount(o) for o in objects] == held
