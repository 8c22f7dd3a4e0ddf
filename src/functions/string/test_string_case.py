"""Case mapping through the text wrapper, against Python's str methods."""
import datetime
import sys

import numpy as np
import pytest

from expected_values import same, typed
from expression import Expression
from expression import _internals as internals
from sweeps import sample

ENGINE = Expression()


@pytest.mark.parametrize("value,expected", [
    ("straße", "STRASSE"),
    ("ﬁx", "FIX"),
    (None, None),
    (12.5, "12.5"),
    (["ab", None, "ß"], ["AB", None, "SS"]),
    ([], []),
])
def test_upper(value, expected):
    assert typed(ENGINE.solve("upper(a)", {"a": value})) == typed(expected)


def test_upper_of_a_date_is_its_compact_text():
    assert ENGINE.solve("upper(get_year(\"20230101\"))", {}) == "2023"


def test_upper_never_cuts_to_a_width():
    # A text that grows under the mapping keeps every character, whatever its neighbours.
    out = internals.call_builtin_raw("upper", np.array(["ß" * 3, "a"]))
    assert out.tolist() == ["SSSSSS", "A"]


def test_upper_agrees_with_python_on_every_code_point():
    # Code points the host's Unicode database knows; surrogates cannot be texts here.
    chars = [chr(c) for c in sample(range(sys.maxunicode + 1)) if not 0xD800 <= c <= 0xDFFF]
    ours = internals.call_builtin("upper", np.array(chars, dtype=object))
    for c, got in zip(chars, ours):
        import unicodedata
        if unicodedata.category(c) == "Cn":
            continue
        assert got == c.upper(), (hex(ord(c)), got, c.upper())


@pytest.mark.parametrize("name", ["upper", "lower", "title", "capitalize", "swapcase"])
def test_names_beyond_latin1_agree_with_python(name):
    # Characters without case beside ASCII ones, beyond U+FFFF, a final sigma
    # and title-case digraphs; and texts whose code points' bits together pass
    # U+10FFFF though none does (the kind of the text handed back).
    texts = ["漢字 Taro1", "漢字漢字", "\U00020000\U00020001 x1", "\U000F0001\U00100001a", "\U000F0001\U00100001",
             "ǅ漢 ǆa", "ΑΣ漢 Σ", "", "TARO 漢"]
    for form in (texts, np.array(texts, dtype=object), np.array(texts)):
        assert ENGINE.solve(f"{name}(s)", {"s": form}) == [getattr(t, name)() for t in texts]


OBJ = lambda *v: np.array(list(v), dtype=object)
WIDTH5 = np.array(["", "12345", "False", "True"])


@pytest.mark.parametrize("name,value,expected", [
    ("capitalize", "hELLO", "Hello"), ("capitalize", " hello ", " hello "), ("capitalize", "123hello", "123hello"),
    ("capitalize", False, "False"), ("capitalize", "ﬁx", "Fix"),
    ("lower", "HeLLo", "hello"), ("lower", "123HELLO", "123hello"), ("lower", True, "true"),
    ("lower", "ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."),
    ("upper", " hello ", " HELLO "), ("upper", False, "FALSE"),
    ("swapcase", "Hello, World!", "hELLO, wORLD!"), ("swapcase", "TesTe", "tEStE"), ("swapcase", "café", "CAFÉ"),
    ("swapcase", "ß", "SS"), ("swapcase", datetime.date(2023, 12, 3), "20231203"),
    ("title", "hELLO wORLD", "Hello World"), ("title", " hello world ", " Hello World "),
    ("title", "123hello 123world", "123Hello 123World"), ("title", "they're", "They'Re"),
    ("str_len", " hello ", 5 + 2), ("str_len", True, 4), ("str_len", float("nan"), 3),
    ("str_len", datetime.date(2023, 12, 3), 8), ("str_len", datetime.datetime(2023, 12, 3, 15, 30), 17),
])
def test_single_values(name, value, expected):
    got = internals.call_builtin_raw(name, value)
    same(got, np.int64(expected) if isinstance(expected, int) else np.str_(expected))


@pytest.mark.parametrize("name", ["capitalize", "lower", "upper", "swapcase", "title", "str_len"])
def test_none_and_empty_and_all_none(name):
    assert internals.call_builtin_raw(name, None) is None
    empty = internals.call_builtin_raw(name, np.array([], dtype="<U1"))
    same(empty, np.array([], dtype=np.int64 if name == "str_len" else "<U1"))
    same(internals.call_builtin_raw(name, OBJ(None, None)), OBJ(None, None))


@pytest.mark.parametrize("name,source,expected", [
    ("capitalize", OBJ(None, "hello", "HELLO", "hELLO", " hello ", "123hello"),
     OBJ(None, "Hello", "Hello", "Hello", " hello ", "123hello")),
    ("lower", WIDTH5, np.array(["", "12345", "false", "true"])),
    ("upper", OBJ(None, "hello", "HeLLo", "123hello"), OBJ(None, "HELLO", "HELLO", "123HELLO")),
    ("swapcase", OBJ(None, "Hello, World!", "TesTe", 12345, False, True),
     OBJ(None, "hELLO, wORLD!", "tEStE", "12345", "fALSE", "tRUE")),
    ("title", WIDTH5, WIDTH5),
    ("str_len", OBJ(None, "hello", " hello ", "123hello"), OBJ(None, 5, 7, 8)),
    ("str_len", WIDTH5, np.array([0, 5, 5, 4])),
])
def test_arrays(name, source, expected):
    same(internals.call_builtin_raw(name, source), expected)


@pytest.mark.parametrize("name,value,expected", [
    ("to_lower", "HeLLo", "hello"), ("to_lower", None, "none"), ("to_lower", True, "true"),
    ("to_upper", " hello ", " HELLO "), ("to_upper", None, "NONE"), ("to_upper", float("nan"), "NAN"),
    ("to_upper", np.array(["a", "b"]), "['A' 'B']"),
])
def test_superseded_map_the_whole_text_and_log(name, value, expected, caplog):
    caplog.set_level("WARNING")
    same(internals.call_builtin_raw(name, value), expected)
    text = f"Expression Engine '{name}' is deprecated use '{name[3:]}' instead."
    assert [r.getMessage() for r in caplog.records] == [text]


def own(text):
    """A str of its own, neither interned nor shared with a literal."""
    return "".join(list(text))


# One text a call is mapped without a column: each form it may take (ASCII,
# Latin-1 mapping beyond it, two-byte and four-byte characters, long enough
# to be written into the host's own text, short and long beside the bound of
# the room asked of the stack, a few hundred bytes) against Python's method,
# and a text the mapping leaves whole still the caller's object.
@pytest.mark.parametrize("text", [
    "Petrobras PN", "PETROBRAS", "straße ÿ µ", "ÀÉÎ àéî", "日本 Tokyo", "日本", "ΟΔΟΣ", "𐐨𐐀 x", "  padded\t",
    "a" * 70_000, "A" * 70_000, "ab " * 30_000 + "ÿ", "", "ß" * 85, "ß" * 86, "straße " * 12, "éa" * 128,
    "Petrobras PN ON", "Petrobras PN ON!",
])
@pytest.mark.parametrize("name", ["upper", "lower", "capitalize", "swapcase", "title", "strip", "lstrip", "rstrip"])
def test_one_text_a_call(name, text):
    value = own(text)
    got = ENGINE.solve(f"{name}(s)", {"s": value})
    expected = getattr(value, name)()
    assert type(got) is str and got == expected
    if expected == value and value:
        assert got is value


def test_texts_starting_without_case_agree_with_python_on_every_code_point():
    # Characters without case before the first letter (a CJK family name),
    # then every code point, then a sigma whose final form hangs on that code
    # point being cased.
    import unicodedata
    chars = [chr(c) for c in sample(range(sys.maxunicode + 1))
             if not 0xD800 <= c <= 0xDFFF and unicodedata.category(chr(c)) != "Cn"]
    texts = [f"漢 {c}Σ" for c in chars] + [f"\U00020000{c}'Σa" for c in chars]
    for name in ["upper", "lower", "title", "capitalize", "swapcase"]:
        ours = ENGINE.solve(f"{name}(s)", {"s": texts})
        wrong = [(t, got) for t, got in zip(texts, ours) if got != getattr(t, name)()]
        assert not wrong, (name, wrong[:5])


@pytest.mark.parametrize("name,texts", [
    ("upper", ["漢字 TARO1", "漢É", "漢 a", "漢字", "1 漢 ß"]),
    ("lower", ["漢字 taro1", "漢é", "漢 ΑΣ", "漢字", "漢 Σ'"]),
    ("title", ["漢字 Taro1", "漢ǅa", "漢 ǆ", "漢 hello world", "漢'Σ"]),
    ("capitalize", ["漢字 taro1", "1漢abc", "漢 ǆA", "漢字", "\U00020000 ΣΑΣ"]),
    ("swapcase", ["漢字 1", "漢 ΣΑ", "漢 aB", "漢ß", "\U00020000 x"]),
])
def test_texts_starting_without_case(name, texts):
    # A text the mapping leaves whole is still the caller's object.
    values = [own(t) for t in texts]
    got = ENGINE.solve(f"{name}(s)", {"s": values})
    assert got == [getattr(t, name)() for t in texts]
    for value, answer in zip(values, got):
        assert (answer is value) == (answer == value)


# Columns of ASCII texts: letters at every position, the characters on either
# side of both letter ranges, digits and punctuation between words, texts the
# mapping leaves whole and texts changed in their first letter only.
ASCII_TEXTS = ["", "a", "A", "1", "abc", "Abc", "ABC", "aBC", "1abc", "a1b2 c3d", "hello world", "Hello World",
               "HELLO wORLD", "o'neil-smith", "  lead", "x" * 40 + "Y", "Zz" * 30, "@[`{", "@a[b`c{d", "ab\tcd\nef"]


@pytest.mark.parametrize("name", ["upper", "lower", "title", "capitalize", "swapcase"])
def test_ascii_columns(name):
    values = [own(t) for t in ASCII_TEXTS]
    got = ENGINE.solve(f"{name}(s)", {"s": values})
    assert got == [getattr(t, name)() for t in ASCII_TEXTS]
    for value, answer in zip(values, got):
        assert (answer is value) == (answer == value)
    # Every text changed: the answers share nothing with the column read.
    changed = [own(t) for t in ASCII_TEXTS if getattr(t, name)() != t]
    assert ENGINE.solve(f"{name}(s)", {"s": changed}) == [getattr(t, name)() for t in changed]
