"""Columns whose texts the host keeps at different widths (ASCII and Latin-1
at one byte a character, BMP texts at two, astral ones at four), in and out of
solve: every built-in answers what Python's own str methods answer, and a text
a built-in leaves as it is goes back as the caller's own object."""
import datetime
import re

import numpy as np
import pytest

from expression import Expression

engine = Expression()

ONE_BYTE = ["PETR4", " vale3 ", "café", "", "Straße ", "ABC", "PETR4", "  ", "x\xa0y", "abc"]


def fresh(texts):
    """Each text as an object of its own (no interned or shared literals)."""
    return ["".join(list(t)) for t in texts]


# The one wide text first, in the middle or last; every width together.
COLUMNS = {
    "BMP text last": ONE_BYTE + ["PETR€ "],
    "BMP text first": ["€uro"] + ONE_BYTE,
    "astral text in the middle": ONE_BYTE[:5] + [" \U0001F600x "] + ONE_BYTE[5:],
    "every width": ONE_BYTE + ["日本 ", "€", "\U0001F600", "Ab\u0100", " €uro", "ABC€"],
    # Up to one wide text in two the others keep their bytes.
    "half of them wide": [t for k in range(10) for pair in zip(ONE_BYTE, [f"€{k}{t}" for t in ONE_BYTE]) for t in pair],
    # One in ten keeps the others' bytes.
    "one in ten wide": [f"€{k}{t}" if k % 10 == 3 else t for k in range(30) for t in ONE_BYTE + ["١٢", "12"]],
}
FORMS = {"list": list, "object ndarray": lambda texts: np.array(texts + [None], dtype=object)[:-1]}
TARGETS = ["ABC", "€", "PETR4", "\U0001F600", "nothing"]

# formula -> what Python answers for the texts `s` (and the mask `m`, the targets `t`).
CASES = {
    "s": lambda s, m: list(s),
    "strip(s)": lambda s, m: [x.strip() for x in s],
    "lstrip(s)": lambda s, m: [x.lstrip() for x in s],
    "rstrip(s)": lambda s, m: [x.rstrip() for x in s],
    "upper(s)": lambda s, m: [x.upper() for x in s],
    "lower(s)": lambda s, m: [x.lower() for x in s],
    'replace(s, "a", "€")': lambda s, m: [x.replace("a", "€") for x in s],
    'replace(s, "€", "e")': lambda s, m: [x.replace("€", "e") for x in s],
    'find(s, "€")': lambda s, m: [x.find("€") for x in s],
    'find(s, "é")': lambda s, m: [x.find("é") for x in s],
    "len(s)": lambda s, m: len(s),
    "str_len(s)": lambda s, m: [len(x) for x in s],
    "is_upper(s)": lambda s, m: [x.isupper() for x in s],
    "is_digit(s)": lambda s, m: [x.isdigit() for x in s],
    "is_decimal(s)": lambda s, m: [x.isdecimal() for x in s],
    "is_numeric(s)": lambda s, m: [x.isnumeric() for x in s],
    "is_in(s, t)": lambda s, m: [x in set(TARGETS) for x in s],
    "sort(s)": lambda s, m: sorted(s),
    'sort(s, "desc")': lambda s, m: sorted(s, reverse=True),
    "unique(s)": lambda s, m: list(dict.fromkeys(s)),
    "filter(s, m)": lambda s, m: [x for x, keep in zip(s, m) if keep],
    "concatenate(s, t)": lambda s, m: list(s) + TARGETS,
    'join(s, "-")': lambda s, m: "-".join(s),
    'str_concat(s, "!")': lambda s, m: [x + "!" for x in s],
    'match(s, "[A-Z]")': lambda s, m: [re.match("[A-Z]", x) is not None for x in s],
    's == "PETR4"': lambda s, m: [x == "PETR4" for x in s],
    's != "café"': lambda s, m: [x != "café" for x in s],
    '"Straße " < s': lambda s, m: ["Straße " < x for x in s],
    's <= "x\xa0y"': lambda s, m: [x <= "x\xa0y" for x in s],
    's > "€"': lambda s, m: [x > "€" for x in s],
    's >= ""': lambda s, m: [x >= "" for x in s],
}

# Built-ins that hand back texts they leave as they are: each such text is
# the caller's object. Mapped ones at their own place; picked or reordered
# ones among the caller's.
IN_PLACE = {"s", "strip(s)", "lstrip(s)", "rstrip(s)", "upper(s)", "lower(s)", 'replace(s, "a", "€")',
            'replace(s, "€", "e")'}
PICKED = {"sort(s)", "filter(s, m)"}


def solve(formula, s):
    return engine.solve(formula, {"s": s, "m": [k % 3 != 1 for k in range(len(s))], "t": TARGETS})


@pytest.mark.parametrize("formula", CASES)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("column", COLUMNS)
def test_answers_as_python_and_hands_back_the_callers_texts(column, form, formula):
    texts = fresh(COLUMNS[column])
    s = FORMS[form](texts)
    mask = [k % 3 != 1 for k in range(len(texts))]
    got = solve(formula, s)
    assert got == CASES[formula](texts, mask)
    if formula in IN_PLACE:
        for k, (out, before) in enumerate(zip(got, texts)):
            if out == before:
                assert out is before, (k, before)
    if formula in PICKED and not (form == "object ndarray" and formula == "filter(s, m)"):
        ids = {id(t) for t in texts}
        assert all(id(out) in ids for out in got)


# The same column with None among its texts (a list as pandas' object column
# gives it): None stays None, the others as above.
NONE_CASES = {
    "s": lambda s: list(s),
    "strip(s)": lambda s: [None if x is None else x.strip() for x in s],
    "upper(s)": lambda s: [None if x is None else x.upper() for x in s],
    "str_len(s)": lambda s: [None if x is None else len(x) for x in s],
    "sort(s)": lambda s: sorted(x for x in s if x is not None) + [None] * s.count(None),
    "unique(s)": lambda s: list(dict.fromkeys(s)),
    "is_in(s, t)": lambda s: [x in set(TARGETS) for x in s],
}


@pytest.mark.parametrize("formula", NONE_CASES)
@pytest.mark.parametrize("column", COLUMNS)
def test_texts_with_none_answer_as_python(column, formula):
    texts = fresh(COLUMNS[column])
    texts = texts[:3] + [None] + texts[3:] + [None]
    got = solve(formula, texts)
    assert got == NONE_CASES[formula](texts)
    if formula in ("s", "strip(s)", "upper(s)"):
        for out, before in zip(got, texts):
            if out == before and before is not None:
                assert out is before


# A large column with a single wide text: the other texts travel at one
# byte a character, and all of them come back as the caller's objects.
def test_one_wide_text_among_many_keeps_every_object():
    texts = fresh([f"PETR{k}" for k in range(5000)] + ["€"] + [f"VALE{k} " for k in range(5000)])
    got = solve("s", texts)
    assert all(out is before for out, before in zip(got, texts))
    stripped = solve("strip(s)", texts)
    assert stripped == [t.strip() for t in texts]
    assert all(out is before for out, before in zip(stripped[:5001], texts))
    # Every text, the wide one too, left as it is: the caller's objects, all of them.
    assert all(out is before for out, before in zip(solve("upper(s)", texts), texts))
    assert solve("sort(s)", texts) == sorted(texts)


# Large columns with many wide texts: one in ten throughout (kept beside the one-byte texts), or
# one in ten and then every one (read as code points whole past the first part): every answer is
# Python's, and the texts come back as the caller's objects.
@pytest.mark.parametrize("tail", [0, 20_000])
def test_many_wide_texts_among_many(tail):
    texts = fresh([f"€uro {k}" if k % 10 == 3 else f"PETR{k}" for k in range(20_000)]
                  + [f"日本 {k}" for k in range(tail)])
    assert all(out is before for out, before in zip(solve("s", texts), texts))
    for formula in ["str_len(s)", "is_upper(s)", 'join(s, "-")', "upper(s)"]:
        assert solve(formula, texts) == CASES[formula](texts, None), formula


# A column longer than one block of the numbering (16 384 texts) with wide texts on both sides of
# each block's edge, repeated across the edges, None among them or not: the distinct texts are
# Python's in order of first appearance, and a grouping by them adds up each group's values.
@pytest.mark.parametrize("with_none", [False, True])
def test_wide_texts_at_block_edges_number_as_python(with_none):
    n = 40_000
    texts = [f"T{k % 997}" for k in range(n)]
    for k in (0, 16_382, 16_383, 16_384, 16_385, 32_767, 32_768, n - 1):
        texts[k] = f"€{k % 3}"
    texts = fresh(texts)
    if with_none:
        texts = [None if k % 13 == 5 else t for k, t in enumerate(texts)]
    assert solve("unique(s)", texts) == list(dict.fromkeys(texts))
    values = [float(k % 7) for k in range(n)]
    sums = {}
    for t, v in zip(texts, values):
        if t is not None:
            sums[t] = sums.get(t, 0.0) + v
    got = engine.solve('group_by(s, v, "sum")', {"s": [t for t in texts if t is not None],
                                                 "v": [v for t, v in zip(texts, values) if t is not None]})
    assert sorted(got) == sorted(sums.values())


# Large columns at several shares of wide texts, spread through them or
# gathered at the end (a column that crosses from the one form to the other
# as it is read), with repeats among both kinds: every answer is Python's,
# and the texts a built-in leaves as they are, picks or reorders come back as
# the caller's objects. Up to one in two the one-byte texts keep their bytes;
# past it the column is read as code points.
def _shared_column(every, last, long_wide=False):
    one_byte = ["PETR4", "AB{:05d}", " vale3 ", "café {}", "x\xa0y", "{}"]
    wide = ["\u0101B{:05d}", "€ {}", "日本 {}", "\U0001F600{}", "ABC€"]
    texts = []
    for k in range(3000):
        key = (k * 7919) % 1000
        is_wide = k >= 3000 - last if last else (every and k % every == 0)
        kinds = wide if is_wide else one_byte
        text = kinds[k % len(kinds)].format(key)
        # Some wide texts longer than a quick read takes, among short ones.
        texts.append(text * (1 + k % 4 * 100) if is_wide and long_wide else text)
    return fresh(texts)


SHARES = {"none wide": (0, 0), "one in 50": (50, 0), "one in 8": (8, 0), "one in 3": (3, 0),
          "one in 2": (2, 0), "every one": (1, 0), "the last two thirds": (0, 2000),
          "one in 3, some long": (3, 0, True)}


@pytest.mark.parametrize("formula", CASES)
@pytest.mark.parametrize("share", SHARES)
def test_shares_of_wide_texts_answer_as_python(share, formula):
    texts = _shared_column(*SHARES[share])
    mask = [k % 3 != 1 for k in range(len(texts))]
    got = solve(formula, texts)
    assert got == CASES[formula](texts, mask)
    # (A column without wide texts maps its repeated texts once, as new texts.)
    if formula in IN_PLACE and share != "none wide":
        assert all(out is before for out, before in zip(got, texts) if out == before)
    if formula in PICKED or formula == "unique(s)":
        ids = {id(t) for t in texts}
        assert all(id(out) in ids for out in got)


# Sorting, picking and distinct values of a large column of one-byte texts
# with one BMP and one astral text: the wide texts take their places among
# the others by code point (as Python's str order), the one-byte texts that
# compare equal to a wide text's prefix on either side included, and every
# text handed back is the caller's object.
def _large_column():
    texts = [f"PETR{(k * 7919) % 3000}" for k in range(3000)]
    texts[100] = "PETR1€"
    texts[2000] = "PETR1\U0001F600"
    texts += ["PETR1", "PETR1\xff", "PETR1\xffz", "PETR10", "PETR1€"]
    return fresh(texts)


LARGE_CASES = {
    "sort(s)": lambda s, m: sorted(s),
    'sort(s, "desc")': lambda s, m: sorted(s, reverse=True),
    "top(s, 7)": lambda s, m: sorted(s, reverse=True)[:7],
    "bottom(s, 7)": lambda s, m: sorted(s)[:7],
    "filter(s, m)": lambda s, m: [x for x, keep in zip(s, m) if keep],
    "unique(s)": lambda s, m: list(dict.fromkeys(s)),
}


@pytest.mark.parametrize("formula", LARGE_CASES)
@pytest.mark.parametrize("form", FORMS)
def test_wide_texts_sort_and_pick_among_many(form, formula):
    texts = _large_column()
    mask = [k % 3 != 1 for k in range(len(texts))]
    got = solve(formula, FORMS[form](texts))
    assert got == LARGE_CASES[formula](texts, mask)
    ids = {id(t) for t in texts}
    assert all(id(out) in ids for out in got)


@pytest.mark.parametrize("order", ["asc", "desc"])
@pytest.mark.parametrize("na_position", ["first", "last"])
def test_wide_texts_with_none_sort_as_python(order, na_position):
    texts = _large_column()
    texts[5:5] = [None]
    texts.append(None)
    got = engine.solve("sort(s, o, p)", {"s": texts, "o": order, "p": na_position})
    present = sorted((x for x in texts if x is not None), reverse=order == "desc")
    nones = [None] * texts.count(None)
    assert got == (nones + present if na_position == "first" else present + nones)
    ids = {id(t) for t in texts}
    assert all(x is None or id(x) in ids for x in got)


# Equal texts held in different forms meet: a column of one-byte texts with a
# few wide ones, among which lowering leaves texts of Latin-1 characters held
# as code points ("Ÿ" lowered is "ÿ"), or a column held as code points
# throughout, against the caller's one-byte texts on the other side. Equal
# texts are one value, whatever form holds each.
CROSS_COLUMNS = {
    "a few wide": ["PETR4", "ÿ", "abc", "x"] * 40 + ["Ÿ", "€", "ABC", "ÿ", "Ÿ"],
    "wide throughout": ["PETR4", "Ÿ", "€ABC", "ÿ", "ABC", "€"] * 5,
}
CROSS_TARGETS = ["ÿ", "abc", "PETR4", "zzz", "€abc"]
CROSS_CASES = {
    "is_in(lower(s), t)": lambda s, t: [x.lower() in set(t) for x in s],
    "is_in(t, lower(s))": lambda s, t: [x in {y.lower() for y in s} for x in t],
    'is_in(t, replace(s, "€", ""))': lambda s, t: [x in {y.replace("€", "") for y in s} for x in t],
    'is_in(replace(s, "€", ""), t)': lambda s, t: [x.replace("€", "") in set(t) for x in s],
    '"ÿ" in lower(s)': lambda s, t: "ÿ" in [x.lower() for x in s],
    '"€abc" in lower(s)': lambda s, t: "€abc" in [x.lower() for x in s],
    "unique(lower(s))": lambda s, t: list(dict.fromkeys(x.lower() for x in s)),
    "unique(concatenate(t, lower(s)))": lambda s, t: list(dict.fromkeys(t + [x.lower() for x in s])),
    "multiple_text(lower(s))": lambda s, t: ", ".join(dict.fromkeys(x.lower() for x in s)),
    # Texts counted by their group, the groups in order of first appearance.
    'group_by(lower(s), v, "sum")': lambda s, t: [[x.lower() for x in s].count(k)
                                                  for k in dict.fromkeys(x.lower() for x in s)],
}


@pytest.mark.parametrize("formula", CROSS_CASES)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("column", CROSS_COLUMNS)
def test_equal_texts_in_different_forms_are_one_value(column, form, formula):
    texts = fresh(CROSS_COLUMNS[column])
    got = engine.solve(formula, {"s": FORMS[form](texts), "t": CROSS_TARGETS, "v": [1] * len(texts)})
    assert got == CROSS_CASES[formula](texts, CROSS_TARGETS)


# A column whose texts are all one value, some held as bytes and some (lowered
# from beyond Latin-1) as code points, holds that one value; one more text
# makes it two.
@pytest.mark.parametrize("formula, many", [("single_text(COL)", "-"), ("single_value(COL)", None),
                                           ("port_attribute(COL)", ValueError)])
@pytest.mark.parametrize("texts", [["ÿ"] * 200 + ["Ÿ"], ["Ÿ"] + ["ÿ"] * 200, ["Ÿ", "ÿ"] * 10])
def test_one_value_in_two_forms_is_single(formula, many, texts):
    variables = {"s": fresh(texts)}
    assert engine.solve(formula.replace("COL", "lower(s)"), variables) == "ÿ"
    two = formula.replace("COL", 'concatenate(lower(s), ["x"])')
    if many is ValueError:
        with pytest.raises(ValueError, match="Multiple values"):
            engine.solve(two, variables)
    else:
        assert engine.solve(two, variables) == many


# Texts written afresh, with no caller's text to hand back, None among them,
# over more items than are handed back between two polls: one-byte answers,
# answers beyond Latin-1, and both in one column; each as Python writes it.
DAYS = [None if k % 11 == 3 else datetime.date(2000, 1, 1) + datetime.timedelta(days=k) for k in range(10_000)]
ENDS = ["€" if k % 999 == 5 else "é" for k in range(10_000)]


@pytest.mark.parametrize("formula, python", [
    ('to_date_format(d, "%Y-%m é")', lambda day, k: day and day.strftime("%Y-%m é")),
    ('to_date_format(d, "%Y€%m")', lambda day, k: day and day.strftime("%Y€%m")),
    ('str_concat(to_date_format(d, "%Y"), w)', lambda day, k: (day.strftime("%Y") if day else "") + ENDS[k]),
])
def test_written_texts_with_none_come_back_as_python(formula, python):
    texts = [day and day.strftime("%Y%m%d") for day in DAYS]
    got = engine.solve(formula, {"d": texts, "w": ENDS})
    assert got == [python(day, k) for k, day in enumerate(DAYS)]
