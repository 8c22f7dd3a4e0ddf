"""Unicode normalisation without diacritics (`str_normalize`), against the host's unicodedata."""
import random
import sys
import unicodedata

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from sweeps import sample, sanitized

ENGINE = Expression()
FORMS = ["NFKD", "NFD", "NFKC", "NFC"]


def reference(text, form):
    """What the built-in gives, written with the host's database."""
    text = unicodedata.normalize(form, text).replace("\u00c5", "A")
    return "".join(c for c in text if unicodedata.category(c) != "Mn")


# One row per input: its result under NFKD (the default), NFD, NFKC and NFC.
BY_FORM = [
    ("café", "cafe", "cafe", "café", "café"),
    ("Cafe\u0301", "Cafe", "Cafe", "Caf\u00e9", "Caf\u00e9"),
    ("\u00c5ngstr\u00f6m", "Angstrom", "Angstrom", "Angstr\u00f6m", "Angstr\u00f6m"),
    ("\u212b\u00c5A\u030a", "AAA", "AAA", "AAA", "AAA"),
    ("\u00e5", "a", "a", "\u00e5", "\u00e5"),
    ("\u00c5\u0301", "A", "A", "\u01fa", "\u01fa"),
    ("\ufb01", "fi", "\ufb01", "fi", "\ufb01"),
    ("\u00b2", "2", "\u00b2", "2", "\u00b2"),
    ("\uff21\uff22\uff23", "ABC", "\uff21\uff22\uff23", "ABC", "\uff21\uff22\uff23"),
    ("\u00f8\u0141\u00df", "\u00f8\u0141\u00df", "\u00f8\u0141\u00df", "\u00f8\u0141\u00df", "\u00f8\u0141\u00df"),
    ("\u0301\u0303", "", "", "", ""),
    ("", "", "", "", ""),
    ("\ud55c\uae00", "\u1112\u1161\u11ab\u1100\u1173\u11af", "\u1112\u1161\u11ab\u1100\u1173\u11af",
     "\ud55c\uae00", "\ud55c\uae00"),
    # Spacing (Mc) and enclosing (Me) marks stay; only nonspacing ones go.
    ("\u0915\u093e\u20dd", "\u0915\u093e\u20dd", "\u0915\u093e\u20dd", "\u0915\u093e\u20dd", "\u0915\u093e\u20dd"),
]


@pytest.mark.parametrize("row", BY_FORM, ids=lambda row: ascii(row[0]))
def test_str_normalize_by_form(row):
    text, *expected = row
    for form, want in zip(FORMS, expected):
        same(internals.call_builtin_raw("str_normalize", text, form), want)
    same(internals.call_builtin_raw("str_normalize", text), expected[0])


@pytest.mark.parametrize("value,expected", [
    ("mañana", "manana"),
    ("Crème Brûlée", "Creme Brulee"),
    ("ÁÉÍÓÚ áéíóú", "AEIOU aeiou"),
    ("naïve coöperate", "naive cooperate"),
    ("12345", "12345"),
    ("text-with-punctuation!", "text-with-punctuation!"),
    (None, None),
    (True, "True"),
    (float("nan"), "nan"),
    (123, "123"),
    (np.float64(2.0), "2.0"),
    (np.str_("é"), "e"),
    (("é", 1), "('e', 1)"),
])
def test_str_normalize_single_values(value, expected):
    same(internals.call_builtin_raw("str_normalize", value), expected)


@pytest.mark.parametrize("value,form", [
    ("café", "INVALID"),
    ("café", "nfkd"),
    ("café", " NFC"),
    ("café", "NFC "),
    ("café", ""),
    (None, "INVALID"),
    (None, 3),
    (None, None),
])
def test_str_normalize_gives_none_for_an_unknown_form_or_none(value, form):
    assert internals.call_builtin_raw("str_normalize", value, form) is None


def test_str_normalize_keeps_an_empty_text_whatever_the_form_name():
    same(internals.call_builtin_raw("str_normalize", "", "INVALID"), "")


@pytest.mark.parametrize("value,form,type_name", [
    ("café", 1, "int"),
    ("café", None, "NoneType"),
    ("", True, "bool"),
    ("café", np.array(["NFC"]), "numpy.ndarray"),
    (np.array(["a", "b"]), 2.5, "float"),
])
def test_str_normalize_refuses_a_form_that_is_not_a_text(value, form, type_name):
    with pytest.raises(TypeError, match=rf"^normalize\(\) argument 1 must be str, not {type_name}$"):
        internals.call_builtin("str_normalize", value, form)


@pytest.mark.parametrize("value,form,expected", [
    (np.array(["café", "mañana", "Água", None], dtype=object), "NFKD",
     np.array(["cafe", "manana", "Agua", None], dtype=object)),
    (np.array(["Ångström", "Crème", "ñoño"], dtype=object), "NFKD", np.array(["Angstrom", "Creme", "nono"])),
    (np.array(["café", 123, None], dtype=object), "NFKD", np.array(["cafe", "123", None], dtype=object)),
    (np.array(["café", "x"]), "NFC", np.array(["café", "x"])),
    (np.array(["café", "x"]), "bad", np.array([None, None], dtype=object)),
    (np.array([1.5, 2.0]), "NFC", np.array(["1.5", "2.0"])),
    (np.array([]), "NFC", np.array([])),
    (np.array([], dtype=str), "bad", np.array([])),
])
def test_str_normalize_over_arrays(value, form, expected):
    out = internals.call_builtin_raw("str_normalize", value, form)
    same(out, expected)
    if out.dtype.kind == "U":
        assert out.dtype == expected.dtype  # as wide as the longest result


def test_str_normalize_wrapper_checks():
    with pytest.raises(TypeError, match=r"^func_str_normalize takes 2 arguments but 3 was given\.$"):
        internals.call_builtin("str_normalize", "a", "NFC", "x")
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'value'"):
        internals.call_builtin("str_normalize")
    with pytest.raises(ValueError, match=r"^Input value must be a a NumPy array\.$"):
        internals.call_builtin("str_normalize", ["a"])


@pytest.mark.parametrize("formula,variables,expected", [
    ("str_normalize(s)", {"s": "Crème Brûlée"}, "Creme Brulee"),
    ('str_normalize(s, "NFC")', {"s": ["Cafe\u0301", None]}, ["Caf\u00e9", None]),
    ('str_normalize(s, "nfc")', {"s": "café"}, None),
    ("str_normalize(s)", {"s": []}, []),
])
def test_str_normalize_through_formulas(formula, variables, expected):
    assert ENGINE.solve(formula, variables) == expected


def host_code_points():
    return [c for c in range(sys.maxunicode + 1) if not 0xD800 <= c <= 0xDFFF]


@pytest.mark.parametrize("form", FORMS)
def test_str_normalize_agrees_with_unicodedata_on_every_code_point(form):
    # Code points the host does not know (assigned after its Unicode version in
    # ICU's newer data) must pass as the host passes them: unchanged, no mark.
    chars = [chr(c) for c in sample(host_code_points())]
    ours = internals.call_builtin("str_normalize", np.array(chars, dtype=object), form)
    wrong = [(hex(ord(c)), got, reference(c, form)) for c, got in zip(chars, ours) if got != reference(c, form)]
    assert not wrong, wrong[:20]


def generated_texts(count, seed):
    """Short texts rich in what normalisation works on: marks of every class,
    decomposable and composable characters, Hangul jamo and syllables, code
    points unknown to the host, lone surrogates and ASCII."""
    pool = []
    for c in host_code_points():
        ch = chr(c)
        if unicodedata.combining(ch) or unicodedata.decomposition(ch):
            pool.append(ch)
    starters = {d.split()[0] for d in map(unicodedata.decomposition, pool) if d and not d.startswith("<")}
    pool += [chr(int(h, 16)) for h in starters]
    pool += [chr(c) for c in range(0x1100, 0x1200)] + [chr(c) for c in range(0xAC00, 0xAC00 + 600)]
    pool += [chr(c) for c in [*range(0x10EFD, 0x10F00), *range(0x11F00, 0x11F5A), *range(0x1E4D0, 0x1E4FA)]]
    pool += ["\ud800", "\udc00", "A", "a", " ", "1"]
    rng = random.Random(seed)
    return ["".join(rng.choice(pool) for _ in range(rng.randint(1, 12))) for _ in range(count)]


@pytest.mark.parametrize("form", FORMS)
def test_str_normalize_agrees_with_unicodedata_on_generated_text(form):
    texts = generated_texts(20_000, seed=1405 + FORMS.index(form))
    ours = internals.call_builtin("str_normalize", np.array(texts, dtype=object), form)
    wrong = [(ascii(t), ascii(got), ascii(reference(t, form)))
             for t, got in zip(texts, ours) if got != reference(t, form)]
    assert not wrong, wrong[:20]


@pytest.mark.parametrize("form", FORMS)
def test_str_normalize_orders_long_runs_of_marks(form):
    # Long runs of marks of mixed classes, in every order; composition picks the
    # first mark of each class that the base letter takes.
    rng = random.Random(7)
    marks = ["\u0301", "\u0316", "\u0323", "\u0327", "\u031b", "\u0345", "\u05b0", "\u0308"]
    for length in (31, 32, 33, 500, 2000):
        text = "a" + "".join(rng.choice(marks) for _ in range(length)) + "e\u0301"
        assert internals.call_builtin("str_normalize", text, form) == reference(text, form)


# The host's own reordering is quadratic on mixed classes, so the oracle sets the
# sizes here. Under the sanitizers the host grows its result by reallocations
# that the sanitizer runtime copies whole (20 000 ligatures took five minutes
# there): a tenth of each size takes the same paths of ours.
SIZE = 10 if sanitized() else 1


@pytest.mark.parametrize("text,form", [
    ("a" + "\u0301" * (100_000 // SIZE), "NFKD"),
    ("a" + "\u0301\u0316" * (3_000 // SIZE), "NFC"),
    ("\ufdfa" * (20_000 // SIZE), "NFKC"),
], ids=["one-class-marks", "mixed-marks", "long-ligatures"])
def test_str_normalize_on_large_adversarial_texts(text, form):
    assert internals.call_builtin("str_normalize", text, form) == reference(text, form)


def latin1_texts(count, seed):
    """Texts of Latin-1 characters, every one of them among them alone, and
    short runs of them (the fractions and the micro sign, which become more than
    one Latin-1 character under the compatibility forms, included), as a
    caller's list of one-byte strs holds them."""
    rng = random.Random(seed)
    alone = [chr(c) for c in range(256)]
    return alone + ["".join(chr(rng.randrange(256)) for _ in range(rng.randint(0, 12))) for _ in range(count)]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("shape", [
    lambda t: t,
    lambda t: [None if i % 7 == 3 else x for i, x in enumerate(t)],
    lambda t: t + ["\u0101\u0301"],  # one text beyond Latin-1: the others still one byte each
    lambda t: np.array(t),
], ids=["list", "list with None", "one wide text", "numpy texts"])
def test_str_normalize_of_latin1_columns_agrees_with_unicodedata(form, shape):
    texts = shape(latin1_texts(3000, seed=FORMS.index(form)))
    ours = ENGINE.solve("str_normalize(s, f)", {"s": texts, "f": form})
    expected = [None if t is None else reference(t, form) for t in texts]
    wrong = [(ascii(t), ascii(got), ascii(want)) for t, got, want in zip(texts, ours, expected) if got != want]
    assert not wrong, wrong[:20]


@pytest.mark.parametrize("texts,form,expected", [
    (["café", "", None], "bad", [None, "", None]),
    (["", "café"], "INVALID", ["", None]),
    ([], "NFC", []),
])
def test_str_normalize_of_latin1_columns_under_other_forms(texts, form, expected):
    assert ENGINE.solve("str_normalize(s, f)", {"s": texts, "f": form}) == expected


@pytest.mark.parametrize("texts", [["", "café"], [None, "café"], ["café", "\u0101"]])
def test_str_normalize_of_latin1_columns_refuses_a_form_that_is_not_a_text(texts):
    with pytest.raises(TypeError, match=r"^normalize\(\) argument 1 must be str, not int$"):
        ENGINE.solve("str_normalize(s, 1)", {"s": texts})
