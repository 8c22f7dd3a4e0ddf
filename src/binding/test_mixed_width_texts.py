"""Columns whose texts the host keeps at different widths (ASCII and Latin-1
at one byte a character, BMP texts at two, astral ones at four), in and out of
solve: every built-in answers what Python's own str methods answer, and a text
a built-in leaves as it is goes back as the caller's own object."""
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
    # Past a few wide texts the column is read as code points whole.
    "half of them wide": [t for k in range(3) for pair in zip(ONE_BYTE, [f"€{k}{t}" for t in ONE_BYTE]) for t in pair],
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
    "is_in(s, t)": lambda s, m: [x in set(TARGETS) for x in s],
    "sort(s)": lambda s, m: sorted(s),
    "unique(s)": lambda s, m: list(dict.fromkeys(s)),
    "filter(s, m)": lambda s, m: [x for x, keep in zip(s, m) if keep],
    "concatenate(s, t)": lambda s, m: list(s) + TARGETS,
    'join(s, "-")': lambda s, m: "-".join(s),
    'str_concat(s, "!")': lambda s, m: [x + "!" for x in s],
    'match(s, "[A-Z]")': lambda s, m: [re.match("[A-Z]", x) is not None for x in s],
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
    assert solve("sort(s)", texts) == sorted(texts)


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
