"""Sorting, top and bottom, distinct values; numpy's stable sort and Python's sorted as oracles."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
MIXED = np.array([1, "b", True, None, 5.5, "b", 1], dtype=object)


@pytest.mark.parametrize("given,expected", [
    ([], []), ([1, 2, 3, 4, 5], [1, 2, 3, 4, 5]), ([5, 4, 3, 2, 1], [1, 2, 3, 4, 5]),
    (["e", "d", "c", "b", "a"], ["a", "b", "c", "d", "e"]),
    ([True, False, True, False, True], [False, False, True, True, True]),
    ([None] * 5, [None] * 5), ([3, 1, 2], [1, 2, 3]), ([None, 2.5, float("nan"), 1], [1, 2.5, None, None]),
])
def test_sort_through_formulas(given, expected):
    assert ENGINE.solve("sort(a)", {"a": given}) == expected


@pytest.mark.parametrize("args,expected", [
    ((np.array([2.0, np.nan, 1.0]), "desc"), np.array([2.0, 1.0, np.nan])),
    ((np.array([2.0, np.nan, 1.0]), "desc", "first"), np.array([np.nan, 2.0, 1.0])),
    ((np.array([2.0, np.nan, 1.0]), "asc", "first"), np.array([np.nan, 1.0, 2.0])),
    ((np.array([None, 2, np.nan, 1], dtype=object), "asc", "first"), np.array([None, np.nan, 1, 2], dtype=object)),
    ((np.array([np.nan, 2, None, 1], dtype=object), "desc", "first"), np.array([np.nan, None, 2, 1], dtype=object)),
    ((np.array([1, True, 0, False], dtype=object),), np.array([0, False, 1, True], dtype=object)),
    ((np.array([1, True, 0, False], dtype=object), "desc"), np.array([1, True, 0, False], dtype=object)),
    ((np.array([-0.0, 0.0, -0.0]), "desc"), np.array([-0.0, 0.0, -0.0])),
    ((5,), np.array([5])), ((None,), np.array([])), (([3, "a"],), np.array(["3", "a"])),
])
def test_sort_options_and_kinds(args, expected):
    ours = internals.call_builtin_raw("sort", *args)
    same(ours, expected)
    assert [str(x) for x in ours.tolist()] == [str(x) for x in expected.tolist()]  # -0.0, True and NaN as placed


def test_sort_refuses_unordered_kinds_and_unknown_options():
    with pytest.raises(TypeError, match="'<' not supported between instances of 'int' and 'str'"):
        internals.call_builtin("sort", MIXED)
    with pytest.raises(TypeError, match="'<' not supported between instances of 'int' and 'str'"):
        internals.call_builtin("top", MIXED, "x")
    with pytest.raises(ValueError, match="'asc' or 'desc'"):
        internals.call_builtin("sort", [1], "up")
    with pytest.raises(ValueError, match="'first' or 'last'"):
        internals.call_builtin("sort", [1], "asc", None)


def _stable_oracle(values, desc, na_first):
    missing = [v for v in values if v is None or (isinstance(v, float) and np.isnan(v))]
    present = sorted((v for v in values if not any(v is m for m in missing)), reverse=desc)
    return missing + present if na_first else present + missing


def test_sort_agrees_with_stable_sorts_on_generated_arrays():
    rng = np.random.default_rng(21)
    for n in (0, 1, 40):
        floats = rng.choice([-1.5, 0.0, 2.0, 3.25, np.nan], n)
        ints = rng.integers(-4, 4, n)
        texts = rng.choice(["b", "a", "ab", "", "é"], n)
        for values in (floats, ints, texts, rng.integers(0, 2, n).astype(bool)):
            same(internals.call_builtin_raw("sort", values), np.sort(values, kind="stable"))
            same(internals.call_builtin_raw("sort", values, "desc"),
                 np.array(_stable_oracle(values.tolist(), True, False), dtype=values.dtype))
        objects = np.array(rng.choice([None, 1, 2.5, True, 0, np.nan], n).tolist(), dtype=object)
        for desc in (False, True):
            for na_first in (False, True):
                ours = internals.call_builtin_raw("sort", objects, "desc" if desc else "asc",
                                                  "first" if na_first else "last").tolist()
                expected = _stable_oracle(objects.tolist(), desc, na_first)
                assert [(type(x), str(x)) for x in ours] == [(type(x), str(x)) for x in expected]


@pytest.mark.parametrize("given,count,top,bottom", [
    ([], 1, [], []), ([1, 2, 3, 4, 5], 2, [5, 4], [1, 2]), ([-1, -2, -3, -4, -5], 2, [-1, -2], [-5, -4]),
    ([1.1, 2.2, 3.3, 4.4, 5.5], 2, [5.5, 4.4], [1.1, 2.2]), ([-1.1, -2.2, -3.3, -4.4, -5.5], 2, [-1.1, -2.2], [-5.5, -4.4]),
    ([None, 2, 3, 4, 5], 2, [5, 4], [2, 3]), ([None, -2, -3, -4, -5], 2, [-2, -3], [-5, -4]),
    ([None, 2], 3, [2, None], [2, None]), ([3, 1, 2], 0, [], []), ([3, 1, 2], -1, [3, 2], [1, 2]),
    ([3, 1, 2], 2.9, [3, 2], [1, 2]), ([3, 1, 2], "2", [3, 2], [1, 2]), ([3, 1, 2], True, [3], [1]),
    ([3, 1, 2], -5, [], []),
])
def test_top_and_bottom(given, count, top, bottom):
    assert ENGINE.solve("top(a, c)", {"a": given, "c": count}) == top
    assert ENGINE.solve("bottom(a, c)", {"a": given, "c": count}) == bottom


@pytest.mark.parametrize("count,error", [
    (None, TypeError), ("2.5", ValueError), ("abc", ValueError), (float("nan"), ValueError), (float("inf"), OverflowError),
])
def test_top_count_refusals_come_after_the_sort(count, error):
    with pytest.raises(error):
        internals.call_builtin("top", [3, 1, 2], count)
    with pytest.raises(TypeError, match="'<' not supported"):
        internals.call_builtin("bottom", MIXED, count)


def test_top_keeps_the_kind_of_its_input():
    same(internals.call_builtin_raw("top", np.array([1, 3, 2]), 0), np.array([], dtype=np.int64))
    same(internals.call_builtin_raw("bottom", np.array(["b", "a"]), 1), np.array(["a"]))


@pytest.mark.parametrize("given,expected", [
    (np.array([1, 2, 2, 4, 5]), np.array([1, 2, 4, 5])),
    (np.array(["a", "b", "b", "d", "e"]), np.array(["a", "b", "d", "e"])),
    (np.array([True, False, True, False, True]), np.array([True, False])),
    (np.array([None] * 5, dtype=object), np.array([None], dtype=object)),
    (MIXED, np.array([1, "b", None, 5.5], dtype=object)),
    (np.array([np.nan, 1.0, np.nan, -0.0, 0.0]), np.array([np.nan, 1.0, -0.0])),
    (np.array([], dtype=np.int64), np.array([], dtype=np.int64)),
    ([3, 1, 3], np.array([3, 1])), (None, np.array([])), (7, np.array([7])),
])
def test_unique(given, expected):
    same(internals.call_builtin_raw("unique", given), expected)


# Object columns kept as host floats, ints or texts with their None places:
# None is one element of its own (never the text "None"), every NaN one, 0.0
# and -0.0 one, each kept where it first appears.
@pytest.mark.parametrize("given", [
    ["b", None, "None", "a", None, "b", "None"], [None, "x", "y"], ["€", None, "x", "€", "y"],
    np.array(["None", "b", "b", None], dtype=object), np.array(["a", "a"], dtype=object),
    [1.5, None, float("nan"), -0.0, 0.0, 1.5, float("nan"), None], np.array([2.0, 2.0, -1.0], dtype=object),
    [3, None, 3, -7, None], np.array([5, 5, 2**40], dtype=object),
], ids=lambda given: f"{type(given).__name__}-{len(given)}")
def test_unique_of_object_columns_keeps_first_appearances(given):
    values = list(given)
    first = []
    for i, v in enumerate(values):
        if not any(v is w or v == w or (v != v and w != w) for w in (values[j] for j in first)):
            first.append(i)
    same(internals.call_builtin_raw("unique", given), np.array([values[i] for i in first], dtype=object))


def test_unique_keeps_first_appearance_not_alphabetical_order():
    rng = np.random.default_rng(2)
    labels = [f"label {i:03d}" for i in rng.permutation(652)]
    repeated = labels + [labels[i] for i in rng.integers(0, 652, 21)]
    order = rng.permutation(len(repeated))
    shuffled = [repeated[i] for i in order]
    expected = list(dict.fromkeys(shuffled))
    assert len(shuffled) == 673 and len(expected) == 652 and expected != sorted(expected)
    assert ENGINE.solve("unique(a)", {"a": shuffled}) == expected


def test_unique_agrees_with_first_appearance_on_generated_arrays():
    rng = np.random.default_rng(23)
    for n in (0, 1, 300):
        for values in (rng.integers(-20, 20, n), rng.integers(-20, 20, n) / 4, rng.choice(list("abcxyz"), n)):
            _, first = np.unique(values, return_index=True)
            same(internals.call_builtin_raw("unique", values), values[np.sort(first)])



# Int columns whose values lie within a span small beside their length are told
# apart by a table over the span, the rest by hashing: both keep first appearances,
# around the span's limits (twice the length, and 65 536) and at int64's extremes.
@pytest.mark.parametrize("n", [1, 2, 7, 5000, 40_000, 100_000])
def test_unique_of_int_columns_of_every_span(n):
    rng = np.random.default_rng(n)
    info = np.iinfo(np.int64)
    for span in {1, 2, n - 1, n, 2 * n - 1, 2 * n, 2 * n + 1, 65_535, 65_536, 65_537}:
        if span < 1:
            continue
        for base in (0, -span // 2, info.min, info.max - span + 1):
            values = base + rng.integers(0, span, n, dtype=np.int64)
            values[rng.integers(0, n)] = base + span - 1  # the span's ends present
            values[rng.integers(0, n)] = base
            _, first = np.unique(values, return_index=True)
            same(internals.call_builtin_raw("unique", values), values[np.sort(first)])
    same(internals.call_builtin_raw("unique", np.array([info.max, info.min, 0, info.max])),
         np.array([info.max, info.min, 0]))
    same(internals.call_builtin_raw("unique", [3, None, 3, 1]), np.array([3, None, 1], dtype=object))


def test_sort_of_long_float_columns_is_stable_in_both_directions():
    rng = np.random.default_rng(29)
    values = rng.choice([-0.0, 0.0, 1.5, -2.25, np.inf, -np.inf, np.nan, 1e-300, -1e300], 5000)
    values[::7] = rng.normal(size=len(values[::7]))
    present, missing = values[~np.isnan(values)], values[np.isnan(values)]
    for order, keys in (("asc", present), ("desc", -present)):
        expected = present[np.argsort(keys, kind="stable")]
        for na_position, blocks in (("last", (expected, missing)), ("first", (missing, expected))):
            ours = internals.call_builtin_raw("sort", values, order, na_position)
            theirs = np.concatenate(blocks)
            same(ours, theirs)
            assert (np.signbit(ours) == np.signbit(theirs)).all()


# Long columns are sorted on keys that give each value back bit for bit: every
# value must come out exactly as it went in, whichever passes the keys took
# (one value throughout skips them all, small ints skip the low digits), and a
# single -0.0 among many 0.0 keeps its sign and its place.
@pytest.mark.parametrize("pool", [
    [7.25],
    [-3.0, 0.0, 1.0, 2.0, 1024.0],
    [np.inf, -np.inf, 5e-324, -5e-324, 1.7976931348623157e308, -1.7976931348623157e308, 1e-300, 0.1, -0.1, 0.0],
    [0.0, 0.0, 0.0, 1.0, -1.0],
])
@pytest.mark.parametrize("order", ["asc", "desc"])
@pytest.mark.parametrize("negative_zero_at", [None, 0, 1999])
def test_sort_of_long_float_columns_gives_back_each_value_exactly(pool, order, negative_zero_at):
    rng = np.random.default_rng(len(pool))
    values = rng.choice(pool, 2000)
    if negative_zero_at is not None:
        values[negative_zero_at] = -0.0
    keys = values if order == "asc" else -values
    expected = values[np.argsort(keys, kind="stable")]
    for column in (values, values.tolist()):
        ours = np.asarray(internals.call_builtin_raw("sort", column, order), dtype=np.float64)
        assert ours.view(np.int64).tolist() == expected.view(np.int64).tolist()


def test_sort_of_columns_kept_typed_with_none_agrees_with_the_stable_oracle():
    # Lists with None and object arrays come in as typed columns with their
    # None places; sorted in that storage they answer as the general path.
    rng = np.random.default_rng(5)
    pools = {
        "floats": [-1.5, 0.0, -0.0, 2.0, 3.25, float("nan"), None],
        "ints": [-3, 0, 2, 7, 2**40, None],
        "texts": ["b", "a", "ab", "", "\u00e9", "None", None],
    }
    for kind, pool in pools.items():
        for n in (0, 1, 7, 600):
            items = [pool[i] for i in rng.integers(0, len(pool), n)]
            for column in (items, np.array(items, dtype=object)):
                for desc in (False, True):
                    for na_first in (False, True):
                        args = {"a": column, "o": "desc" if desc else "asc", "p": "first" if na_first else "last"}
                        ours = ENGINE.solve("sort(a, o, p)", args)
                        expected = ENGINE.solve("a", {"a": np.array(_stable_oracle(items, desc, na_first) or [None],
                                                                     dtype=object)})[:n]
                        assert [(type(x), str(x)) for x in ours] == [(type(x), str(x)) for x in expected], (kind, n)


# Long enough for the prefix-word sort, and (the longer) for its ranges
# partitioned byte by byte down to texts sharing all sixteen leading bytes:
# texts sharing 8 or 16 leading bytes, trailing NULs, Latin-1 letters above
# ASCII, and repeats whose order must stay the input's (told apart by their
# objects).
@pytest.mark.parametrize("n", [3000, 60000])
def test_sort_of_long_text_columns_orders_as_python_sorted(n):
    rng = np.random.default_rng(8)
    alphabet = ["a", "b", "\x00", "\u00e9", "\u00ff", "Z", "0"]
    stems = ["", "PETR", "PETR1234", "PETR12345678abcd", "x" * 15, "x" * 16, "x" * 17]
    texts = [stems[rng.integers(len(stems))] + "".join(alphabet[k] for k in rng.integers(0, len(alphabet),
                                                                                       rng.integers(0, 4)))
             for _ in range(n)]
    texts = [t if rng.random() < 0.5 else "".join(list(t)) for t in texts]  # equal texts as distinct objects
    for desc in (False, True):
        got = ENGINE.solve("sort(s, o)", {"s": texts, "o": "desc" if desc else "asc"})
        expected = sorted(texts, reverse=desc)
        assert got == expected
        assert [id(x) for x in got] == [id(x) for x in expected]  # stable: equal texts keep their order
    with_none = texts[:500] + [None] * 3
    assert ENGINE.solve("sort(s)", {"s": with_none}) == sorted(texts[:500]) + [None] * 3


# Columns from the shortest the prefix-word sort takes on, odd lengths among
# them: every text in its place, equal texts (distinct objects) in input order.
@pytest.mark.parametrize("n", [64, 65, 1001])
@pytest.mark.parametrize("order", ["asc", "desc"])
def test_sort_of_text_columns_at_the_edges_of_the_prefix_sort(n, order):
    rng = np.random.default_rng(n)
    texts = ["".join(rng.choice(list("ab\u00e9Z"), rng.integers(0, 20))) for _ in range(n)]
    texts = [t if k % 2 else "".join(list(t)) for k, t in enumerate(texts)]
    got = ENGINE.solve("sort(s, o)", {"s": texts, "o": order})
    expected = sorted(texts, reverse=order == "desc")
    assert got == expected
    assert [id(x) for x in got] == [id(x) for x in expected]


# Columns the host's sort finds in runs of order, and columns of a few distinct
# texts, in both orders: equal texts (distinct objects) stay in input order
# whether the runs are merged or one text's places are put back in order.
def _runs(texts, k):
    ordered = sorted(texts)
    return [t for r in range(k) for t in ordered[r::k]]


def _few(rng, n, stems):
    return [stems[rng.integers(len(stems))] for _ in range(n)]


@pytest.mark.parametrize("shape", ["in order", "reversed", "2 runs", "16 runs", "17 runs", "runs, then one out",
                                   "5 short texts", "3 long texts", "trailing NULs", "one text", "sparse repeats"])
@pytest.mark.parametrize("order", ["asc", "desc"])
def test_sort_of_texts_in_runs_or_of_few_distinct_orders_as_python_sorted(shape, order):
    rng = np.random.default_rng(len(shape))
    n = 20000
    base = ["".join(rng.choice(list("ab\u00e9Z0"), rng.integers(0, 20))) for _ in range(n)]
    texts = {
        "in order": sorted(base), "reversed": sorted(base, reverse=True),
        "2 runs": _runs(base, 2), "16 runs": _runs(base, 16), "17 runs": _runs(base, 17),
        "runs, then one out": sorted(base) + ["a"],
        "5 short texts": _few(rng, n, ["PETR4", "VALE3", "ITUB4", "BBDC4", "ABEV3"]),
        "3 long texts": _few(rng, n, ["PETROBRAS PN N2 2024", "PETROBRAS PN N2 2025", "PETROBRAS ON N2 2024"]),
        "trailing NULs": _few(rng, n, ["PETR4", "PETR4\x00", "PETR4\x00\x00", "PETR"]),
        "one text": ["PETR4"] * n,
        # Many texts, and one repeated only at both ends, far apart.
        "sparse repeats": ["PETR4"] * 32 + base * 4 + ["PETR4"] * 32,
    }[shape]
    texts = [t if k % 3 else "".join(list(t)) for k, t in enumerate(texts)]  # equal texts as distinct objects
    got = ENGINE.solve("sort(s, o)", {"s": texts, "o": order})
    expected = sorted(texts, reverse=order == "desc")
    assert got == expected
    assert [id(x) for x in got] == [id(x) for x in expected]


# Texts are numbered on the bytes their column holds: one-byte and wide columns alike.
@pytest.mark.parametrize("texts", [
    ["b", "a", "b", "", "a", ""],
    ["\u20aca", "b", "\u20aca", "c", "b", "\u20acb"],
    ["ab" * 20, "ab" * 20 + "c", "ab" * 20, "x"],
])
def test_unique_of_texts_in_first_appearance_order(texts):
    assert list(ENGINE.solve("unique(s)", {"s": texts})) == list(dict.fromkeys(texts))
