"""split, str_slice and substring."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

OBJ = lambda *v: np.array(list(v), dtype=object)
EMPTY = np.array([], dtype=float)


@pytest.mark.parametrize("args,expected", [
    (("1 2 3",), ["1", "2", "3"]), (("1 2 3", None, 1), ["1", "2 3"]), (("1 2 3", " "), ["1", "2", "3"]),
    (("   1   2   3   ",), ["1", "2", "3"]), (("hello-world", "-"), ["hello", "world"]), (("hello", " "), ["hello"]),
    (("", " "), [""]), ((" ", " "), ["", ""]), (("",), EMPTY), ((None,), EMPTY), ((None, " "), [""]),
    (("  a  ", None, 1), ["a"]), (("  a b  ", None, 0), ["a b  "]), (("a,,b,", ","), ["a", "", "b", ""]),
    (("a,,b,", ",", 1), ["a", ",b,"]), (("a b", " ", 0), ["a b"]), (("a1b", 1), ["a", "b"]),
    (("a\x1cb\u3000c\u200bd",), ["a", "b", "c\u200bd"]), (("a b", None, True), ["a", "b"]),
])
def test_split(args, expected):
    same(internals.call_builtin_raw("split", *args), np.array(expected) if isinstance(expected, list) else expected)


@pytest.mark.parametrize("args,error,message", [
    ((np.array(["a b"]),), AttributeError, "has no attribute 'split'"),
    ((["a b"],), AttributeError, "has no attribute 'split'"),
    (("a", ""), ValueError, "empty separator"),
    (("a b", None, 1.0), TypeError, "'float' object cannot be interpreted as an integer"),
    (("a b", None, None), TypeError, "cannot be interpreted as an integer"),
    (("a b", None, 10**30), OverflowError, ""),
    (("a", " ", 1, 2), TypeError, "func_split"),
])
def test_split_failures(args, error, message):
    with pytest.raises(error, match=message):
        internals.call_builtin("split", *args)


SLICES = [
    (("", 0, 1), ""), (("hello world", 0, 5), "hello"), (("hello world", -1, 11), "d"),
    (("hello world", 100, 200), ""), (("hello world", 6.1, 11.1), "world"), (("12345", 1, 4), "234"),
    ((12345, 0, 2), "12"), ((False, 0, 2), "Fa"), ((None, 0, 2), None), (("hello", "1", "x"), "ello"),
]


@pytest.mark.parametrize("args,expected", SLICES + [
    (("abcdef", 0, 6, 2), "ace"), (("abcdef", 1, 6, 2), "bdf"), (("abcdef", 0, None, 2), "ace"),
    (("abcdef", None, None, 3), "ad"), (("abcdef", None, None, -1), "fedcba"), (("abc", 2, -10, -1), "cba"),
    (("abcdef", 10, None, -2), "fdb"), (("abcdef", -100, None, -1), ""), (("abcdef", None, None, 10**30), "a"),
    (("abcdef", None, None, -10**30), "f"), (("abc", 0, 3, 2**63 - 1), "a"),
])
def test_str_slice(args, expected):
    assert internals.call_builtin("str_slice", *args) == expected


@pytest.mark.parametrize("args,expected", SLICES)
def test_substring_cuts_as_str_slice_and_logs(args, expected, caplog):
    caplog.set_level("WARNING")
    assert internals.call_builtin("substring", *args) == expected
    assert [r.getMessage() for r in caplog.records] == [
        "Expression Engine 'substring' is deprecated. Use 'str_slice' function instead."]


@pytest.mark.parametrize("name", ["str_slice", "substring"])
def test_slicing_arrays(name, caplog):
    caplog.set_level("WARNING")
    same(internals.call_builtin_raw(name, np.array([], dtype="<U1"), 0, 2), EMPTY)
    same(internals.call_builtin_raw(name, OBJ(None, "hello", "12345", 12345, False, True), 0, 2),
         OBJ(None, "he", "12", "12", "Fa", "Tr"))
    same(internals.call_builtin_raw(name, np.array(["hello", "world"]), 1, 4), np.array(["ell", "orl"]))
    assert len(caplog.records) == (8 if name == "substring" else 0)


@pytest.mark.parametrize("name,args,error,message", [
    ("str_slice", ("abc", 0, 2, 0), ValueError, "slice step cannot be zero"),
    ("str_slice", ("abc", 0, 2, 0.5), ValueError, "slice step cannot be zero"),
    ("str_slice", ("abc", 0, 2, "0"), ValueError, "slice step cannot be zero"),
    ("str_slice", (["abc"], 0, 2), ValueError, "Input value must be a a NumPy array."),
    ("str_slice", ("abc", 0, 1, 1, 1), TypeError, "func_str_slice takes 4 arguments but 5 was given."),
    ("substring", ("abc", 0), TypeError, "func_substring takes 3 arguments but 2 was given."),
    ("substring", (["abc"], 0, 1), ValueError, "Input value must be a a NumPy array."),
])
def test_slicing_failures(name, args, error, message, caplog):
    caplog.set_level("WARNING")
    with pytest.raises(error, match=message):
        internals.call_builtin(name, *args)
    assert not caplog.records


@pytest.mark.parametrize("indexador,expected", [("IPC-A", "IPCA"), ("PRE", "PRE"), ("CDI 107.5", "CDI"),
                                                ("CDI 130", "CDI")])
def test_in_formulas(indexador, expected):
    formula = 'replace(at(split(cast_string(INDEXADOR, ""), " "), 0), "-", "")'
    try:
        assert Expression().solve(formula, {"INDEXADOR": indexador}) == expected
    except Exception as error:  # `at` belongs to the list module, which another change brings
        if "at" not in str(error):
            raise
        pytest.skip("the list module's `at` is not here yet")


# A text column cut by bounds of one value answers, in every form the caller
# holds it in, what Python's slice of each text answers (None stays None); a
# text left whole of a one-byte column is the caller's own object.
@pytest.mark.parametrize("column", [
    ["abcdef", "c", "", "déf"],
    ["abcdef", None, "c", None],
    [None, None],
    ["abcdef", None, "日本語"],
    ["x" * 300 + "yz", None, "y"],
])
@pytest.mark.parametrize("held", [list, lambda v: np.array(v, dtype=object)], ids=["list", "object array"])
@pytest.mark.parametrize("bounds", [(1, 4), (None, None), (-3, None), (None, -1), (2, 1), (-100, 100), (True, 3)])
def test_str_slice_of_every_form_of_column(column, held, bounds):
    start, end = bounds
    answer = Expression().solve("str_slice(s, a, b)", {"s": held(column), "a": start, "b": end})
    assert answer == [None if t is None else t[start:end] for t in column]
    if bounds == (None, None) and all(t is None or t.isascii() for t in column):
        assert all(a is b for a, b in zip(answer, column))


# A call naming its bounds cuts a text column as the same call by position
# does: Python's slice of each text, one deprecation record a text for substring.
@pytest.mark.parametrize("name,args,kwargs", [
    ("str_slice", (), {"end_index": 3}),
    ("str_slice", (1,), {"end_index": -1}),
    ("str_slice", (), {"start_index": 2, "step": None}),
    ("substring", (1,), {"end_index": 3}),
    ("substring", (), {"start_index": -2, "end_index": None}),
])
@pytest.mark.parametrize("held", [lambda v: np.array(v), lambda v: np.array(v + [None], dtype=object)],
                         ids=["text array", "object column"])
def test_slicing_columns_by_keyword(name, args, kwargs, held, caplog):
    caplog.set_level("WARNING")
    column = held(["abcdef", "c", "", "déf", "日本語xy"])
    bounds = dict(zip(("start_index", "end_index"), args), **kwargs)
    answer = internals.call_builtin_raw(name, column, *args, **kwargs)
    cut = slice(bounds.get("start_index"), bounds.get("end_index"))
    assert answer.tolist() == [None if t is None else t[cut] for t in column]
    assert len(caplog.records) == (len(column) if name == "substring" else 0)
