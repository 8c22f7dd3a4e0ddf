"""The value model against its oracles: numpy for array building, printing and
casts; Python for str/repr, type names, truth, equality, int() and float()."""
import math
import random
import re
import struct
import warnings

import numpy as np
import pytest

from expression import _internals as I

SEED = 20231207


def outcome(fn, *args):
    """The result of a call, or its exception's type name and text."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return ("ok", fn(*args))
    except Exception as e:  # the oracle's exception is the expected value
        return ("err", type(e).__name__, str(e))


# ---------------------------------------------------------------- float repr


def random_doubles(rng, n):
    out = []
    for _ in range(n // 2):
        out.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0])
    for _ in range(n - n // 2):
        k = rng.randint(0, 17)
        v = rng.randint(-(10**k), 10**k) / 10 ** rng.randint(0, 20)
        out.append(v * 10 ** rng.choice([0, 0, 5, 10, 15, 16, 17, -5, -4, -3, 20, 300, -300]))
    return out + [0.0, -0.0, 1e16, 1e15, 9999999999999998.0, 1e-4, 1e-5, 0.0001, 5e-324, 1.7976931348623157e308,
                  float("inf"), float("-inf"), float("nan"), 2.0, 0.1 + 0.2, 123456789012345.6]


def test_float_repr_matches_python_on_random_doubles():
    rng = random.Random(SEED)
    bad = [(x, I.float_repr(x)) for x in random_doubles(rng, 100_000) if I.float_repr(x) != repr(x)]
    assert bad[:5] == []


# ---------------------------------------------------------------- int() and float() of text

SPACES = [" ", "\t", "\n", "\x0b", "\x0c", "\r", "\x1c", "\x85", "\xa0", "\u1680", "\u2003", "\u2028", "\u3000",
          "\u200b"]  # the last is no whitespace to Python
DIGIT_ZEROS = [0x30, 0x660, 0x966, 0xFF10, 0x1D7CE]


def random_number_text(rng):
    parts = []
    if rng.random() < 0.3:
        parts.append(rng.choice(SPACES))
    if rng.random() < 0.3:
        parts.append(rng.choice("+-"))
    zero = rng.choice(DIGIT_ZEROS) if rng.random() < 0.2 else 0x30
    kind = rng.random()
    if kind < 0.08:
        parts.append(rng.choice(["inf", "Infinity", "nan", "NaN", "iNf", "infinit", "nanx", "in f"]))
    else:
        for _ in range(rng.randint(0, 6)):
            r = rng.random()
            if r < 0.7:
                parts.append(chr(zero + rng.randint(0, 9)))
            elif r < 0.8:
                parts.append("_")
            elif r < 0.88:
                parts.append(".")
            elif r < 0.95:
                parts.append(rng.choice("eE") + rng.choice(["", "+", "-"]))
            else:
                parts.append(rng.choice(["x", " ", "__", "a", "\u00e9", "'", '"', "\\"]))
    if rng.random() < 0.3:
        parts.append(rng.choice(SPACES))
    return "".join(parts)


def corpus_texts(n):
    rng = random.Random(SEED + 1)
    fixed = ["", " ", "1", " 1 ", "1_000", "1__0", "_1", "1_", "007", "-0", "+5", "1.5", "1e5", ".5", "5.", ".",
             "e5", "1e", "1e+", "1_0.5", "1._5", "1_.5", "1e1_0", "1e_1", "\u0661\u0662", "\uff11\uff10",
             "１２.５", "inf", "-inf", "+nan", "infinity", "1e400", "-1e400", "1e-400", "9" * 30, "\u3000 12 \u3000",
             "\x85 3", "12\u200b", "0x10", "1 2", "it's", "\"q\"", "\x00", "\u2028"]
    return fixed + [random_number_text(rng) for _ in range(n)]


@pytest.mark.parametrize("text", corpus_texts(4000))
def test_int_from_text_matches_python(text):
    assert outcome(I.int_from_text, text) == outcome(int, text)


@pytest.mark.parametrize("text", corpus_texts(4000))
def test_float_from_text_matches_python(text):
    ours, theirs = outcome(I.float_from_text, text), outcome(float, text)
    if ours[0] == theirs[0] == "ok":
        assert repr(ours[1]) == repr(theirs[1])
    else:
        assert ours == theirs


def test_int_from_text_digit_limit():
    assert outcome(I.int_from_text, "1" * 5000) == outcome(int, "1" * 5000)
    assert I.int_from_text("1" * 4300) == int("1" * 4300)


# ---------------------------------------------------------------- np.array(list)

UBIG = [2**63, 2**64 - 1]  # numpy makes uint64 of these; we have no uint64


def random_scalar(rng):
    r = rng.randrange(16)
    if r == 0:
        return None
    if r == 1:
        return rng.choice([True, False])
    if r == 2:
        return rng.randint(-1000, 1000)
    if r == 3:
        return rng.choice([2**63 - 1, -(2**63), 2**63, 2**64 - 1, 2**64, -(2**63) - 1, 10**30])
    if r == 4:
        return rng.choice([0.0, -0.0, 1.5, 1e16, 1e-5, float("nan"), float("inf"), 0.1 + 0.2, 2.0, -3.25e300])
    if r == 5:
        return rng.uniform(-1e6, 1e6)
    if r == 6:
        return rng.choice(["a", "", "Hello", " ", "é\u00fc", "it's", "x\ny", "\U0001f600"])
    if r == 7:
        return np.bool_(rng.random() < 0.5)
    if r == 8:
        return np.int64(rng.randint(-(2**63), 2**63 - 1))
    if r == 9:
        return np.float64(rng.choice([1.5, 2.0, float("nan"), 1e20]))
    if r == 10:
        return np.str_(rng.choice(["b", "zz", ""]))
    if r <= 12:
        return rng.randint(-5, 5)
    return rng.choice([True, 1, 1.0, "1"])


def random_list(rng):
    shape = rng.random()
    kinds = rng.sample(range(16), rng.randint(1, 3))

    def scalar():
        for _ in range(20):
            v = random_scalar(rng)
            if rng.random() < 0.7 or not kinds:
                return v
        return v

    if shape < 0.05:
        return []
    if shape < 0.7:
        return [scalar() for _ in range(rng.randint(1, 6))]
    rows = rng.randint(1, 4)
    width = rng.randint(0, 3)
    out = []
    for _ in range(rows):
        w = width if rng.random() < 0.8 else rng.randint(0, 3)
        out.append([scalar() for _ in range(w)])
    if rng.random() < 0.1:
        out.insert(rng.randrange(len(out) + 1), scalar())
    return out


def expected_array(lst):
    """numpy's np.array of the list, inner lists made arrays first as our
    values hold them; uint64 results become object arrays of the given ints."""
    items = [np.array(x) if isinstance(x, list) else x for x in lst]
    if any(isinstance(x, np.ndarray) and x.dtype == np.uint64 for x in items):
        return None
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        arr = np.array(items)
    if arr.dtype == np.uint64:
        arr = np.array(lst, dtype=object) if arr.ndim == 1 else None
    return arr


def same_element(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, (float, np.floating)) and math.isnan(a):
        return math.isnan(b)
    return a == b


def assert_same_array(ours, theirs):
    assert isinstance(ours, np.ndarray)
    assert ours.shape == theirs.shape
    if theirs.dtype.kind == "U":
        assert ours.dtype.kind == "U"
    else:
        assert ours.dtype == theirs.dtype
    if theirs.dtype == object:
        assert all(same_element(a, b) for a, b in zip(ours.ravel(), theirs.ravel()))
    elif theirs.dtype.kind == "f":
        assert np.array_equal(ours, theirs, equal_nan=True)
        assert np.array_equal(np.signbit(ours), np.signbit(theirs))
    else:
        assert ours.tolist() == theirs.tolist()


def array_corpus(n):
    rng = random.Random(SEED + 2)
    fixed = [[], [[]], [[], []], [[1]], [None], [True, 1], [True, 1.5], [1, 2.5], ["1", 2, 3], [True, "a"],
             [1.0, "a"], [None, 1, "a"], [2**63], [2**64], [2**63, 1.5], [2**64, 1.5], [2**63, "a"], [2**64, "a"],
             [-(2**63) - 1], [[1, 2], [1]], [[1, 2], 1], [1, [1, 2]], [1, 2, []], [[], [1], [1, 2], [1, 2, 3]],
             [[1], ["a"]], [[1], [1.5]], [[True], [2]], [[None], [1]], [np.float64(1.5), "a"], [np.str_("a"), 1],
             [np.int64(3), 2.5], [np.bool_(True), 1], [float("nan"), "a"], [-0.0, "a"], [1e16, "a"], [2**63, 1]]
    return fixed + [random_list(rng) for _ in range(n)]


@pytest.mark.parametrize("lst", array_corpus(3000), ids=lambda x: repr(x)[:60])
def test_np_array_matches_numpy(lst):
    theirs = outcome(expected_array, lst)
    ours = outcome(I.np_array, lst)
    if theirs[0] == "err":
        assert ours == theirs
        return
    if theirs[1] is None:
        pytest.skip("a uint64 row: no such kind here")
    assert ours[0] == "ok", ours
    assert_same_array(ours[1], theirs[1])


def test_np_array_of_uint64_ints_is_an_object_array():
    arr = I.np_array([2**63, True])
    assert arr.dtype == object and arr.tolist() == [2**63, True]


def test_np_array_ragged_message():
    with pytest.raises(ValueError) as e:
        I.np_array([np.array([[1, 2]]), np.array([[1]])])
    assert str(e.value) == (
        "setting an array element with a sequence. The requested array has an inhomogeneous shape after 2 "
        "dimensions. The detected shape was (2, 1) + inhomogeneous part.")


# ---------------------------------------------------------------- str(), repr(), type names, truth

def scalar_corpus():
    rng = random.Random(SEED + 3)
    vals = [None, True, False, 0, -1, 2**70, -(2**100), 0.0, -0.0, 2.0, 1e16, 1e-5, float("nan"), float("inf"),
            "", "a", "it's", 'say "hi"', "both ' and \"", "tab\there", "\x00\x7f\x80\xa0\xad", "\u200b\u2028\ue000",
            "\U0001f600\U000e0001\ud800", "é", "\\", np.bool_(True), np.int64(-7), np.float64(2.0),
            np.float64(1e16), np.float64(float("nan")), np.str_("x'y"), np.str_("")]
    vals += [random_scalar(rng) for _ in range(1500)]
    vals += [rng.uniform(-1, 1) * 10 ** rng.randint(-20, 20) for _ in range(500)]
    vals += ["".join(chr(rng.choice([rng.randint(0, 0x7F), rng.randint(0x80, 0x3000), rng.randint(0, 0x10FFFF)]))
                     for _ in range(rng.randint(0, 5))) for _ in range(1000)]
    return vals


@pytest.mark.parametrize("v", scalar_corpus(), ids=lambda x: repr(x)[:40])
def test_scalar_str_repr_type_truth(v):
    assert I.py_str(v) == str(v)
    assert I.py_repr(v) == repr(v)
    assert I.type_str(v) == str(type(v))
    assert I.truth(v) == bool(v)


def array_print_corpus():
    rng = random.Random(SEED + 4)
    out = [np.array([]), np.zeros((1, 0)), np.zeros((2, 0)), np.array([1, 2, 3]), np.array([1.0, 2.5]),
           np.array([[1]]), np.array(["a", "b"]), np.array([None, 1, "a"], dtype=object), np.array([True, False]),
           np.array([True]), np.array([np.nan, 1.0]), np.array([1e20, 2.0]), np.array([1.5, -np.inf]),
           np.array([np.nan]), np.array([np.inf, np.nan]), np.array([0.1 + 0.2, 1 / 3]), np.array([1e-5, 1.0]),
           np.array([0.0, -0.0]), np.array([1e8, 1.0]), np.array([1000.0, 1.0]), np.array([1001.0, 1.0]),
           np.arange(2000), np.arange(1001) * 1.5, np.arange(3000).reshape(1000, 3), np.arange(4000).reshape(2, 2000),
           np.arange(40).reshape(4, 10) * 12345.678, np.array([1.5, None, "x", 2**70], dtype=object),
           np.array([1.23456789012, 2.0]), np.array([123456789.123]), np.array([-1e-300, 5e-324, 1.0]),
           np.array(["x" * 30] * 5), np.array(["é\U0001f600", "it's"])]
    for _ in range(600):
        n = rng.choice([1, 2, 3, 5, 8, 20, 40])
        kind = rng.randrange(6)
        if kind == 0:
            a = np.array([rng.randint(-10 ** rng.randint(0, 18), 10 ** rng.randint(0, 18)) for _ in range(n)])
        elif kind == 1:
            scale = 10.0 ** rng.randint(-12, 12)
            a = np.array([rng.choice([rng.uniform(-1, 1) * scale, round(rng.uniform(-100, 100), rng.randint(0, 4)),
                                      float("nan"), float("inf"), -float("inf"), 0.0])
                          if rng.random() < 0.2 else rng.uniform(-1, 1) * scale for _ in range(n)])
        elif kind == 2:
            a = np.array([rng.random() < 0.5 for _ in range(n)])
        elif kind == 3:
            a = np.array([rng.choice(["a", "bb", "it's", "", "é", "x y"]) for _ in range(n)])
        elif kind == 4:
            a = np.array([random_scalar(rng) for _ in range(n)] + [None], dtype=object)
        else:
            a = np.array([round(rng.uniform(-1000, 1000), rng.randint(0, 3)) for _ in range(n)])
        if rng.random() < 0.3 and a.size % 2 == 0:
            a = a.reshape(2, -1)
        out.append(a)
    return out


def strip_width(s):
    return re.sub(r"dtype='<U\d+'", "dtype='<U'", s)


@pytest.mark.parametrize("arr", array_print_corpus(), ids=lambda a: f"{a.dtype}{a.shape}")
def test_array_str_and_repr_match_numpy(arr):
    assert I.py_str(arr) == str(arr)
    assert strip_width(I.py_repr(arr)) == strip_width(repr(arr))
    assert I.type_str(arr) == "<class 'numpy.ndarray'>"


@pytest.mark.parametrize("arr", [np.array([]), np.array([0]), np.array([2.5]), np.array([""]), np.array([1, 2]),
                                 np.array([[1, 2]]), np.array([[0]]), np.zeros((2, 0))])
def test_array_truth(arr):
    assert outcome(I.truth, arr) == outcome(bool, arr)


# ---------------------------------------------------------------- equality and hashing

def test_numbers_equal_across_kinds_and_hash_alike():
    groups = [[1, 1.0, True, np.int64(1), np.float64(1.0), np.bool_(True)],
              [0, 0.0, -0.0, False, np.int64(0), np.bool_(False)],
              [2**70, float(2**70)], [2**53, float(2**53)], ["a", np.str_("a")]]
    for g in groups:
        for a in g:
            for b in g:
                assert I.equal(a, b) and I.hash_equal(a, b), (a, b)
    others = [(2**53 + 1, float(2**53)), (1, "1"), (None, 0), (float("nan"), float("nan")), (1.5, 1),
              (2**63, float(2**63) + 4096), ("a", "A")]
    for a, b in others:
        assert I.equal(a, b) == (a == b) == False
    for a, b in [(None, None), (2**63, float(2**63))]:
        assert I.equal(a, b) and I.hash_equal(a, b)


def test_arrays_are_unhashable():
    with pytest.raises(TypeError, match=r"unhashable type: 'numpy.ndarray'"):
        I.hash_equal(np.array([1]), 1)


# ---------------------------------------------------------------- astype and assignment

KINDS = {"bool": bool, "int64": np.int64, "float64": np.float64, "str": str, "object": object}


def cast_corpus():
    return [np.array([True, False]), np.array([0, -3, 7]), np.array([1.5, -2.7, 0.0, 1e16]),
            np.array([np.nan, np.inf, 1e300]), np.array(["1", " 2_0 ", "-3"]), np.array(["1.5", "x"]),
            np.array(["True", ""]), np.array(["inf", "1e5"]), np.array([None, 1.5], dtype=object),
            np.array([None, 1], dtype=object), np.array([1, "2", 2.5, True], dtype=object),
            np.array(["a", "", 0, None], dtype=object), np.array([2**70], dtype=object),
            np.array([[1.0, 2.5], [3.0, 4.0]]), np.array([], dtype=float)]


@pytest.mark.parametrize("kind", sorted(KINDS))
@pytest.mark.parametrize("arr", cast_corpus(), ids=lambda a: repr(a.tolist())[:40])
def test_astype_matches_numpy(arr, kind):
    theirs = outcome(lambda: arr.astype(KINDS[kind]))
    ours = outcome(I.astype, arr, kind)
    if theirs[0] == "err":
        assert ours == theirs
        return
    assert ours[0] == "ok", ours
    assert_same_array(ours[1], theirs[1])


ASSIGNED = [5, 0, 2.7, -2.7, float("nan"), float("inf"), "abc", "", "12", " 1_0 ", "1.5", "True", None, True,
            2**63, 2**70, 1e300, np.float64(2.5), np.int64(-4), np.str_("7")]


@pytest.mark.parametrize("kind", ["bool", "int64", "float64", "object"])
@pytest.mark.parametrize("value", ASSIGNED, ids=repr)
def test_set_item_matches_numpy_assignment(kind, value):
    def theirs_fn():
        a = np.array([0, 0], dtype=KINDS[kind])
        a[1] = value
        return a
    theirs = outcome(theirs_fn)
    ours = outcome(I.set_item, np.array([0, 0], dtype=KINDS[kind]), 1, value)
    if theirs[0] == "err":
        assert ours == theirs
        return
    assert ours[0] == "ok", ours
    if kind == "object":
        assert type(ours[1][1]) is type(theirs[1][1]) or isinstance(value, np.generic)
    assert_same_array(ours[1], theirs[1]) if kind != "object" else None


@pytest.mark.parametrize("value", ASSIGNED, ids=repr)
def test_set_item_into_text_array_writes_str(value):
    arr = I.set_item(np.array(["x", "y"]), 0, value)
    assert arr.tolist() == [str(value), "y"]
