"""is_in and contains: the `in` operator's membership, mapped over the tested side."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
OBJ = lambda *items: np.array(list(items), dtype=object)

IS_IN = [
    ("y", "Any", True), ("Any", "o", False), ("b", "8932y9fubviusbf3", True),
    ("b", OBJ(None, "b"), True), ("b", np.array(["8932y9fubviusbf3", "b"]), True),
    (np.array(["a", "b", "c"]), "bc", np.array([False, True, True])),
    (np.array(["a", "b", "c"]), np.array(["b", "c"]), np.array([False, True, True])),
    (OBJ(None, "b"), np.array(["b"]), np.array([False, True])),
    (OBJ(None, "b"), OBJ("b", None), np.array([True, True])),
    ("1.5", ["1", "1.5", "2"], True), ("1.5", np.array(["1", "1.5", "2"]), True),
    (1, [], False), ("x.0", [], False), (1, np.array([]), False), ("x.0", np.array([]), False),
    (1, np.array([1.0]), True), (True, np.array([1]), True), ("1", np.array([1]), False),
    (NAN, np.array([NAN]), False), ("", "", True),
    (np.array([]), None, np.array([])),
    (np.array([[1, 2], [3, 4]]), np.array([1, 4]), np.array([[True, False], [False, True]])),
]


@pytest.mark.parametrize("source,target,expected", IS_IN)
def test_is_in(source, target, expected):
    same(internals.call_builtin_raw("is_in", source, target), expected)


@pytest.mark.parametrize("source,target,expected", [
    (target, source, expected) for source, target, expected in IS_IN
    if not isinstance(source, list) and not (isinstance(source, np.ndarray) and source.ndim > 1)
])
def test_contains_is_is_in_reversed(source, target, expected):
    same(internals.call_builtin_raw("contains", source, target), expected)


@pytest.mark.parametrize("name,source,target,error", [
    ("is_in", None, None, TypeError), ("is_in", "a", None, TypeError), ("is_in", NAN, None, TypeError),
    ("is_in", None, "a", TypeError), ("is_in", OBJ(None, "b"), "b", TypeError),
    ("is_in", 1, OBJ(1, [1]), TypeError), ("is_in", [1], "a", ValueError),
    ("contains", "b", OBJ(None, "b"), TypeError), ("contains", None, 1, TypeError),
    ("contains", 1, [], ValueError), ("contains", None, ["1"], ValueError),
])
def test_refusals(name, source, target, error):
    with pytest.raises(error):
        internals.call_builtin(name, source, target)


def test_argument_counts():
    with pytest.raises(TypeError, match="^func_is_in takes 2 arguments but 3 was given.$"):
        ENGINE.solve("is_in(1, [1], 3)", {})
    with pytest.raises(TypeError, match="func_contains"):
        ENGINE.solve("contains([1])", {})


def test_through_formulas():
    assert ENGINE.solve("contains(s, t)", {"s": "a b c", "t": ["b", "d"]}) == [True, False]
    assert ENGINE.solve("is_in(t, s)", {"s": ["b", "x"], "t": ["b", "d"]}) == [True, False]


# Members of every equality class: numbers across kinds (bool, int, float, ints
# beyond int64 and the floats equal to them), texts, None.
POOL = [0, 1, -1, 2, 3, True, False, 1.0, 2.5, -0.0, 2**70, 2.0**70, 2**63, 2.0**63, -2**63, "a", "b", "1", "",
        "\u00e9", None]


def generated_cases(seed, count):
    rng = np.random.default_rng(seed)
    for _ in range(count):
        pick = lambda: [POOL[i] for i in rng.integers(0, len(POOL), rng.integers(0, 12))]
        yield pick(), pick()
    for kind in (np.int64, np.float64, str):
        for _ in range(count // 10):
            source = rng.integers(-20, 20, rng.integers(1, 50)).astype(kind)
            target = rng.integers(-20, 20, rng.integers(0, 50)).astype(kind)
            yield source, target


@pytest.mark.parametrize("seed", range(4))
def test_is_in_and_contains_answer_as_python_in_does(seed):
    for source, target in generated_cases(seed, 200):
        as_array = lambda v: v if isinstance(v, np.ndarray) else np.array(v, dtype=object)
        expected = [x in list(target) for x in list(source)]
        got = ENGINE.solve("is_in(a, b)", {"a": as_array(source), "b": as_array(target)})
        assert [bool(x) for x in got] == expected, (source, target)
        got = ENGINE.solve("contains(b, a)", {"a": as_array(source), "b": as_array(target)})
        assert [bool(x) for x in got] == expected, (source, target)
        # A single source value asks the same question of the target.
        for x in list(source)[:3]:
            assert bool(internals.call_builtin("is_in", x, as_array(target))) == (x in list(target)), (x, target)


# Every storage form a column can take on the way in: plain and None-holding
# lists of texts, wide texts, ints, floats and mixes, numpy text, number and
# object arrays. One value is looked for by one pass, many through a set; both
# answer as Python's equality does (NaN equal to nothing).
TEXTS = ["a", "b", "ab", "", "\u00e9", "\u20ac", "PETR4", "x" * 20, "None", "1"]
NUMBERS = [0, 1, -1, 2, 7, 1.0, 2.5, -0.0, True, False, 2**63, 2.0**63, 1e300, NAN]


def column_forms(rng, pool, with_none):
    items = [pool[i] for i in rng.integers(0, len(pool), rng.integers(1, 30))]
    if with_none:
        items[rng.integers(0, len(items))] = None
    # A list of texts mixed with numbers becomes a text array (numpy's
    # conversion), and ints beyond int64 are no column kind: those stay objects.
    values = [v for v in items if v is not None]
    texts = all(isinstance(v, str) for v in values)
    numbers = all(not isinstance(v, str) and abs(v) < 2**62 for v in values)
    if texts or numbers:
        yield items
    yield np.array(items, dtype=object)
    if all(isinstance(v, str) for v in items):
        yield np.array(items)
    if all(type(v) is float for v in items):
        yield np.array(items)
    if all(type(v) is int for v in items) and numbers:
        yield np.array(items)


def python_in(x, column):
    return any(x == y for y in column if not (isinstance(y, float) and y != y))


@pytest.mark.parametrize("seed", range(3))
def test_every_column_form_answers_membership_as_python_equality(seed):
    rng = np.random.default_rng(seed)
    pools = [TEXTS, NUMBERS[:10], NUMBERS, TEXTS + NUMBERS, TEXTS[:5] + ["\u20ac" * 3]]
    for _ in range(60):
        pool = pools[rng.integers(0, len(pools))]
        target_items = [pool[i] for i in rng.integers(0, len(pool), rng.integers(0, 30))]
        source_items = [pool[i] for i in rng.integers(0, len(pool), rng.integers(1, 30))] + [None]
        for with_none in (False, True):
            for target in column_forms(rng, target_items or ["a"], with_none):
                listed = list(target)
                for x in source_items[:6]:
                    expected = python_in(x, listed)
                    assert ENGINE.solve("x in b", {"x": x, "b": target}) is expected, (x, target)
                    assert ENGINE.solve("x not in b", {"x": x, "b": target}) is (not expected), (x, target)
                for source in column_forms(rng, [v for v in source_items if v is not None], False):
                    expected = [python_in(x, listed) for x in list(source)]
                    assert ENGINE.solve("a in b", {"a": source, "b": target}) == expected, (source, target)
                    assert ENGINE.solve("is_in(a, b)", {"a": source, "b": target}) == expected, (source, target)


def test_large_columns_are_answered_in_one_pass_or_one_set():
    texts = ["%s%d" % (p, i) for i, p in zip(range(50_000), ["PETR", "VALE", "ITUB"] * 20_000)]
    wide = texts[:-1] + ["\u20ac"]
    for column in (texts, wide, np.array(texts), np.array(texts, dtype=object), texts + [None]):
        assert ENGINE.solve('contains(s, "VALE49998")', {"s": column}) is False
        assert ENGINE.solve('"VALE40000" in s', {"s": column}) is ("VALE40000" in list(column))
        got = ENGINE.solve("is_in(a, s)", {"a": ["PETR0", "ZZZ", "ITUB2", "\u20ac"], "s": column})
        assert got == [x in list(column) for x in ["PETR0", "ZZZ", "ITUB2", "\u20ac"]]
    ints = list(range(0, 1 << 40, 1 << 20))  # multiples of a power of two: one bucket for an identity hash
    assert ENGINE.solve("a in b", {"a": [0, 1 << 20, 1, 3 << 20], "b": ints}) == [True, True, False, True]


# One float looked up in a float column: found at any place, never in a None
# place, never for NaN; -0.0 is 0.0, an integral float equals the int.
@pytest.mark.parametrize("column,x,expected", [
    (np.array([1.5] * 40000 + [101.25]), 101.25, True),
    (np.array([1.5] * 40000), 101.25, False),
    ([1.5, None, 101.25], 101.25, True),
    ([1.5, None, 2.5], 101.25, False),
    (np.array([1.5, None, 2.5], dtype=object), 2.5, True),
    # Long columns with None: found in every lane of the four compared at
    # once and in the tail past them; a None place is no 0.0 whatever it holds.
    *[([101.25 if k == at else None if k % 3 == 0 else 1.5 for k in range(40003)], 101.25, True)
      for at in (20000, 20001, 20002, 20003, 40002)],
    ([None, 1.5] * 20000, 0.0, False),
    ([None, 1.5] * 20000 + [-0.0], 0.0, True),
    ([None, 1.5] * 20000, -0.0, False),
    (np.array([0.0, 2.5]), -0.0, True),
    (np.array([float("nan"), 2.5]), float("nan"), False),
    (np.array([3.0, 2.5]), 3, True),
])
def test_contains_one_float(column, x, expected):
    assert ENGINE.solve("contains(a, x)", {"a": column, "x": x}) is expected


# One number looked up in an int column (an int64 array, or a list of ints with
# None): found at any place, never in a None place (which holds 0), never for
# NaN or a float that is no integer; an integral float or a bool equals its int.
INT_EXTREMES = np.array([np.iinfo(np.int64).min, np.iinfo(np.int64).max, 2**53 + 1])


@pytest.mark.parametrize("column,x,expected", [
    (np.array([7] * 40000 + [-1]), -1, True),
    (np.arange(40000), -1, False),
    (np.arange(40000), 39999, True),
    (np.arange(40000), 20000.0, True),
    (np.arange(40000), 2.5, False),
    (np.arange(40000), float("nan"), False),
    (np.arange(40000), float("inf"), False),
    (np.arange(40000), True, True),
    (np.arange(40000), 2**63, False),
    (np.array([], dtype=np.int64), 0, False),
    (INT_EXTREMES, int(np.iinfo(np.int64).min), True),
    (INT_EXTREMES, int(np.iinfo(np.int64).max), True),
    (INT_EXTREMES, 2**53 + 1, True),
    (INT_EXTREMES, float(2**53), False),
    (np.array([3, 5]), np.int32(5), True),
    ([1, None, 5], 5, True),
    ([1, None, 5], None, True),
    # Long columns with None: found in every lane of those compared at once
    # and in the tail past them; a None place is no 0 whatever it holds.
    *[([-5 if k == at else None if k % 3 == 0 else 7 for k in range(40003)], -5, True)
      for at in (20000, 20001, 20002, 20003, 20004, 20005, 20006, 20007, 40002)],
    ([None, 7] * 20000, 0, False),
    ([None, 7] * 20000 + [0], 0, True),
    ([None, 7] * 20000 + [0], -0.0, True),
])
def test_contains_one_int(column, x, expected):
    assert ENGINE.solve("contains(a, x)", {"a": column, "x": x}) is expected
    assert ENGINE.solve("x in a", {"a": column, "x": x}) is expected
    assert ENGINE.solve("x not in a", {"a": column, "x": x}) is (not expected)
