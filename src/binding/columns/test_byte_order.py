"""numpy arrays in either byte order: an array whose dtype names the other
byte order ('>U4', '>f8' on this machine) holds the same elements as its
native twin, and the engine reads them so, by every way an array comes in."""
import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals
from tolvara.sdk.engines.expression.functions import list as list_functions
from tolvara.sdk.engines.expression.functions import string as string_functions

engine = Expression()

TEXTS = ["ab", "\u0100b", "", "x\U0001f600z", "b\xe9", "ab"]
TEXT_FORMULAS = ["a", 'find(a, "b")', "at(a, 0)", "at(a, 1)", "at(a, 3)", "upper(a)", "len(a)", "str_len(a)",
                 'a == "ab"', '"ab" in a', '"\u0100b" in a', 'str_concat(a, "!")', "sort(a)", "unique(a)",
                 'map(a, a == "ab", "z")', 'map(a, [0, 5], slice(a, 1, 3))']
NUMBER_FORMULAS = ["a", "a * 2 + 1", "sum(a)", "at(a, 1)", "len(a)", "a == 7", "7 in a", "sort(a)", "max(a)",
                   "cast_string(a)", "map(a, a == 7, 1)"]

# dtype: (elements, formulas)
ELEMENTS = {
    "U4": (TEXTS, TEXT_FORMULAS),
    "f8": ([1.5, -2.25, 1e300, 7.0, float("nan")], NUMBER_FORMULAS),
    "f4": ([1.5, -2.25, 3e38, 7.0], NUMBER_FORMULAS),
    "f2": ([1.5, -2.25, 6e4, 7.0], NUMBER_FORMULAS),
    "i8": ([2**62, -5, 7, -2**63], NUMBER_FORMULAS),
    "i4": ([2**30, -5, 7, -2**31], NUMBER_FORMULAS),
    "i2": ([2**14, -5, 7, -2**15], NUMBER_FORMULAS),
    "u8": ([2**63 + 2**11, 5, 7], NUMBER_FORMULAS),  # beyond int64: read as floats
    "u4": ([2**31 + 1, 5, 7], NUMBER_FORMULAS),
    "u2": ([2**15 + 1, 5, 7], NUMBER_FORMULAS),
    "?": ([True, False, True], NUMBER_FORMULAS),
    "M8[D]": (["2024-01-02", "2024-03-04"], ["len(a)", "cast_string(a)", "a == a"]),
    "m8[s]": ([90, -3600], ["len(a)", "cast_string(a)"]),
}


def in_order(dtype, order, strided=False):
    """The table's elements as an array of `dtype` in byte order `order`; with
    `strided`, every other element of a twice-longer array."""
    elements, _ = ELEMENTS[dtype]
    kind = np.dtype(dtype).newbyteorder(order)
    if not strided:
        return np.array(elements, dtype=kind)
    out = np.zeros(2 * len(elements), dtype=kind)
    out[::2] = elements
    return out[::2]


def native(arr):
    return arr.astype(arr.dtype.newbyteorder("="))


def outcome(call):
    """What a call answers, comparable across byte orders: its value (arrays
    and numpy scalars with their kinds), or its exception's type and text."""
    try:
        result = call()
    except Exception as error:  # the exception is the outcome
        return ("raised", type(error), str(error))
    if isinstance(result, np.ndarray):
        return ("array", result.dtype.newbyteorder("=").str, result.shape, repr(result.tolist()))
    return (type(result), repr(result))


@pytest.mark.parametrize("order", ["<", ">"])
@pytest.mark.parametrize("dtype", ELEMENTS)
@pytest.mark.parametrize("strided", [False, True], ids=["whole", "strided"])
def test_solve_reads_either_byte_order_as_native(dtype, order, strided):
    arr = in_order(dtype, order, strided)
    assert not strided or not arr.flags.c_contiguous
    _, formulas = ELEMENTS[dtype]
    wrong = []
    for formula in formulas:
        got = outcome(lambda: engine.solve(formula, {"a": arr}))
        expected = outcome(lambda: engine.solve(formula, {"a": native(arr)}))
        if got != expected:
            wrong.append((formula, got, expected))
    assert not wrong


# A built-in called directly, with the caller's array as it is: (call, array
# -> result), each answered in numpy's kinds.
DIRECT_TEXT_CALLS = {
    "find": lambda a: string_functions.func_find(a, "b"),
    "upper": lambda a: string_functions.func_upper(a),
    "at": lambda a: list_functions.func_at(a, 1),
    "len": lambda a: list_functions.func_len(a),
    "map": lambda a: list_functions.func_map(a, a == "ab", "z"),
    "map of its texts": lambda a: list_functions.func_map(np.array(["", "", ""], dtype="U4"), [0, 2], a[:2]),
    "raw at": lambda a: internals.call_builtin_raw("at", a, 0),
    "checked upper": lambda a: internals.call_builtin("upper", a),
    "0-d upper": lambda a: internals.call_builtin_raw("upper", a[1, ...]),
    "0-d str_len": lambda a: internals.call_builtin_raw("str_len", a[3, ...]),
    "numpy str": lambda a: internals.call_builtin_raw("upper", a[1]),
}


@pytest.mark.parametrize("order", ["<", ">"])
@pytest.mark.parametrize("strided", [False, True], ids=["whole", "strided"])
@pytest.mark.parametrize("call", DIRECT_TEXT_CALLS)
def test_direct_calls_read_either_byte_order_as_native(call, strided, order):
    arr = in_order("U4", order, strided)
    got = outcome(lambda: DIRECT_TEXT_CALLS[call](arr))
    assert got == outcome(lambda: DIRECT_TEXT_CALLS[call](native(arr)))
    assert got[0] != "raised"


def test_big_endian_texts_read_as_numpy_reads_them():
    a = np.array(["ab", "\u0100"], dtype=">U2")
    assert engine.solve('find(a, "b")', {"a": a}) == [1, -1]
    assert engine.solve("at(a, 1)", {"a": a}) == "\u0100"
    first = engine.solve("at(a, 0)", {"a": a})
    assert list(first) == ["a", "b"]
    assert engine.solve("a", {"a": a}) == a.tolist()


@pytest.mark.parametrize("order", ["<", ">"])
def test_text_array_beyond_the_last_code_point_is_refused(order):
    # Four bytes read as a code unit may name no character: no host text can
    # hold it, so the array is refused rather than read into a broken str.
    units = np.array([0x61, 0x110000], dtype=np.dtype("u4").newbyteorder(order))
    arr = units.view(np.dtype("U1").newbyteorder(order))
    for call in (lambda: engine.solve("a", {"a": arr}), lambda: string_functions.func_upper(arr),
                 lambda: internals.call_builtin_raw("at", arr, 0)):
        with pytest.raises(ValueError, match="U\\+110000"):
            call()


# A text array is kept at one byte a character while its characters are
# Latin-1; the first stretch (4 096 texts) with one beyond widens what came
# before it. Each place of that character: in the first stretch, at its last
# text, at the start of the second, and later.
@pytest.mark.parametrize("order", ["<", ">"])
@pytest.mark.parametrize("at", [0, 4095, 4096, 9999])
def test_a_text_array_with_one_character_beyond_latin1_reads_whole(at, order):
    texts = [f"x{i}\u00e9" if i % 7 else "" for i in range(10_000)]
    texts[at] = "\u0101\u20ac" + str(at)
    arr = np.array(texts, dtype=np.dtype("U12").newbyteorder(order))
    assert engine.solve("a", {"a": arr}) == texts
    assert engine.solve("upper(a)", {"a": arr}) == [t.upper() for t in texts]
    assert engine.solve("str_len(a)", {"a": arr}) == [len(t) for t in texts]
    assert engine.solve('a == "x1\u00e9"', {"a": arr}) == [t == "x1\u00e9" for t in texts]
