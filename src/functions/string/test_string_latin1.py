"""Texts the host keeps at one byte a character are mapped and tested in their
bytes: every answer must be the host's str method's, including where a
result leaves Latin-1 ("ß" upper is "SS", "µ" upper is "Μ", "ÿ" upper is "Ÿ")."""
import numpy as np
import pytest

from expression import Expression

ENGINE = Expression()

LATIN1 = [chr(c) for c in range(256)]
# Every character beside every other: mappings by words read the previous one.
PAIRS = [a + b for a in LATIN1 for b in LATIN1]
WORDS = ["", "straße", "ÿes µs", "hELLO wORLD", "ﾟ", "ǅ", "Ünïcödé wörds", "123abc", "ª º ¹ ² ½", "\xa0\x85 \t",
         "a\tb\tc", "\t\t", "ab\ncd\te", "Àß", "ÿ", "µ", "\xdf\xff\xb5"]

METHODS = {
    "upper": str.upper, "lower": str.lower, "title": str.title, "capitalize": str.capitalize,
    "swapcase": str.swapcase, "strip": str.strip, "str_len": len,
    "is_alpha": str.isalpha, "is_alnum": str.isalnum, "is_decimal": str.isdecimal, "is_digit": str.isdigit,
    "is_numeric": str.isnumeric, "is_space": str.isspace, "is_lower": str.islower, "is_upper": str.isupper,
    "is_title": str.istitle, "expand_tabs": lambda t: t.expandtabs(4),  # the built-in stops every 4 columns
}


def wrong_answers(formula, texts, expected):
    ours = ENGINE.solve(formula, {"s": texts})
    return [(t, o, e) for t, o, e in zip(texts, ours, expected) if o != e]


@pytest.mark.parametrize("name", sorted(METHODS))
@pytest.mark.parametrize("texts", [LATIN1, PAIRS, WORDS, [w for w in WORDS if w.isascii()]],
                         ids=["characters", "pairs", "words", "ascii words"])
def test_agrees_with_the_host(name, texts):
    assert not wrong_answers(f"{name}(s)", texts, [METHODS[name](t) for t in texts])[:10]


@pytest.mark.parametrize("name", sorted(METHODS))
def test_one_byte_and_wide_texts_in_one_list(name):
    texts = WORDS + ["ΟΔΟΣ ΟΔΟΣ", "ǆemal", "\u2003x\u2003", "Ÿ", "\tΣ\t"]
    assert not wrong_answers(f"{name}(s)", texts, [METHODS[name](t) for t in texts])


@pytest.mark.parametrize("name", sorted(METHODS))
@pytest.mark.parametrize("text", ["ÿes", "ßtraße", "Hello World", "µ", "a\tb", "", "Ab" * 40_000, "ß" * 70_000])
def test_single_texts(name, text):
    assert ENGINE.solve(f"{name}(s)", {"s": text}) == METHODS[name](text)


# Long ASCII runs are mapped at the machine's widest vectors and a column's
# short texts inline, between polls every 2**18 bytes: lengths on each side of
# those bounds, with one character above ASCII (or one cased only beyond
# Latin-1) first, in the middle or last.
@pytest.mark.parametrize("name", ["upper", "lower"])
def test_case_mapping_across_run_lengths(name):
    texts = []
    for n in [17, 63, 255, 256, 257, 1000, 2**18 - 1, 2**18, 2**18 + 1, 3 * 2**18 + 77]:
        base = "".join("aBc9 zZ-"[i % 8] for i in range(n))
        texts.append(base)
        for odd in "éÉßÿ":
            for at in (0, n // 2, n - 1):
                texts.append(base[:at] + odd + base[at + 1:])
    for text in texts:
        assert ENGINE.solve(f"{name}(s)", {"s": text}) == METHODS[name](text)
    assert not wrong_answers(f"{name}(s)", texts, [METHODS[name](t) for t in texts])


@pytest.mark.parametrize("size", [1, 2, 3, 8])
def test_expand_tabs_sizes(size):
    texts = WORDS + ["\tab\r\tc", "abc\tdé\tf"]
    assert not wrong_answers(f"expand_tabs(s, {size})", texts, [t.expandtabs(size) for t in texts])


REPLACEMENTS = [("a", "é"), ("é", "e"), ("ß", "SS"), ("", "-"), ("b", ""), ("ab", "Σ"), ("Σ", "x"), ("x", "ÿÿ"),
                ("\t", "    "), ("a", "b"), ("aa", "bb"), ("ab", "ba"), ("Σa", "ΔΔ"), ("Σ", "Δ"), ("a", "a")]


@pytest.mark.parametrize("old,new", REPLACEMENTS)
def test_replace(old, new):
    texts = WORDS + ["abc", "aaa", "éé", "Σab"]
    ours = ENGINE.solve("replace(s, o, n)", {"s": texts, "o": old, "n": new})
    assert ours == [t.replace(old, new) for t in texts]
    # Long texts: hits on either side of the blocks a long text is gone through in.
    for text in ["abc", "é", "ab" * 40_000, "aab" * 400_001, "Σab" * 300_001]:
        assert ENGINE.solve("replace(s, o, n)", {"s": text, "o": old, "n": new}) == text.replace(old, new)


def test_a_replaced_ascii_text_is_no_longer_ascii():
    # An ASCII text given a character above ASCII leaves and maps as Latin-1.
    assert ENGINE.solve('upper(replace(s, "b", "ÿ"))', {"s": ["abc", "xyz"]}) == ["AŸC", "XYZ"]
    assert ENGINE.solve('replace(s, "b", "é")', {"s": ["abc"] * 3}) == ["aéc"] * 3
    long = "ab" * 40_000
    assert ENGINE.solve('replace(s, "b", "é")', {"s": long}) == long.replace("b", "é")


@pytest.mark.parametrize("affix", ["", "a", "ab", "é", "ÿe", "Σ", "ΟΔ", "abcdefghijklmnopqrstuvwxyz"])
def test_startswith_and_endswith(affix):
    texts = WORDS + ["ab", "éab", "ÿes", "ΟΔΟΣ", "a"]
    assert ENGINE.solve("startswith(s, a)", {"s": texts, "a": affix}) == [t.startswith(affix) for t in texts]
    assert ENGINE.solve("endswith(s, a)", {"s": texts, "a": affix}) == [t.endswith(affix) for t in texts]
    for text in ["abé", "ÿes", "é" * 70_000]:
        assert ENGINE.solve("startswith(s, a)", {"s": text, "a": affix}) == text.startswith(affix)
        assert ENGINE.solve("endswith(s, a)", {"s": text, "a": affix}) == text.endswith(affix)


@pytest.mark.parametrize("name", ["title", "capitalize", "swapcase", "upper", "lower", "strip", "expand_tabs"])
def test_texts_left_as_they_are_are_the_callers_objects(name):
    stem = {"title": "Ab Cd", "capitalize": "Ab cd"}.get(name, "1234 ")
    texts = [stem + str(i) for i in range(5)]
    ours = ENGINE.solve(f"{name}(s)", {"s": texts})
    assert ours == texts
    assert all(o is t for o, t in zip(ours, texts))


# Lengths of texts with None places answer None there and the length as a
# host int elsewhere, for one-byte and wide texts, lists and object arrays.
@pytest.mark.parametrize("texts", [[None, "", "ab", None], ["\u20ac", None, "abc"]])
@pytest.mark.parametrize("form", [list, lambda t: np.array(t, dtype=object)])
def test_str_len_keeps_none_places(texts, form):
    got = ENGINE.solve("str_len(s)", {"s": form(texts)})
    assert [(x, type(x)) for x in got] == [(None, type(None)) if t is None else (len(t), int) for t in texts]


def fresh(texts):
    """Each text as an object of its own (no interned or shared literals)."""
    return ["".join(list(t)) for t in texts]


# Answers many times longer than their texts, past any room made at first:
# each text's room is asked for at its own length and the block grows under
# the answers written before it, beside texts left as they are (still the
# caller's objects) and empty ones. Texts at one byte a character, with a few
# wide ones among them, mostly wide (code points), and a numpy array.
GROWING = {
    'replace(s, "a", "aaaaaaaaaa")': lambda t: t.replace("a", "a" * 10),
    'replace(s, "", "-")': lambda t: t.replace("", "-"),
    "expand_tabs(s, 16)": lambda t: t.expandtabs(16),
}


def growing_texts(wide_every):
    texts = []
    for i in range(3000):
        text = ["", "xyz", "a\tb" * (i % 7 + 1), "ÿ\t" * (i % 5)][i % 4]
        texts.append("€" + text if wide_every and i % wide_every == 0 else text)
    return fresh(texts)


@pytest.mark.parametrize("formula", GROWING)
@pytest.mark.parametrize("wide_every", [0, 10, 1], ids=["one byte", "a few wide", "wide"])
@pytest.mark.parametrize("form", ["list", "numpy"])
def test_answers_growing_past_their_first_room(formula, wide_every, form):
    texts = growing_texts(wide_every)
    ours = ENGINE.solve(formula, {"s": texts if form == "list" else np.array(texts)})
    expected = [GROWING[formula](t) for t in texts]
    assert ours == expected
    if form == "list":
        assert all(o is t for o, t in zip(ours, texts) if o == t)


# A one-byte text whose answer lies beyond Latin-1 is mapped in its code
# points alone: the texts beside it keep their bytes, and those left as they
# are stay the caller's objects, with or without a wide text in the list.
@pytest.mark.parametrize("formula,method", [("upper(s)", str.upper), ("title(s)", str.title),
                                            ('replace(s, "b", "Σ")', lambda t: t.replace("b", "Σ")),
                                            ('replace(s, "", "Σ")', lambda t: t.replace("", "Σ"))])
@pytest.mark.parametrize("wide", [False, True], ids=["one byte", "with a wide text"])
def test_a_text_mapped_beyond_latin1_among_others(formula, method, wide):
    texts = fresh(["ÿes", "1234", "µ", "AB 12", "", "Xb Y", "ßb"] * 30 + (["\u20acb \u0101"] if wide else []))
    ours = ENGINE.solve(formula, {"s": texts})
    assert ours == [method(t) for t in texts]
    assert all(o is t for o, t in zip(ours, texts) if o == t)
    # Mapped again, as a column of mixed widths.
    assert ENGINE.solve(f"lower({formula})", {"s": texts}) == [method(t).lower() for t in texts]


# Wide texts whose answers fit one byte ("Åx" normalized is "Ax", "\u2003x"
# stripped is "x"), among one-byte texts left as they are: answers written
# apart from the bytes read, by a text body's writer or by a mapping, and the
# texts after them still the caller's own objects, with None places or none,
# in a list or an object array.
@pytest.mark.parametrize("formula", ["str_normalize(s)", "strip(s)", "upper(str_normalize(s))"])
@pytest.mark.parametrize("with_none", [False, True], ids=["no None", "None"])
@pytest.mark.parametrize("form", ["list", "object array"])
def test_wide_answers_fitting_one_byte_keep_the_others_objects(formula, with_none, form):
    pattern = ["ABC{}", "X{}", "\u212bx{}", "Y{}", "\u2003Z{}\u2003"] + ([None] if with_none else [])
    texts = [None if p is None else fresh([p.format(i)])[0] for i, p in enumerate(pattern * 14000)]
    ours = ENGINE.solve(formula, {"s": texts if form == "list" else np.array(texts, dtype=object)})
    if formula == "strip(s)":
        assert ours == [None if t is None else t.strip() for t in texts]
    kept = [(o, t) for o, t in zip(ours, texts) if t is not None and t.isascii()]
    assert all(o is t for o, t in kept)
