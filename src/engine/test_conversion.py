"""What a caller may pass to `solve` and what it receives back.

Every case goes in as a variable and comes out through the formula that names
it (or a simple operation on it), so both conversions are exercised. numpy is
the oracle for arrays built from the caller's lists, and Python's str() of the
caller's own object for the texts of refusals.
"""
import collections
import datetime
import random
from decimal import Decimal

import numpy as np
import pytest

from expected_values import external, typed
from expression import Expression

ENGINE = Expression()


def through(value, formula="x"):
    return ENGINE.solve(formula, {"x": value})


# --- scalars ----------------------------------------------------------------------

SCALARS = [
    (None, None),
    (True, True),
    (False, False),
    (0, 0),
    (10, 10),
    (-7, -7),
    (2**70, 2**70),
    (-(2**70), -(2**70)),
    (3.14, 3.14),
    (-0.0, -0.0),
    (1e308, 1e308),
    (5e-324, 5e-324),
    (float("nan"), None),
    (float("inf"), None),
    (float("-inf"), None),
    ("hello", "hello"),
    ("", ""),
    ("é中😀", "é中😀"),
    ("a\x00b", "a\x00b"),
    ("20250704", "20250704"),
    (np.bool_(True), True),
    (np.bool_(False), False),
    (np.int8(-5), -5),
    (np.int16(300), 300),
    (np.int32(10), 10),
    (np.int64(-(2**63)), -(2**63)),
    (np.uint8(255), 255),
    (np.uint16(65535), 65535),
    (np.uint32(2**32 - 1), 2**32 - 1),
    (np.uint64(2**63 - 1), 2**63 - 1),
    (np.float16(0.1), float(np.float16(0.1))),
    (np.float32(10.5), 10.5),
    (np.float32(0.1), float(np.float32(0.1))),
    (np.float64(2.5), 2.5),
    (np.float64("nan"), None),
    (np.float32("inf"), None),
    (np.float16("-inf"), None),
    (np.str_("test"), "test"),
]


@pytest.mark.parametrize("value,expected", SCALARS, ids=[repr(v) for v, _ in SCALARS])
def test_scalar_passes_through(value, expected):
    assert typed(through(value)) == typed(expected)


@pytest.mark.parametrize(
    "value,expected",
    [
        (np.int32(5), 6),
        (np.int8(127), 128),
        (np.float32(0.5), 1.5),
        (np.bool_(True), 2),
    ],
)
def test_numpy_scalar_results_arrive_as_plain_values(value, expected):
    assert typed(through(value, "x + 1")) == typed(expected)


def test_subclasses_of_scalar_types_are_scalars():
    class Quiet(int):
        def __str__(self):
            raise AssertionError("a valid value needs no text")

        __repr__ = __str__

    class Label(str):
        def __str__(self):
            raise AssertionError("a valid value needs no text")

        __repr__ = __str__

    number, text = through(Quiet(5)), through(Label("abc"))
    assert isinstance(number, int) and int.__eq__(number, 5)
    assert isinstance(text, str) and str.__eq__(text, "abc")
    assert typed(through([Quiet(1), Quiet(2)])) == typed([1, 2])


# --- sequences --------------------------------------------------------------------

SEQUENCES = [
    [1, 2, 3],
    (4, 5, 6),
    [],
    (),
    [True, False],
    [1, 2.5],
    [True, 2],
    [False, 2.5],
    [1, None, "a"],
    [1, "a"],
    ["x", True, 2.5],
    [None, None],
    [1.5, float("nan"), float("inf"), float("-inf")],
    [float("nan"), "a"],
    [np.float64(1.5), np.int32(2)],
    [np.int64(3), np.int64(4)],
    [np.bool_(True), np.bool_(False)],
    [np.str_("a"), "bc"],
    [None, np.int64(3), np.float64("nan")],
    ["é", "a much longer text than the first"],
    [2**62, -(2**62)],
]


@pytest.mark.parametrize("value", SEQUENCES, ids=[repr(v) for v in SEQUENCES])
def test_sequence_becomes_the_array_numpy_builds(value):
    result = through(value)
    assert type(result) is list
    assert typed(result) == typed(external(np.array(value)))


def test_sequence_subclasses_are_sequences():
    class Row(list):
        pass

    Point = collections.namedtuple("Point", "a b")
    assert typed(through(Row([1, 2]))) == typed([1, 2])
    assert typed(through(Point(1, 2.5))) == typed([1.0, 2.5])


def random_scalar(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False, np.bool_(True)])
    if kind == 2:
        return rng.choice([rng.randint(-(2**40), 2**40), np.int64(rng.randint(-99, 99)), 0])
    if kind == 3:
        return rng.choice([0.5, -1.25, 1e20, 1e-9, float("nan"), float("inf"), np.float64(2.75),
                           rng.uniform(-1e6, 1e6)])
    if kind == 4:
        return "".join(rng.choice("ab é中😀 .-1") for _ in range(rng.randint(0, 5)))
    if kind == 5:
        return np.str_(rng.choice(["", "z", "long text"]))
    if kind == 6:
        return rng.choice([1, 2, 3])
    return rng.choice([1.0, 2.0])


def test_generated_sequences_agree_with_numpy():
    rng = random.Random(31337)
    for _ in range(400):
        value = [random_scalar(rng) for _ in range(rng.randint(0, 7))]
        if rng.random() < 0.3:
            value = tuple(value)
        assert typed(through(value)) == typed(external(np.array(value))), repr(value)


# --- numpy arrays ------------------------------------------------------------------

ARRAYS = [
    np.array([True, False, True]),
    np.array([-128, 0, 127], dtype=np.int8),
    np.array([-32768, 7], dtype=np.int16),
    np.array([-(2**31), 2**31 - 1], dtype=np.int32),
    np.array([-(2**63), 2**63 - 1], dtype=np.int64),
    np.array([0, 255], dtype=np.uint8),
    np.array([0, 65535], dtype=np.uint16),
    np.array([0, 2**32 - 1], dtype=np.uint32),
    np.array([0, 2**63 - 1], dtype=np.uint64),
    np.array([0.1, -2.5, np.nan, np.inf], dtype=np.float16),
    np.array([0.1, -2.5, np.nan, -np.inf, 3.4e38], dtype=np.float32),
    np.array([0.1, -2.5, np.nan, np.inf, 1e308]),
    np.array(["a", "bcd", "", "é中😀"]),
    np.array([1, None, "a", 2.5, True, np.int32(4), float("nan")], dtype=object),
    np.array([], dtype=np.int8),
    np.array([], dtype=object),
    np.array([]),
    np.empty((0, 3)),
    np.arange(10)[::3],
    np.arange(12, dtype=np.int32)[2:9:2],
    np.array([1, 2, 300], dtype=">i4"),
    np.array([1.5, -2.25], dtype=">f8"),
    np.asfortranarray(np.arange(4.0)),
]


def snapshot(arr):
    return arr.dtype.str, arr.shape, repr(arr.tolist())


@pytest.mark.parametrize("arr", ARRAYS, ids=[f"{a.dtype}{a.shape}" for a in ARRAYS])
def test_array_of_any_kind_passes_through(arr):
    before = snapshot(arr)
    result = through(arr)
    assert typed(result) == typed(external(arr))
    assert snapshot(arr) == before


def test_read_only_array():
    arr = np.array([1, 2, 3])
    arr.flags.writeable = False
    assert typed(through(arr, "x * 2")) == typed([2, 4, 6])


@pytest.mark.parametrize(
    "arr,formula",
    [
        (np.array([1, 2, 3], dtype=np.int8), "x * 100"),
        (np.array([250, 251], dtype=np.uint8), "x + 10"),
        (np.array([2**31 - 1], dtype=np.int32), "x + 1"),
        (np.array([0.1, 0.2], dtype=np.float32), "x * 3"),
        (np.array([1.5, 2.5], dtype=np.float16), "x - 0.5"),
    ],
)
def test_narrow_arrays_are_widened_before_evaluation(arr, formula):
    # a caller's narrow array computes as its int64/float64 widening would, never wrapping around
    wide = arr.astype(np.float64 if arr.dtype.kind == "f" else np.int64)
    _, op, right = formula.split()
    operand = float(right) if "." in right else int(right)
    expected = {"*": np.multiply, "+": np.add, "-": np.subtract}[op](wide, operand)
    assert typed(through(arr, formula)) == typed(external(expected))


def test_unsigned_beyond_int64_are_widened_to_float():
    # There is no unsigned kind inside the engine: values beyond int64 become float64.
    assert typed(through(np.uint64(2**64 - 1))) == typed(float(2**64 - 1))
    assert typed(through(np.array([2**64 - 1, 1], dtype=np.uint64))) == typed([float(2**64 - 1), 1.0])
    assert typed(through(np.array([2**63 - 1, 1], dtype=np.uint64))) == typed([2**63 - 1, 1])


def test_numpy_scalars_of_other_kinds_come_back_as_none():
    # complex and byte values are valid numpy scalars but have no plain form for the caller
    assert through(np.complex128(1 + 2j)) is None
    assert through(np.bytes_(b"ab")) is None
    assert through([np.complex64(1j), np.complex64(2)]) == [None, None]
    assert through(np.array([1 + 2j, 3])) == [None, None]
    assert through(np.array([b"a", b"bc"])) == [None, None]


# --- refusals -------------------------------------------------------------------------


class Opaque:
    def __str__(self):
        return "<opaque>"

    def __repr__(self):  # a test id, the same in every pytest-xdist worker
        return "Opaque()"


REFUSED_SCALARS = [
    ("x", Decimal("2.5"), "2.5", "<class 'decimal.Decimal'>"),
    ("key1", Decimal(1), "1", "<class 'decimal.Decimal'>"),
    ("x", Decimal("NaN"), "NaN", "<class 'decimal.Decimal'>"),
    ("x", {1, 2, 3}, "{1, 2, 3}", "<class 'set'>"),
    ("x", frozenset(), "frozenset()", "<class 'frozenset'>"),
    ("x", {"a": 1}, "{'a': 1}", "<class 'dict'>"),
    ("x", datetime.date(2025, 7, 4), "2025-07-04", "<class 'datetime.date'>"),
    ("x", datetime.datetime(2025, 7, 4, 12, 30), "2025-07-04 12:30:00", "<class 'datetime.datetime'>"),
    ("x", datetime.time(12, 30), "12:30:00", "<class 'datetime.time'>"),
    ("x", 1 + 2j, "(1+2j)", "<class 'complex'>"),
    ("x", b"ab", "b'ab'", "<class 'bytes'>"),
    ("x", bytearray(b"a"), "bytearray(b'a')", "<class 'bytearray'>"),
    ("x", range(3), "range(0, 3)", "<class 'range'>"),
    ("my var", Opaque(), "<opaque>", f"<class '{__name__}.Opaque'>"),
]


@pytest.mark.parametrize("key,value,text,type_text", REFUSED_SCALARS, ids=[repr(v) for _, v, _, _ in REFUSED_SCALARS])
def test_scalar_refusal_message(key, value, text, type_text):
    with pytest.raises(ValueError) as info:
        ENGINE.solve(f"'{key}'", {key: value})
    assert str(info.value) == f"Invalid type for scalar argument {key}, {text}, {type_text}"
    assert str(info.value) == f"Invalid type for scalar argument {key}, {value}, {type(value)}"


def object_array(*items):
    arr = np.empty(len(items), dtype=object)
    for k, item in enumerate(items):
        arr[k] = item
    return arr


REFUSED_SEQUENCES = [
    ("x", [1, [2]], "Invalid type for vectorial argument x, [1, [2]], <class 'list'>"),
    ("x", ([1],), "Invalid type for vectorial argument x, ([1],), <class 'tuple'>"),
    ("x", [(1, 2)], "Invalid type for vectorial argument x, [(1, 2)], <class 'list'>"),
    ("x", [1, Decimal("1.5")], "Invalid type for vectorial argument x, [1, Decimal('1.5')], <class 'list'>"),
    ("x", [None, {1}], "Invalid type for vectorial argument x, [None, {1}], <class 'list'>"),
    ("x", [datetime.date(2025, 7, 4)],
     "Invalid type for vectorial argument x, [datetime.date(2025, 7, 4)], <class 'list'>"),
    ("key4", np.array([[1.0, 2.0]]), "Invalid type for vectorial argument key4, [[1. 2.]], <class 'numpy.ndarray'>"),
    ("x", np.zeros((2, 0)), "Invalid type for vectorial argument x, [], <class 'numpy.ndarray'>"),
    ("x", np.arange(8).reshape(2, 2, 2), None),
    ("x", np.array([[1, 2], [3, 4]], dtype=np.int8), None),
    ("x", object_array(Decimal("1.5")), "Invalid type for vectorial argument x, [Decimal('1.5')], "
                                        "<class 'numpy.ndarray'>"),
    ("x", object_array(None, [1]), "Invalid type for vectorial argument x, [None list([1])], <class 'numpy.ndarray'>"),
    ("x", [np.array([1])], "Invalid type for vectorial argument x, [array([1])], <class 'list'>"),
]


@pytest.mark.parametrize("key,value,message", REFUSED_SEQUENCES, ids=[repr(v) for _, v, _ in REFUSED_SEQUENCES])
def test_vectorial_refusal_message(key, value, message):
    with pytest.raises(ValueError) as info:
        ENGINE.solve(key, {key: value})
    assert str(info.value) == f"Invalid type for vectorial argument {key}, {value}, {type(value)}"
    if message is not None:
        assert str(info.value) == message


def test_only_the_first_bad_entry_is_reported():
    args = {"a": 1, "b": [1, [2]], "c": Decimal(3)}
    with pytest.raises(ValueError) as info:
        ENGINE.solve("a + b + c", args)
    assert str(info.value) == "Invalid type for vectorial argument b, [1, [2]], <class 'list'>"
    args = {"c": Decimal(3), "a": 1, "b": [1, [2]]}
    with pytest.raises(ValueError) as info:
        ENGINE.solve("a + b + c", args)
    assert str(info.value) == "Invalid type for scalar argument c, 3, <class 'decimal.Decimal'>"


def test_zero_dimensional_array_fails_as_numpy_iteration_does():
    with pytest.raises(TypeError) as expected:
        iter(np.array(5))
    for value in [np.array(5), np.array(2.5), np.array("a")]:
        with pytest.raises(TypeError) as info:
            through(value)
        assert str(info.value) == str(expected.value)


def test_empty_two_dimensional_array_passes_as_an_empty_list():
    assert through(np.empty((0, 3))) == []
    assert through(np.empty((0, 2, 2), dtype=np.int8)) == []


class TextFails(Exception):
    pass


class NoText:
    def __str__(self):
        raise TextFails("no text for this object")

    __repr__ = __str__


@pytest.mark.parametrize("value", [NoText(), [1, NoText()], (NoText(),), object_array(NoText())],
                         ids=["scalar", "list", "tuple", "object array"])
def test_failure_to_write_a_refused_value_passes_through(value):
    with pytest.raises(TextFails, match="no text for this object"):
        through(value)


# --- results ---------------------------------------------------------------------------


def test_nan_and_infinities_in_results_become_none():
    assert through([1.5, float("nan"), float("inf")]) == [1.5, None, None]
    assert through(np.array([1.5, np.nan, -np.inf])) == [1.5, None, None]
    assert through(float("nan")) is None
    assert through(np.float32("nan"), "x * 2") is None
    assert typed(through([1, None], "x")) == typed([1, None])


def test_integers_stay_integers():
    for value in ([1, 2, 3], (4, 5, 6), np.array([7, 8, 9])):
        result = through(value)
        assert typed(result) == typed([int(v) for v in value])


@pytest.mark.parametrize("column", [
    [2000 + i % 50 for i in range(20_000)],  # repeating: one object per distinct value
    list(range(-10_000, 10_000)),  # distinct: sharing stops after a sample
    [i if i % 3 else 10**12 + i % 7 for i in range(20_000)],  # a mix, colliding slots included
    [7] * 9000 + list(range(10**9, 10**9 + 9000)),  # repeats first, then none
])
def test_long_integer_columns_come_back_equal(column):
    result = through(np.array(column), "x + 0")
    assert typed(result) == typed(column)


def test_date_columns_come_back_as_compact_texts():
    days = [datetime.date(2001, 1, 1) + datetime.timedelta(days=(i * 37) % 900) for i in range(12_000)]
    result = ENGINE.solve("cast_date(x)", {"x": [d.strftime("%Y%m%d") for d in days]})
    assert result == [d.strftime("%Y%m%d") for d in days]


def test_empty_sequences_come_back_empty_not_none():
    for value in ([], (), np.array([]), np.array([], dtype=np.int64), np.array([], dtype=str)):
        result = through(value)
        assert type(result) is list and result == []
    assert typed(through([], "x + 1")) == typed([])


class _IterRaises(list):
    def __iter__(self):
        raise RuntimeError("own iteration failed")


class _LenRaises(list):
    def __len__(self):
        raise RuntimeError("own length failed")


@pytest.mark.parametrize("value,message", [
    (_IterRaises([1, 2]), "own iteration failed"),
    (_LenRaises([1, 2]), "own length failed"),
])
def test_sequence_subclasses_fail_with_their_own_exception(value, message):
    with pytest.raises(RuntimeError, match=message):
        Expression().solve("x", {"x": value})


def test_sequence_subclasses_are_read_like_lists():
    class Row(tuple):
        pass

    assert Expression().solve("x", {"x": Row((1, 2.5))}) == [1.0, 2.5]


def test_durations_and_lone_surrogates():
    engine = Expression()
    assert engine.solve("x", {"x": np.timedelta64(5, "s")}) is None
    assert engine.solve('"\ud800"', {}) == "\ud800"
    with pytest.raises(KeyError) as info:
        engine.solve("'\ud800'", {})
    assert info.value.args[0] == "Variable not found: '\ud800'"


class _Label(str):
    pass


@pytest.mark.parametrize("value", [
    ["ab", "", "ß€", "😀x", "abc"],
    ("20230626", "20241231 23:59:59"),
    ["a", _Label("b")],
    ["a", None, "b"],
    [np.str_("a"), "b"],
    ["\ud800", "z"],
    # A column is read in one pass: an odd element late in it, and texts far
    # longer than the first, still give numpy's array.
    ["ab"] * 3000 + [_Label("c")],
    ["ab"] * 3000 + [None],
    ["a"] + ["xyz" * 500 + "é"] * 40 + ["😀" * 70],
])
def test_text_columns_read_alike_on_every_path(value):
    # Plain texts take the column path, mixed ones the general one: both are numpy's array of the list.
    expected = [str(v) if v is not None else None for v in value]
    assert through(value) == expected
    assert through(value, "upper(x)") == [None if v is None else v.upper() for v in expected]
    assert through(value, "len(x)") == len(value)
    # Every element keeps its own text when the column outlives the call that read it.
    assert through(list(value) * 3) == expected * 3
