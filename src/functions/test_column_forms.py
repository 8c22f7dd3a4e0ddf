"""The same values in every form a caller hands them over in: a list, a tuple,
an object ndarray, a numpy text or number array, a list with None among them,
and a column with one text beyond Latin-1. Each form reaches the engine in its
own storage (one-byte or wide texts, host floats or ints with their None places,
generic objects) and is read through one column reader; every built-in that
reads a column that way answers for each form what it answers for the plain
list, and what Python answers where the answer is plain."""
import numpy as np
import pytest
from expected_values import typed

from expression import Expression

engine = Expression()

TEXTS = ["b", "a", "b", " c ", "", "a\xe9", "None", "zz", "a"]
WIDE = TEXTS + ["\xe9\u20ac", "b"]
TARGETS = ["a", "zz", "\xe9\u20ac", "q"]
FLOATS = [2.5, -1.0, 2.5, 0.0, 7.25, -0.0, 3.0, 1e300, -1.0]
INTS = [3, -7, 3, 0, 2**62, -(2**63), 12, 0, 5]


def forms(values, array):
    """The values as a list, a tuple, an object ndarray and numpy's own array of them (`array`)."""
    return {
        "list": list(values),
        "tuple": tuple(values),
        "object ndarray": np.array(values, dtype=object),
        array: np.array(values),
    }


def text_forms(values):
    return forms(values, "numpy str array")


def number_forms(values):
    return forms(values, "numpy array")


def none_forms(values):
    """The values with None among them: a plain list is the reference."""
    with_none = list(values[:2]) + [None] + list(values[2:]) + [None]
    return {
        "list": with_none,
        "tuple": tuple(with_none),
        "object ndarray": np.array(with_none, dtype=object),
    }


# Each formula reads `s` (a text column) or `x` (a number column); `t` is a target list.
TEXT_FORMULAS = [
    "is_in(s, t)", "s in t", "s not in t", '"zz" in s', '"q" in s', 'contains(s, "a")', 'contains(s, "\xe9\u20ac")',
    "unique(s)", "sort(s)", 'sort(s, "desc")', "multiple_text(s)", 'multiple_text(s, ";")', "port_attribute(s)",
    'group_by(s, w, "sum")', 'group_by(s, w, "size")', "upper(s)", "strip(s)", "drop_none(s)", "exists(s)",
    "is_empty(s)", 'has_substring(s, "a")', "single_value(s)", "count(s)", "s",
    'str_concat(s, "!")', 'str_concat(s, s, delimiter="-")', 'join(s, ",")', 'join(s, "\u20ac")', "drop_nas(s)",
    "at(s, 1)", "at(s, -2)", "shift(s, 2)", "shift(s, -3)", 'match(s, "a")', 'match(s, "[b-z]")',
]
NUMBER_FORMULAS = [
    "is_in(x, [2.5, 0, 12])", "x in [3, -1]", "3 in x", "-0.0 in x", "101.25 in x", "unique(x)", "sort(x)",
    'sort(x, "desc")', "top(x, 3)", "bottom(x, 3)", "multiple_text(x)", "port_attribute(x)",
    'group_by(x, w, "sum")', "drop_none(x)", "single_value(x)", "x", "shift(x, 2)", "shift(x, -3)", "at(x, 4)",
]


def outcome(formula, column):
    """What solve answers, every part with its type, or the exception it raises."""
    weights = [float(i) for i in range(len(column))]
    try:
        return ("value", typed(engine.solve(formula, {"s": column, "x": column, "t": TARGETS, "w": weights})))
    except Exception as e:  # the exception is the answer compared
        return ("error", type(e), str(e))


def check_forms(formula, columns):
    expected = outcome(formula, columns["list"])
    for name, column in columns.items():
        assert outcome(formula, column) == expected, name


# Each formula on each set of values, in the forms without None and with None.
TABLE = [
    (f"{formula} | {name} | {build.__name__}", formula, values, build)
    for formulas, named, builds in [
        (TEXT_FORMULAS, {"Latin-1 texts": TEXTS, "one wide text": WIDE}, (text_forms, none_forms)),
        (NUMBER_FORMULAS, {"floats": FLOATS, "ints": INTS}, (number_forms, none_forms)),
    ]
    for formula in formulas
    for name, values in named.items()
    for build in builds
]


@pytest.mark.parametrize("formula,values,build", [case[1:] for case in TABLE], ids=[case[0] for case in TABLE])
def test_every_form_answers_as_the_plain_list(formula, values, build):
    check_forms(formula, build(values))


# Answers Python gives for the same column, in every form it comes in.
def python_answers(column):
    column = list(column)
    texts = [v for v in column if v is not None]
    targets = set(TARGETS)
    return {
        "is_in(s, t)": [v in targets for v in column],
        "s not in t": [v not in targets for v in column],
        '"zz" in s': "zz" in column,
        '"q" in s': "q" in column,
        'contains(s, "\xe9\u20ac")': "\xe9\u20ac" in column,
        "unique(s)": list(dict.fromkeys(column)),
        "multiple_text(s)": ", ".join(dict.fromkeys(texts)),
        "upper(s)": [None if v is None else v.upper() for v in column],
        "strip(s)": [None if v is None else v.strip() for v in column],
        "drop_none(s)": texts,
    }


TEXT_CASES = [(build, form) for build in (text_forms, none_forms) for form in build(TEXTS)]


@pytest.mark.parametrize("build,form", TEXT_CASES, ids=[f"{b.__name__} {f}" for b, f in TEXT_CASES])
@pytest.mark.parametrize("values", [TEXTS, WIDE], ids=["Latin-1 texts", "one wide text"])
def test_text_columns_answer_as_python(values, build, form):
    reference = build(values)["list"]
    expected = python_answers(reference)
    if None not in reference:
        expected["sort(s)"] = sorted(reference)
    for formula, answer in expected.items():
        assert outcome(formula, build(values)[form]) == ("value", typed(answer)), formula


@pytest.mark.parametrize("form", ["list", "tuple", "object ndarray", "numpy array"])
@pytest.mark.parametrize("values", [FLOATS, INTS], ids=["floats", "ints"])
def test_number_columns_answer_as_python(values, form):
    column = number_forms(values)[form]
    assert outcome("sort(x)", column) == ("value", typed(sorted(values)))
    assert outcome("top(x, 3)", column) == ("value", typed(sorted(values, reverse=True)[:3]))
    assert outcome("bottom(x, 3)", column) == ("value", typed(sorted(values)[:3]))
    assert outcome("unique(x)", column) == ("value", typed(list(dict.fromkeys(values))))
    assert outcome("3 in x", column) == ("value", typed(3 in values))
    assert outcome("101.25 in x", column) == ("value", typed(False))


NUMERIC_TEXTS = ["1", "2.5", " 3 ", "-4", "7", "1e3", "x", ""]


@pytest.mark.parametrize("build", [text_forms, none_forms])
@pytest.mark.parametrize("values", [NUMERIC_TEXTS, NUMERIC_TEXTS + ["\u20ac5"]], ids=["Latin-1", "one wide text"])
def test_texts_read_as_numbers_answer_as_python(values, build):
    """cast_float of texts reads them as numbers: None for None and for what reads as no number."""
    columns = build(values)
    expected = [None if v is None or v.strip() in ("", "x", "\u20ac5") else float(v) for v in columns["list"]]
    for name, column in columns.items():
        assert outcome("cast_float(s)", column) == ("value", typed(expected)), name
