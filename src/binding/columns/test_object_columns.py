"""Columns as pandas hands them over, in and out of solve: object arrays of
texts or numbers, and lists of floats, ints or texts with None among them. They
are kept as typed columns with their None places; every formula answers what
it answers for the same elements read one value at a time. That reference is
the same column with each element an instance of a subclass of its type: the
engine reads such an element as the very same value, but through the general
path, one value per element."""
import math
import random

import numpy as np
import pytest

from expression import Expression
from general_path import check as check_general
from general_path import general, outcome
from general_path import same

engine = Expression()


def with_nones(values, seed, every=5):
    rng = random.Random(seed)
    return [None if rng.randrange(every) == 0 else v for v in values]


def ticker_texts(n, seed):
    rng = random.Random(seed)
    alphabet = "abAB \t09.\xe9\xdf"
    return ["".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 8))) for _ in range(n)]


FLOATS = [0.5, -1.25, 3.0, 0.0, -0.0, 1e300, 2.5e-8, 7.0, math.nan, 4.75] * 6
INTS = [3, -7, 0, 12, 2**62, -(2**63), 1, 5, 100, 9] * 6
TEXTS = ticker_texts(60, 1) + ["None", "", "1.5", "20240131", " a "]
WIDE_TEXTS = TEXTS[:-1] + ["\u20ac\U0001f600"]

# Each column with the way it reaches solve: lists with None, object arrays.
COLUMNS = {
    "floats with None": with_nones(FLOATS, 1),
    "floats, None first": [None] + FLOATS,
    "ints with None": with_nones(INTS, 2),
    "ints, None last": INTS + [None],
    "texts with None": with_nones(TEXTS, 3),
    "wide texts with None": with_nones(WIDE_TEXTS, 4),
    "texts, all but one None": [None] * 9 + ["a"],
    "object array of floats": np.array(FLOATS, dtype=object),
    "object array of ints": np.array(INTS, dtype=object),
    "object array of texts": np.array(TEXTS, dtype=object),
    "object array of wide texts": np.array(WIDE_TEXTS, dtype=object),
    "object array of floats with None": np.array(with_nones(FLOATS, 5), dtype=object),
    "object array of texts with None": np.array(with_nones(TEXTS, 6), dtype=object),
    "tuple of texts with None": tuple(with_nones(TEXTS, 7)),
}
NUMERIC = [k for k in COLUMNS if "floats" in k or "ints" in k]
TEXTUAL = [k for k in COLUMNS if "texts" in k]

ANY_COLUMN = [
    "x", "len(x)", "x == x", "x != None", "x == None", "x in [None]", "not x", "at(x, 2)", "first(x)", "last(x)",
    "sort(x)", "unique(x)", "flip(x)", "filter(x, x != None)", "filter(x, flip(x != None))", "shift(x, 1)",
    "slice(x, 1, 5)", "count(x)",
    "drop_none(x)", "exists(x)", "is_empty(x)", "cast_float(x)", "cast_float(x, -1)", "cast_string(x)",
    "single_value(x)", "map(x, 0, 1)", "concatenate(x, x)", "where(x == None, 0, x)", "append(x, None)",
    "[x, x]", "x + 1", "x * 2", "-x", "x > 1",
]
NUMERIC_ONLY = [
    "abs(x)", "round(x, 1)", "floor(x)", "sqrt(x)", "log(x)", "square(x)", "sign(x)", "clip(x, -1, 1)",
    "sum(x)", "mean(x)", "max(x)", "std(x)", "cumsum(x)", "diff(x)", "drop_nan(x)", "to_float_fixed(x, 2)",
    "x + x", "x / 2", "x // 2", "x % 3", "x ** 2",
]
TEXT_ONLY = [
    "upper(s)", "lower(s)", "strip(s)", "capitalize(s)", "swapcase(s)", "title(s)", "str_len(s)", 'find(s, "a")',
    'startswith(s, "a")', 'endswith(s, "b")', 'replace(s, "a", "xy")', "zfill(s, 6)", 'center(s, 7, "*")',
    'str_concat(s, "-", s)', 'join(s, ",")', 'split(s, " ")', 'match(s, "[ab]+")', "is_space(s)", "is_digit(s)",
    "str_slice(s, 1, 3)", "str_normalize(s)", 'has_substring(s, "a")', "get_year(s)", "is_bday(s)",
    "cast_date(s)", 's + "!"', 's == "a"', "s * 2", 's in ["a", None]',
]


def check(formula, name):
    check_general(formula, COLUMNS[name], ("x", "s"))


@pytest.mark.parametrize("name", COLUMNS)
@pytest.mark.parametrize("formula", ANY_COLUMN)
def test_any_column_answers_as_values_read_one_at_a_time(formula, name):
    check(formula, name)


@pytest.mark.parametrize("name", NUMERIC)
@pytest.mark.parametrize("formula", NUMERIC_ONLY)
def test_numeric_columns(formula, name):
    check(formula, name)


@pytest.mark.parametrize("name", TEXTUAL)
@pytest.mark.parametrize("formula", TEXT_ONLY)
def test_text_columns(formula, name):
    check(formula, name)


@pytest.mark.parametrize("name", COLUMNS)
def test_columns_come_back_as_they_went_in(name):
    column = list(COLUMNS[name])
    got = engine.solve("x", {"x": COLUMNS[name]})
    # Non-finite floats leave as None, as from any column.
    assert same(got, [None if isinstance(v, float) and not math.isfinite(v) else v for v in column])
    assert [type(v) for v in got] == [type(None) if v is None or (isinstance(v, float) and not math.isfinite(v))
                                      else type(v) for v in column]
    texts = [v for v in got if isinstance(v, str)]
    assert [t.isascii() for t in texts] == [t.isascii() for t in column if isinstance(t, str)]


def test_none_is_still_an_error_where_python_makes_it_one():
    with pytest.raises(TypeError):
        engine.solve("x + 1", {"x": [1.0, None]})
    with pytest.raises(TypeError):
        engine.solve("x + 1", {"x": np.array([1, None], dtype=object)})
    with pytest.raises(TypeError):
        engine.solve('s + "a"', {"s": ["a", None]})


@pytest.mark.parametrize("column,expected", [
    ([1.5, None, math.nan, -math.inf], [1.5, None, None, None]),
    ([None, 2, -3], [None, 2.0, -3.0]),
    (np.array([0.5, None], dtype=object), [0.5, None]),
    (np.array([2**62, 7], dtype=object), [2**62, 7]),  # ints stay ints without None
])
def test_numeric_casts_read_none_as_nan(column, expected):
    assert same(engine.solve("cast_float(x)", {"x": column}), expected)


@pytest.mark.parametrize("column", [
    # Kinds the typed columns do not hold: read one value at a time, as before.
    [1.0, None, 2],                       # floats and ints mixed
    [True, None, False],
    [2**64, None],                        # beyond int64
    [np.float64(1.5), None, 2.5],         # numpy scalars
    ["a", None, 1.0],
    [None, None],
    np.array([None, None], dtype=object),
    np.array(["a", 1], dtype=object),
    np.array([[1.0, None]], dtype=object)[0],
])
def test_other_make_ups_answer_as_before(column):
    for formula in ["x", "len(x)", "cast_float(x)", "upper(x)", "x == None"]:
        check_general(formula, column, ("x", "s"))


def test_object_arrays_that_are_not_contiguous_or_not_flat():
    base = np.array(["a", None, "b", "c"], dtype=object)
    assert engine.solve("upper(x)", {"x": base[::2]}) == ["A", "B"]
    assert engine.solve("upper(x)", {"x": base[::-1]}) == ["C", "B", None, "A"]
    with pytest.raises(ValueError, match="Invalid type for vectorial argument"):
        engine.solve("x", {"x": np.array([["a", None]], dtype=object)})


def test_large_columns_with_one_none():
    n = 100_000
    texts = [f"PETR{i}" for i in range(n)]
    texts[n // 2] = None
    got = engine.solve("upper(s)", {"s": texts})
    assert got[n // 2] is None
    assert got[:3] == ["PETR0", "PETR1", "PETR2"] and got[-1] == f"PETR{n - 1}"
    floats = [i * 0.5 for i in range(n)]
    floats[7] = None
    got = engine.solve("cast_float(x)", {"x": floats})
    assert got[7] is None and got[8] == 4.0 and len(got) == n


def with_nans(values, seed, every=7):
    rng = random.Random(seed)
    return [math.nan if rng.randrange(every) == 0 else v for v in values]


# Texts with a float NaN for each missing one, as `frame[c].to_numpy()` and
# `.tolist()` of a pandas text column hold them: read as texts with the floats
# beside them (a list without None as numpy's text array, NaN the text "nan").
NAN_COLUMNS = {
    "texts with NaN": with_nans(TEXTS, 8),
    "texts with NaN and None": with_nones(with_nans(TEXTS, 9), 10),
    "wide texts with NaN": with_nans(WIDE_TEXTS, 11),
    "texts, NaN first": [math.nan] + TEXTS,
    "texts, NaN last": TEXTS + [-math.nan],
    "object array of texts with NaN": np.array(with_nans(TEXTS, 12), dtype=object),
    "object array of wide texts with NaN": np.array(with_nans(WIDE_TEXTS, 13), dtype=object),
    "object array of texts with NaN and None": np.array(with_nones(with_nans(TEXTS, 14), 15), dtype=object),
    "object array of long texts with NaN": np.array(with_nans([t * 60 for t in TEXTS], 16), dtype=object),
    # Missing first: read as texts all the same, whatever stands before the first text.
    "object array of texts, NaN first": np.array([math.nan] + with_nans(TEXTS, 17), dtype=object),
    "object array of wide texts, NaN first": np.array([-math.nan] + WIDE_TEXTS, dtype=object),
    "object array of texts, None and NaN first": np.array([None, math.nan, None] + TEXTS, dtype=object),
    "texts with None, NaN first": [math.nan, math.nan] + with_nones(TEXTS, 18),
    "wide texts, NaN first": [math.nan] + WIDE_TEXTS,
    "NaN first, then numbers": np.array([math.nan, "a", 1.5, "b"], dtype=object),
    "NaN first, then an int": [math.nan, None, 3, "a"],
}
# The operators on every form of a text or number column, and the built-ins
# that serve texts with NaN in their own form.
OPERATORS = [
    's == "a"', 's != "a"', 's < "M"', 's <= "b"', 's > "a"', 's >= "\xe9"', '"b" > s', 's == "nan"',
    's == "None"', 's < "\u20ac"', 's == s', 'filter(s, s != "a")', 'is_in(s, ["a", "nan", "None"])',
    'contains(s, "a")', "s != s", "s < s", "s >= s", "s == flip(s)", "s < flip(s)", "flip(s) >= s",
]
NUMERIC_OPERATORS = [
    "x == 3", "x != 0.5", "x < 1", "x <= 7", "x > -1.25", "x >= True", "x < 2**53", "x > 2**60", "x == 2**62",
    "x < 2.5", "x != x", "x * 2 + 1", "2 - x", "x * 0.5", "x - True", "x + x", "x * cast_float(x)",
    "(x + 1) * (x - 1)", "x * 2**60", "x / 4", "x / x", "2.5 / x", "x / 0.0", "x // 2.5", "x // x", "-7 // x",
    "x % 1.5", "x % -x", "x % 0", "x / 1e-310", "x // 1e-310", "flip(x) % x",
]


@pytest.mark.parametrize("name", NAN_COLUMNS)
@pytest.mark.parametrize("formula", ANY_COLUMN + TEXT_ONLY + OPERATORS)
def test_texts_with_nan_answer_as_values_read_one_at_a_time(formula, name):
    check_general(formula, NAN_COLUMNS[name], ("x", "s"))


@pytest.mark.parametrize("formula, name", [(f, name) for name in TEXTUAL for f in OPERATORS] +
                         [(f, name) for name in NUMERIC for f in NUMERIC_OPERATORS])
def test_operators_on_every_form_of_a_column(formula, name):
    check(formula, name)


# Two text columns of one length in different forms, each against the other.
TEXT_PAIRS = [
    ("texts with None", "object array of texts"),
    ("object array of texts", "object array of wide texts"),
    ("object array of texts with None", "texts with None"),
    ("wide texts with None", "object array of texts with NaN"),
    ("texts with NaN", "object array of texts"),
    ("object array of texts with NaN and None", "object array of wide texts with NaN"),
]
PAIR_FORMULAS = ["s == t", "s != t", "s < t", "s <= t", "t > s", "s >= t", 's == where(t == None, "a", t)']


@pytest.mark.parametrize("left, right", TEXT_PAIRS)
@pytest.mark.parametrize("formula", PAIR_FORMULAS)
def test_two_text_columns_answer_as_values_read_one_at_a_time(formula, left, right):
    columns = {**COLUMNS, **NAN_COLUMNS}
    s, t = columns[left], columns[right]
    got = outcome(formula, {"s": s, "t": t})
    expected = outcome(formula, {"s": general(s), "t": general(t)})
    assert same(got, expected), (got, expected)


def test_a_list_of_texts_with_nan_is_numpys_text_array():
    assert engine.solve("x", {"x": ["a", math.nan]}) == ["a", "nan"]
    assert engine.solve('x == "nan"', {"x": ["a", math.nan]}) == [False, True]
    assert engine.solve('x == "nan"', {"x": np.array(["a", math.nan], dtype=object)}) == [False, False]


# index and rindex refuse a column at once where some text lacks the target,
# reading the positions as they are kept (host ints with the None places): a
# frame's NaN among the texts is the text "nan" there, and a None no miss.
INDEX_FORMULAS = ['index(s, "")', 'rindex(s, "")', 'index(s, "a")', 'rindex(s, "n")', 'index(s, "a", 0, None)']


@pytest.mark.parametrize("name", NAN_COLUMNS)
@pytest.mark.parametrize("formula", INDEX_FORMULAS)
def test_index_of_texts_with_nan_answers_as_values_read_one_at_a_time(formula, name):
    check_general(formula, NAN_COLUMNS[name], ("x", "s"))
