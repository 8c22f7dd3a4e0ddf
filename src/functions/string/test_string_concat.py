"""Concatenation row by row (`str_concat`) and joining an array into one text (`join`)."""
import datetime
import sys

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()


def texts(*values):
    return np.array(values)


def objects(*values):
    return np.array(values, dtype=object)


# ---- str_concat ----------------------------------------------------------------

# (values, keyword options, result); an array result is written as a list.
CONCAT_CASES = [
    # Single values: one text.
    (("a", "b", "c"), {}, "abc"),
    (("a", "b", "c"), {"delimiter": "-"}, "a-b-c"),
    (("a", None, "c"), {"delimiter": "-"}, "a-c"),
    (("  a  ", "   b", "c  "), {"delimiter": " ", "sanitize_whitespace": True}, "a b c"),
    ((), {}, ""),
    ((), {"delimiter": "-"}, ""),
    ((1, 2.5, True, None), {}, "12.5True"),
    ((float("nan"), 2.0, 10**30), {}, "nan2.010" + "0" * 29),
    ((np.float64(1.5), np.int64(7), np.bool_(False), np.str_("x")), {}, "1.57Falsex"),
    # A plain list or a tuple is one value: its text form.
    ((["a", "b"], ("c",)), {}, "['a', 'b']('c',)"),
    # Only the array form drops a delimiter at the ends.
    (("a", None), {"delimiter": "-"}, "a-"),
    ((None, "b"), {"delimiter": "-"}, "-b"),
    ((None, None), {"delimiter": "-"}, "-"),
    ((None, None, None), {"delimiter": "-"}, "-"),
    ((None, None), {}, ""),
    # Delimiters are literal texts, merged in whole copies.
    (("a", "b"), {"delimiter": "."}, "a.b"),
    (("a..b", "c"), {"delimiter": "."}, "a.b.c"),
    (("a||b",), {"delimiter": "|"}, "a|b"),
    (("---",), {"delimiter": "--"}, "---"),
    (("----",), {"delimiter": "--"}, "--"),
    (("x", "y"), {"delimiter": "(?:"}, "x(?:y"),
    (("a\\1b",), {"delimiter": "\\1"}, "a\\1b"),
    # Whitespace clean-up runs last, on every kind of Unicode whitespace.
    ((" a\t\n b\u00a0\u3000c ",), {"sanitize_whitespace": True}, "a b c"),
    (("a", "b"), {"delimiter": "  ", "sanitize_whitespace": True}, "a b"),
    (("\u200b a ",), {"sanitize_whitespace": True}, "\u200b a"),
    # A truthy option counts, as the host's `if` reads it.
    ((" a ",), {"sanitize_whitespace": 1}, "a"),
    ((" a ",), {"sanitize_whitespace": ""}, " a "),
    # Arrays: one text per row, single values repeated in every row.
    ((texts("a", "b"), texts("c", "d")), {}, ["ac", "bd"]),
    ((texts("a", "b"), texts("c", "d")), {"delimiter": "-"}, ["a-c", "b-d"]),
    ((objects("a", None), texts("c", "d")), {}, ["ac", "d"]),
    ((objects("a", None), texts("c", "d")), {"delimiter": "-"}, ["a-c", "d"]),
    ((texts("a ", "  b"), texts(" c", "d  ")), {"delimiter": " ", "sanitize_whitespace": True}, ["a c", "b d"]),
    ((texts("a", "b"), texts("c", "d"), texts("e", "f")), {}, ["ace", "bdf"]),
    ((texts("a", "b"), "x"), {}, ["ax", "bx"]),
    (("x", texts("a", "b")), {}, ["xa", "xb"]),
    ((objects("a", None), objects(None, "b")), {"delimiter": "-"}, ["a", "b"]),
    ((objects(None, None), objects(None, None)), {"delimiter": "-"}, ["", ""]),
    ((texts("a"), objects(None)), {"delimiter": "-"}, ["a"]),
    ((texts("-a-", "b"), "c-"), {"delimiter": "-"}, ["a-c", "b-c"]),
    ((texts("--"),), {"delimiter": "--"}, [""]),
    ((np.array([1, 2]), np.array([1.5, 2.0]), np.array([True, False])), {}, ["11.5True", "22.0False"]),
    ((objects(float("nan"), 3), "|"), {}, ["nan|", "3|"]),
    ((np.array([["a", "b"], ["c", "d"]]), "!"), {}, ["['a' 'b']!", "['c' 'd']!"]),
]


@pytest.mark.parametrize("values,options,expected", CONCAT_CASES)
def test_str_concat(values, options, expected):
    out = internals.call_builtin_raw("str_concat", *values, **options)
    if isinstance(expected, list):
        same(out, np.array(expected))
    else:
        same(out, expected)


@pytest.mark.parametrize("values", [
    (np.array([]),),
    (np.array([], dtype=object), "x", None),
    ("x", np.array([], dtype=str), np.array([], dtype=np.int64)),
])
def test_str_concat_of_empty_arrays_is_an_empty_float_array(values):
    same(internals.call_builtin_raw("str_concat", *values, delimiter="-"), np.array([]))
    # With no row nothing is joined, so neither option is looked at.
    same(internals.call_builtin_raw("str_concat", *values, delimiter=1, sanitize_whitespace=np.array([1, 2])),
         np.array([]))


@pytest.mark.parametrize("values", [
    (texts("a", "b"), texts("c")),
    (np.array([]), texts("c")),
    (texts("a"), "x", np.array([1, 2, 3])),
])
def test_str_concat_refuses_arrays_of_different_lengths(values):
    with pytest.raises(ValueError, match=r"^All array arguments must have the same length for concatenation\.$"):
        internals.call_builtin("str_concat", *values)


@pytest.mark.parametrize("values,delimiter,type_name", [
    (("a", "b"), 1, "int"),
    ((), None, "NoneType"),
    ((texts("a"),), np.array(["-"]), "numpy.ndarray"),
])
def test_str_concat_delimiter_must_be_a_text(values, delimiter, type_name):
    with pytest.raises(AttributeError, match=f"^'{type_name}' object has no attribute 'join'$"):
        internals.call_builtin("str_concat", *values, delimiter=delimiter)


def test_str_concat_worked_example():
    firsts = texts("  ann  ", " bob", "cy   ")
    seconds = texts(" dee ", "eve  ", "  flo")
    values = ("  say |-> hello   ", firsts, "  to    my friend  ", seconds)
    cases = [
        ({"delimiter": "  ,   ", "sanitize_whitespace": True},
         [f"say |-> hello , {a.strip()} , to my friend , {b.strip()}" for a, b in zip(firsts, seconds)]),
        ({"sanitize_whitespace": True},
         [f"say |-> hello {a.strip()} to my friend {b.strip()}" for a, b in zip(firsts, seconds)]),
        ({"delimiter": "  |   "}, ["  |   ".join(("  say |-> hello   ", a, "  to    my friend  ", b))
                                  for a, b in zip(firsts, seconds)]),
    ]
    for options, expected in cases:
        assert internals.call_builtin("str_concat", *values, **options) == expected
    nones = (None, objects(None, None, None), "  to    my friend  ", seconds)
    assert internals.call_builtin("str_concat", *nones, sanitize_whitespace=True) == [
        f"to my friend {b.strip()}" for b in seconds]


@pytest.mark.parametrize("formula,variables,expected", [
    ("str_concat(str1, str2)", {"str1": "Hello, ", "str2": "World!"}, "Hello, World!"),
    ("str_concat(arr1, arr2)",
     {"arr1": ["Hello", "Goodbye", "Welcome"], "arr2": [", World!", ", Everyone!", ", Home!"]},
     ["Hello, World!", "Goodbye, Everyone!", "Welcome, Home!"]),
    ("str_concat(arr1, arr2, str1)",
     {"arr1": ["Hello ", "Goodbye ", "Welcome "], "arr2": ["World", "Everyone", "Home"], "str1": "!"},
     ["Hello World!", "Goodbye Everyone!", "Welcome Home!"]),
    ("str_concat()", {}, ""),
    ("str_concat(a, 1, b)", {"a": [], "b": None}, []),
])
def test_str_concat_through_formulas(formula, variables, expected):
    assert ENGINE.solve(formula, variables) == expected


# Columns of 10 000 rows whose texts beyond Latin-1 lie in different rows of
# each argument (and None in some), beside single values of either width and
# object arrays of numbers and texts: each row is its pieces' str() joined, a
# None piece as the empty text.
def _column(wide_every, none_every=0, start=0):
    return [None if none_every and k % none_every == 1 else f"€{k}" if k % wide_every == start else f"é{k}"
            for k in range(10_000)]


ROW_COLUMNS = {
    "s": _column(997),
    "t": _column(1009, none_every=13, start=5),
    "all_wide": [None if k % 7 == 0 else f"日{k}" for k in range(10_000)],
    "objects": np.array([k if k % 3 == 0 else None if k % 3 == 1 else ("ű" if k % 500 == 2 else "x") * (k % 5)
                         for k in range(10_000)], dtype=object),
}


@pytest.mark.parametrize("pieces,options", [
    (("s", "!"), {}),
    (("s", "t"), {}),
    (("t", "s", "t"), {}),
    (("s", "—", "t"), {}),
    (("ÿ", "all_wide", "s"), {}),
    (("objects", "t", "objects"), {}),
    (("s", "t"), {"delimiter": "€"}),
    (("t", "  ", "objects"), {"sanitize_whitespace": True}),
])
def test_str_concat_rows_of_every_width(pieces, options):
    delimiter = options.get("delimiter", "")
    rows = []
    for k in range(10_000):
        row = [ROW_COLUMNS[p][k] if p in ROW_COLUMNS else p for p in pieces]
        text = delimiter.join("" if v is None else str(v) for v in row)
        while delimiter and delimiter * 2 in text:
            text = text.replace(delimiter * 2, delimiter)
        if delimiter:
            text = text.removeprefix(delimiter).removesuffix(delimiter)
        rows.append(" ".join(text.split()) if options.get("sanitize_whitespace") else text)
    values = [np.array(ROW_COLUMNS[p], dtype=object) if p in ROW_COLUMNS else p for p in pieces]
    assert internals.call_builtin("str_concat", *values, **options) == rows
    if not options:
        names = {p: f"v{i}" for i, p in enumerate(pieces)}
        formula = "str_concat(" + ", ".join(names[p] for p in pieces) + ")"
        assert ENGINE.solve(formula, {names[p]: ROW_COLUMNS.get(p, p) for p in pieces}) == rows


@pytest.mark.parametrize("values", [
    ("Petrobras PN", " ON"),
    ("ação ", "über", None, ""),
    ("ascii", "é", "€uro", "😀"),
    ("x", 1, 2.5, None, "y"),
    ("",),
    (None, None),
])
@pytest.mark.parametrize("options", [{}, {"sanitize_whitespace": False}, {"delimiter": ""}, {"sanitize_whitespace": 0}],
                         ids=["defaults", "sanitize False", "empty delimiter", "sanitize 0"])
def test_str_concat_of_single_values_matches_a_row_of_columns(values, options):
    expected = "".join("" if v is None else str(v) for v in values)
    single = internals.call_builtin("str_concat", *values, **options)
    assert type(single) is str and single == expected
    assert internals.call_builtin("str_concat", *(objects(v) for v in values), **options) == [expected]
    names = [f"v{i}" for i in range(len(values))]
    assert ENGINE.solve(f"str_concat({', '.join(names)})", dict(zip(names, values))) == expected


def test_str_concat_writes_dates_as_the_date_type_does():
    values = ("on ", datetime.date(2023, 7, 4), " at ", datetime.datetime(2023, 7, 4, 1, 2, 3))
    assert internals.call_builtin("str_concat", *values) == "on 20230704 at 20230704 01:02:03"


def test_str_concat_merges_long_runs_of_a_delimiter():
    # A delimiter that nearly matches everywhere must still be found in whole copies only.
    delimiter = "a" * 50 + "b"
    value = "a" * 10_000 + delimiter * 3 + "a" * 49
    assert internals.call_builtin("str_concat", value, delimiter=delimiter) == "a" * 10_000 + delimiter + "a" * 49


def test_str_concat_refuses_a_result_beyond_memory_at_once():
    big = "x" * 100_000
    rows = np.array(["y"], dtype=object).repeat(20_000)
    with pytest.raises(MemoryError):
        internals.call_builtin("str_concat", rows, big)


# ---- join ----------------------------------------------------------------------

# (arr, delimiter or absent, result)
JOIN_CASES = [
    (texts("hello", "world"), (), "hello world"),
    (texts("hello", "world"), ("-",), "hello-world"),
    (texts("hello", "world"), ("",), "helloworld"),
    (texts("hello"), ("-",), "hello"),
    (np.array([], dtype=str), ("-",), ""),
    (np.array([]), (), ""),
    (np.array([], dtype=np.int64), (",",), ""),
    (texts("a", "b", "c"), (",",), "a,b,c"),
    (objects(None, None), ("-",), "-"),
    (objects("a", None, "c"), ("-",), "a--c"),
    (np.array([1, 2, 3]), (), "1 2 3"),
    (np.array([1.5, 2.0]), (), "1.5 2.0"),
    (np.array([True, False]), (",",), "True,False"),
    (np.array([-5, 0, 2**62]), (",",), "-5,0,4611686018427387904"),
    (np.array([1e16, -0.0, np.inf, np.nan, 1e-5, 0.1]), (), "1e+16 -0.0 inf nan 1e-05 0.1"),
    (objects(1e16, True, np.int64(-3)), (), "1e+16 True -3"),
    (objects(float("nan"), 10**20), ("|",), "nan|100000000000000000000"),
    (texts("a", "b"), (None,), "ab"),
    (texts("a", "b"), (0,), "a0b"),
    (texts("a", "b"), (True,), "aTrueb"),
    (texts("a", "b"), (2.50,), "a2.5b"),
    (texts("a", "b"), (np.str_("::"),), "a::b"),
    (texts("a", "b"), ("..",), "a..b"),
    # A list is read like an array.
    (["x", None, 3], ("/",), "x//3"),
    ([], ("/",), ""),
    ([["a", "b"], "c"], ("/",), "['a', 'b']/c"),
    # A single value is joined by its characters.
    (None, (), ""),
    ("abc", ("-",), "a-b-c"),
    (12345, (), "1 2 3 4 5"),
    ("", ("-",), ""),
    ("x", ("-",), "x"),
    (2.5, (",",), "2,.,5"),
    ("\U0001f600e\u0301", ("|",), "\U0001f600|e|\u0301"),
]


@pytest.mark.parametrize("arr,delimiter,expected", JOIN_CASES)
def test_join(arr, delimiter, expected):
    same(internals.call_builtin_raw("join", arr, *delimiter), expected)


def test_join_writes_dates_compactly():
    dates = objects(datetime.date(2023, 12, 3), datetime.datetime(2023, 12, 3, 15, 30, 0))
    assert internals.call_builtin("join", dates, ",") == "20231203,20231203 15:30:00"


@pytest.mark.parametrize("formula,variables,expected", [
    ("join(a)", {"a": ["hello", "world"]}, "hello world"),
    ('join(a, "-")', {"a": [1, None, 3]}, "1--3"),
    ("join(a, d)", {"a": ["a", "b"], "d": None}, "ab"),
    ("join(a)", {"a": []}, ""),
])
def test_join_through_formulas(formula, variables, expected):
    assert ENGINE.solve(formula, variables) == expected


@pytest.mark.parametrize("wide_every", [1000, 50, 7])
@pytest.mark.parametrize("delimiter", [",", "", " € ", "é"])
def test_join_of_texts_some_beyond_latin1_matches_str_join(wide_every, delimiter):
    # A list of one-byte texts with some wide ones beside them (first, last and between), with None
    # places or without: what str.join of their text casts answers.
    texts_ = [f"té{i}" if i % wide_every else f"w€{i}😀" for i in range(3000)] + ["Ā"]
    with_none = [None if i % 11 == 3 else t for i, t in enumerate(texts_)]
    assert ENGINE.solve("join(a, d)", {"a": texts_, "d": delimiter}) == delimiter.join(texts_)
    assert ENGINE.solve("join(a, d)", {"a": with_none, "d": delimiter}) == delimiter.join(t or "" for t in with_none)
    assert internals.call_builtin("join", np.array(with_none, dtype=object), delimiter) == delimiter.join(
        t or "" for t in with_none)


# A long answer (past the size written straight into Python's own str) whose widest character
# is one of two bytes or of four, with None places or without: the answer is str.join's, of the
# same width, and formulas that read it further read its characters.
@pytest.mark.parametrize("wide", ["Ā", "€uro", "\uffff", "w€😀"])
@pytest.mark.parametrize("delimiter", [",", " ¦ ", "—"])
def test_long_join_of_texts_some_beyond_latin1_matches_str_join(wide, delimiter):
    texts_ = [wide + str(i) if i % 10 == 3 else f"PETR{i} é" for i in range(20_000)]
    expected = delimiter.join(texts_)
    got = ENGINE.solve("join(a, d)", {"a": texts_, "d": delimiter})
    assert got == expected and sys.getsizeof(got) == sys.getsizeof(expected)
    for formula, python in [("upper(join(a, d))", str.upper), ("str_len(join(a, d))", len),
                            ('find(join(a, d), "9 é")', lambda t: t.find("9 é")),
                            ("join(a, d) == e", lambda t: t == expected)]:
        assert ENGINE.solve(formula, {"a": texts_, "d": delimiter, "e": expected}) == python(expected), formula
    masked = [None if i % 7 == 3 else t for i, t in enumerate(texts_)]
    assert ENGINE.solve("join(a, d)", {"a": masked, "d": delimiter}) == delimiter.join(t or "" for t in masked)


@pytest.mark.parametrize("delimiter", [np.array(["-"]), ["-"], np.array([])])
def test_join_refuses_an_array_as_delimiter(delimiter):
    with pytest.raises(AttributeError, match=r"^'numpy\.ndarray' object has no attribute 'join'$"):
        internals.call_builtin("join", texts("a", "b"), delimiter)


@pytest.mark.parametrize("arr", [np.array([["a", "b"], ["c", "d"]]), [["a", "b"], ["c", "d"]]])
def test_join_refuses_two_dimensions(arr):
    with pytest.raises(TypeError, match=r"^sequence item 0: expected str instance, numpy\.ndarray found$"):
        internals.call_builtin("join", arr, "-")


def test_join_refuses_a_result_beyond_memory_at_once():
    with pytest.raises(MemoryError):
        internals.call_builtin("join", np.array(["a"] * 100_000), "-" * 20_000)
    with pytest.raises(MemoryError):
        internals.call_builtin("join", "a" * 100_000, "-" * 20_000)
    with pytest.raises(MemoryError):
        internals.call_builtin("join", np.arange(100_000), "-" * 20_000)


# A text column reaches the engine in the forms the caller holds it in; each
# answers as the list of the same texts does, a None as the empty text.
COLUMN_FORMS = [
    ["ab", "c", "", "déf"],
    ["ab", None, "c", None],
    [None, "ab"],
    [None, None],
    ["ab", None, "日本"],
    ["x" * 70_000, None, "y"],
]


@pytest.mark.parametrize("column", COLUMN_FORMS)
@pytest.mark.parametrize("held", [list, lambda v: np.array(v, dtype=object)], ids=["list", "object array"])
def test_texts_joined_and_concatenated_in_every_form_of_column(column, held):
    plain = [t or "" for t in column]
    for delimiter in [",", "日", ""]:
        assert ENGINE.solve("join(s, d)", {"s": held(column), "d": delimiter}) == delimiter.join(plain)
    assert ENGINE.solve('str_concat(s, "-", s)', {"s": held(column)}) == [t + "-" + t for t in plain]
    assert ENGINE.solve('str_concat(s, "日")', {"s": held(column)}) == [t + "日" for t in plain]
