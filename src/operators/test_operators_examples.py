"""The operators' documented results and failures, value by value."""
import math

import numpy as np
from expected_values import same as same_kind
import pytest
import sweeps

from expression import Expression
from expression import _internals as I

B, U = I.binary, I.unary
NAN = float("nan")


def same(got, expected):
    same_kind(got, expected, text_width=True)


def arr(*items, dtype=None):
    return np.array(list(items), dtype=dtype)


@pytest.mark.parametrize("op,a,b,expected", [
    ("add", 2, 3, 5),
    ("add", True, True, 2),
    ("add", True, False, 1),
    ("add", True, 2.5, 3.5),
    ("add", 2**64, 1, 2**64 + 1),
    ("add", "Hello", " World", "Hello World"),
    ("add", arr(-1.1, 0.0), arr(1.1, -2.2), arr(0.0, -2.2)),
    ("add", arr(1, 2), arr(3, 4), arr(4, 6)),
    ("add", arr(1), arr(1, 2, 3), arr(2, 3, 4)),
    ("add", np.array([], dtype=float), 1, np.array([], dtype=float)),
    ("add", arr(True, False), arr(True, True), arr(True, True)),
    ("add", 1e308, 1e308, math.inf),
    ("sub", 10, 3, 7),
    ("sub", True, False, 1),
    ("sub", 10, arr(1, 2), arr(9, 8)),
    ("sub", arr(-(2**63)), 1, arr(2**63 - 1)),
    ("mul", True, 2.5, 2.5),
    ("mul", "ab", 3, "ababab"),
    ("mul", 3, "ab", "ababab"),
    ("mul", "ab", 0, ""),
    ("mul", "ab", -2, ""),
    ("mul", "ab", True, "ab"),
    ("mul", "ab", False, ""),
    ("mul", "ab", np.int64(2), "abab"),
    ("mul", np.str_("ab"), 2, "abab"),
    ("mul", arr(True, True), arr(False, True), arr(False, True)),
    ("mul", arr(2**62), 4, arr(0)),
    ("mul", np.int64(2**62), 4, np.int64(0)),
    ("add", np.str_("a"), "b", "ab"),
    ("div", 6, 3, 2.0),
    ("div", 5, 0, 0.0),
    ("div", 0, 0, 0.0),
    ("div", 1.2, 3.4, 0.35294117647058826),
    ("floor_div", -7, 2, -4.0),
    ("floor_div", 7, -2, -4.0),
    ("floor_div", 1.0, 0.1, 9.0),
    ("floor_div", 5, 0, 0.0),
    ("mod", -7, 2, 1.0),
    ("mod", 7, -2, -1.0),
    ("mod", 1.2, 3.4, 1.2),
    ("mod", 5, 0, 0.0),
    ("div", arr(1.0, 2.0, 0.0), arr(3.0, 0.0, 4.0), arr(1 / 3, 0.0, 0.0)),
    ("floor_div", arr(1.0, 2.0, 0.0), arr(3.0, 0.0, 4.0), arr(0.0, 0.0, 0.0)),
    ("mod", arr(1.0, 2.0, 0.0), arr(3.0, 0.0, 4.0), arr(1.0, 0.0, 0.0)),
    ("div", arr(NAN, 4.0), 2, arr(0.0, 2.0)),
    ("floor_div", arr(7, 8), arr(2, 0), arr(3, 0)),
    ("mod", arr(7, 8), arr(2, 0), arr(1, 0)),
    ("div", arr(7, 8), arr(2, 0), arr(3.5, 0.0)),
    ("div", 0, arr(0, 1), arr(0.0, 0.0)),
    ("floor_div", arr(-(2**63)), -1, arr(-(2**63))),
    ("mod", arr(-(2**63)), -1, arr(0)),
    ("floor_div", -(2**63), -1, -9.223372036854776e18),
    ("div", arr(0.0, 0.0, 4.5, -3.0), arr(0.0, 2.0, 8.0, 6.5), arr(0.0, 0.0, 0.5625, -0.46153846153846156)),
    ("eq", 2, 2.0, True),
    ("eq", True, 1, True),
    ("lt", False, 1, True),
    ("eq", 2**53 + 1, float(2**53), False),
    ("lt", "Zebra", "apple", True),
    ("eq", "1", 1, False),
    ("ne", "1", 1, True),
    ("eq", None, None, True),
    ("ne", None, 0, True),
    ("eq", NAN, NAN, False),
    ("ne", NAN, NAN, True),
    ("lt", NAN, 1, False),
    ("gt", np.float64(2.5), 2, np.True_),
    ("lt", arr(1, 2, 3, 4), 3, arr(True, True, False, False)),
    ("lt", 3, arr(1, 2, 3, 4), arr(False, False, False, True)),
    ("eq", arr(1, 2, 3), arr(2), arr(False, True, False)),
    ("eq", np.array([], dtype=float), 1, np.array([], dtype=bool)),
    ("eq", arr(1, None), None, arr(False, True)),
    ("lt", arr("apple", "pear"), "b", arr(True, False)),
    ("eq", arr("a", "b"), 1, arr(False, False)),
    ("ne", arr("a", "b"), 1, arr(True, True)),
    ("eq", arr("a", "b"), None, arr(False, False)),
    ("eq", ["a", "b"], arr(1, 2), arr(False, False)),
    ("ne", arr(1.5, 2.5), ("x", "y"), arr(True, True)),
    ("ne", 2, ["a", "b"], arr(True, True)),
    ("eq", np.array([["a"], ["b"]]), 1, np.array([[False], [False]])),
    ("lt", arr(1.5, 2.5), [1, 3], arr(False, True)),
    ("gt", [2**64 - 1], arr(1.0), arr(True)),
    ("or", False, "batata", "batata"),
    ("and", True, "batata", "batata"),
    ("or", True, "batata", True),
    ("and", False, "batata", False),
    ("and", 0, 5, 0),
    ("or", NAN, 0, NAN),
    ("and", False, arr(False, True), arr(False, False)),
    ("or", True, arr(True, False, True, False), arr(True, True, True, True)),
    ("and", arr(True), arr(True, False, True), arr(True, False, True)),
    ("or", np.array([], dtype=float), True, np.array([], dtype=bool)),
    ("or", arr(0, None, dtype=object), "x", arr("x", "x", dtype=object)),
    ("in", 1, arr(1.0, 2.5), True),
    ("in", True, arr(1, 2), True),
    ("in", 2, arr("1", "2"), False),
    ("in", "2", arr("1", "2"), True),
    ("in", "FI", arr("FIA", "FIM"), False),
    ("in", "FIM", "MEU FUNDO FIM IE", True),
    ("in", "", "abc", True),
    ("in", 1, np.array([], dtype=float), False),
    ("not_in", 1, np.array([], dtype=float), True),
    ("in", None, arr(1, None), True),
    ("in", NAN, arr(1.0, NAN), False),
    ("in", arr(NAN), arr(NAN), arr(False)),
    ("in", 2**70, arr(float(2**70)), True),
    ("in", np.str_("a"), arr("a", None), True),
    ("in", arr("FI", "FIA", "FIM"), arr("FIA", "FIM", "FIRF"), arr(False, True, True)),
    ("not_in", arr("FI", "FIA", "FIM"), "MEU FUNDO FIM IE", arr(False, True, False)),
    ("in", np.array([], dtype=float), 5, np.array([], dtype=float)),
])
def test_binary_results(op, a, b, expected):
    got = B(op, a, b)
    if isinstance(expected, float) and math.isnan(expected):
        assert type(got) is float and math.isnan(got)
    elif op in ("add", "div") and isinstance(expected, np.ndarray) and expected.dtype == float:
        assert got.dtype == float and np.allclose(got, expected, rtol=0, atol=1e-15)
    else:
        same(got, expected)


@pytest.mark.parametrize("op,a,expected", [
    ("neg", True, -1),
    ("pos", True, 1),
    ("neg", False, 0),
    ("neg", -(2**63), 2**63),
    ("neg", arr(1, -2, 3, -4, 0), arr(-1, 2, -3, 4, 0)),
    ("neg", arr(1, 2.5), arr(-1.0, -2.5)),
    ("neg", arr(-(2**63)), arr(-(2**63))),
    ("neg", np.int64(-(2**63)), np.int64(-(2**63))),
    ("pos", arr(1, -2), arr(1, -2)),
    ("not", None, True),
    ("not", "", True),
    ("not", "FIM", False),
    ("not", NAN, False),
    ("not", np.int64(0), True),
    ("not", arr(0, 3), arr(True, False)),
    ("not", np.array([], dtype=float), np.array([], dtype=bool)),
    ("not", arr(False, True, None, "", "FIM", 0, 1, 5, dtype=object),
     arr(True, False, True, True, False, True, False, False, dtype=object)),
])
def test_unary_results(op, a, expected):
    same(U(op, a), expected)


@pytest.mark.parametrize("call,error,message", [
    (lambda: B("add", None, 1), TypeError, "unsupported operand type(s) for +: 'NoneType' and 'int'"),
    (lambda: B("add", 1, "a"), TypeError, "unsupported operand type(s) for +: 'int' and 'str'"),
    (lambda: B("add", "a", 1), TypeError, 'can only concatenate str (not "int") to str'),
    (lambda: B("add", 1.0, 10**400), OverflowError, "int too large to convert to float"),
    (lambda: B("mul", "ab", 2.5), TypeError, "can't multiply sequence by non-int of type 'float'"),
    (lambda: B("mul", "ab", "cd"), TypeError, "can't multiply sequence by non-int of type 'str'"),
    (lambda: B("mul", None, 2), TypeError, "unsupported operand type(s) for *: 'NoneType' and 'int'"),
    (lambda: B("mul", "ab", 2**70), OverflowError, "cannot fit 'int' into an index-sized integer"),
    (lambda: B("mul", "ab", 2**62), OverflowError, "repeated string is too long"),
    (lambda: B("mul", "a", 2**62), MemoryError,
     "Unable to make a text of 4611686018427387904 characters: the limit is 67108864"),
    (lambda: B("sub", "a", "b"), TypeError, "unsupported operand type(s) for -: 'str' and 'str'"),
    (lambda: B("add", arr(1, 2), arr(1, 2, 3)), ValueError,
     "operands could not be broadcast together with shapes (2,) (3,) "),
    (lambda: B("eq", arr(1, 2, 3), arr(1, 2)), ValueError,
     "operands could not be broadcast together with shapes (3,) (2,) "),
    (lambda: B("or", arr(1, 2, 3, 4), arr(1, 2, 3)), ValueError,
     "operands could not be broadcast together with shapes (4,) (3,) "),
    (lambda: B("sub", arr(None, 1), 1), TypeError, "unsupported operand type(s) for -: 'NoneType' and 'int'"),
    (lambda: B("div", None, 1), TypeError, "unsupported operand type(s) for /: 'NoneType' and 'int'"),
    (lambda: B("floor_div", arr(1, None), 0), ZeroDivisionError, "integer division or modulo by zero"),
    (lambda: B("mod", "a%s", 1), TypeError, None),
    (lambda: B("mod", arr("a%s", None), 1), TypeError, "unsupported operand type(s) for %: 'str' and 'int'"),
    (lambda: B("div", arr("a"), 1), TypeError, None),
    (lambda: B("lt", "1", 1), TypeError, "'<' not supported between instances of 'str' and 'int'"),
    (lambda: B("lt", None, 1), TypeError, "'<' not supported between instances of 'NoneType' and 'int'"),
    (lambda: B("lt", arr(1, None), 2), TypeError, "'<' not supported between instances of 'NoneType' and 'int'"),
    (lambda: B("lt", arr(1, 2), "a"), TypeError, None),
    (lambda: B("lt", ["a"], arr(1)), TypeError, "ufunc 'less' did not contain a loop with signature matching types "
     "(<class 'numpy.dtypes.StrDType'>, <class 'numpy.dtypes.Int64DType'>) -> None"),
    (lambda: B("gt", arr(1.5), ["x"]), TypeError, "ufunc 'greater' did not contain a loop with signature matching "
     "types (<class 'numpy.dtypes.Float64DType'>, <class 'numpy.dtypes.StrDType'>) -> None"),
    (lambda: B("or", arr(1, 2), "x"), TypeError, None),
    (lambda: B("in", 1, "abc"), TypeError, "'in <string>' requires string as left operand, not int"),
    (lambda: B("in", 1, 5), TypeError, "argument of type 'int' is not iterable"),
    (lambda: B("in", "a", None), TypeError, "argument of type 'NoneType' is not iterable"),
    (lambda: B("in", arr(1, 2), "abc"), TypeError, "'in <string>' requires string as left operand, not numpy.int64"),
    (lambda: B("in", 1, np.array([[1, 2], [3, 4]])), TypeError, "unhashable type: 'numpy.ndarray'"),
    (lambda: U("neg", None), TypeError, "bad operand type for unary -: 'NoneType'"),
    (lambda: U("pos", "a"), TypeError, "bad operand type for unary +: 'str'"),
    (lambda: U("neg", np.bool_(True)), TypeError,
     "The numpy boolean negative, the `-` operator, is not supported, use the `~` operator or the logical_not "
     "function instead."),
    (lambda: U("neg", arr("a")), TypeError, None),
    (lambda: U("not", arr("a", "")), TypeError, None),
    (lambda: U("neg", arr(1, None)), TypeError, "bad operand type for unary -: 'NoneType'"),
    (lambda: B("and", arr(1, 2), arr(1, 2, 3)), ValueError,
     "operands could not be broadcast together with shapes (2,) (3,) "),
])
def test_failures(call, error, message):
    with pytest.raises(error) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_operands_are_never_changed():
    a = arr(1.0, 0.0, NAN)
    b = arr(0.0, 0.0, 2.0)
    for op in ("add", "sub", "mul", "div", "floor_div", "mod", "eq", "lt", "or", "and", "in"):
        B(op, a, b)
    U("neg", a)
    U("not", a)
    assert a[:2].tolist() == [1.0, 0.0] and math.isnan(a[2]) and b.tolist() == [0.0, 0.0, 2.0]


def test_membership_matches_row_by_row_evaluation():
    rng = np.random.default_rng(7)
    labels = np.array(["FIA", "FIM", "FIRF", "FIDC", "Cash", ""])
    left = labels[rng.integers(0, len(labels), 200)]
    right = labels[rng.integers(0, len(labels), 3)]
    text = " ".join(right.tolist())
    assert B("in", left, right).tolist() == [x in set(right.tolist()) for x in left.tolist()]
    assert B("not_in", left, text).tolist() == [x not in text for x in left.tolist()]


# Integer columns on either side, read whole where no None is among them:
# every element's answer is Python's `in` over the other side's values, across
# the blocks a long column is read in, with the edges of int64, a float or bool
# equal to an int, None places on either side, and an empty target.
I64 = np.iinfo(np.int64)
LONG_Q, LONG_K = np.arange(-40000, 40000, dtype=np.int64) * 7, np.arange(40000, dtype=np.int64) * 3


@pytest.mark.parametrize("q,k", [
    (LONG_Q, LONG_K),
    (LONG_Q, LONG_K.tolist() + [None]),
    (LONG_Q.tolist()[:1000] + [None], LONG_K),
    (arr(0, 1, -1, I64.min, I64.max, I64.min + 1, I64.max - 1), arr(I64.max, 0, I64.min)),
    (arr(0, 1, 2, 3), arr(1.0, 2.5, True)),
    (arr(True, False), arr(1, 7)),
    (arr(1.0, 2.5, 3.0), arr(1, 2, 3)),
    (arr(5, 6), np.array([], dtype=np.int64)),
])
def test_integer_columns_in_each_other(q, k):
    engine = Expression()
    present = set(k.tolist() if isinstance(k, np.ndarray) else k)
    expected = [x in present for x in (q.tolist() if isinstance(q, np.ndarray) else q)]
    for formula, answers in (("q in k", expected), ("q not in k", [not e for e in expected])):
        got = engine.solve(formula, {"q": q, "k": k})
        assert np.asarray(got).dtype == bool and np.asarray(got).tolist() == answers, formula


# A whole number looked up in a float column: equal to the float of its value
# (-0.0 is 0, True is 1.0), never to a None place or NaN; an integer beyond
# 2**53 only to a float that is exactly it, not to its rounded neighbours.
@pytest.mark.parametrize("x,column,expected", [
    ("100", np.array([1.5] * 40000 + [100.0]), True), ("100.0", np.array([1.5] * 40000 + [100.0]), True),
    ("100", np.array([1.5] * 40000), False), ("-100", [100.0, None, 2.5], False),
    ("0", [None, 1.5] * 20000, False), ("0", [None, 1.5] * 20000 + [-0.0], True),
    ("True", np.array([0.5, 1.0]), True), ("False", np.array([float("nan"), 0.5]), False),
    ("9007199254740993", np.array([9007199254740992.0, 9007199254740994.0]), False),
    ("9007199254740992", np.array([1.0, 9007199254740992.0]), True),
    ("-9007199254740992", np.array([-9007199254740992.0]), True),
    ("9223372036854775808", np.array([9223372036854775808.0]), True),
    ("9223372036854775809", np.array([9223372036854775808.0]), False),
])
def test_whole_number_in_a_float_column(x, column, expected):
    engine = Expression()
    assert engine.solve(f"{x} in b", {"b": column}) is expected
    assert engine.solve(f"{x} not in b", {"b": column}) is (not expected)


# Every length up to a few of the widest vector steps and every place of the
# value, in a column with None places and without: the scan's vector loop, its
# tail and its None marks lane by lane, against Python's `in` over the values.
def test_a_number_in_a_float_column_at_every_place():
    engine = Expression()
    for n in sweeps.sample(range(0, 41)):
        for at in range(-1, n):
            values = [0.5 + i if i != at else 100.0 for i in range(n)]
            gappy = [None if i % 3 == 2 else v for i, v in enumerate(values)]
            # A float64 array, and a list with None read into floats with None marks.
            for b, present in ((np.array(values), values), (gappy, [v for v in gappy if v is not None])):
                for x in (100, 100.0, 0.5):
                    assert engine.solve(f"{x} in b", {"b": b}) is (x in present), (n, at, x, gappy)
