"""Group-by aggregation, with numpy's reductions on each group as the oracle."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("groups,values,agg,expected", [
    (["a", "b", "a", "b"], [1, 5, 3, 2], "max", np.array([3, 5])),
    (["a", "b", "a", "b"], [1, 5, 3, 2], "min", np.array([1, 2])),
    (["a", "b", "a", "b", "a"], [1, 5, 3, 2, 7], "median", np.array([3.0, 3.5])),
    (["a", "b", "a", "b", "a"], [1, None, NAN, 4, 7], "mean", np.array([2.6666666666666665, 2.0])),
    (["a", None, NAN, None, "a"], [1, 2, 3, 4, 7], "mean", np.array([4.0, 3.0, 3.0])),
    (["a", "b", "a", "b"], [1, 2, 3, 4], "std", np.array([1.0, 1.0])),
    (["a", "b", "a", "b"], [1, 2, 3, 4], "var", np.array([1.0, 1.0])),
    (np.array(["a", "b", "a", "b"]), np.array([1, 2, 3, 4]), "sum", np.array([4, 6])),
    (np.array(["x", "y", "x"]), np.array([10, 20, 30]), "mean", np.array([20.0, 20.0])),
    (["a", "b", "a"], [5, 6, 7], "size", np.array([2, 1])),
    (["a", "b", "a"], [5, 6, 7], "prod", np.array([35, 6])),
    (["a", "b", "a"], [5.5, 6, 2], "prod", np.array([11.0, 6.0])),
    ([1, "1", 1.0], [1, 2, 4], "sum", np.array([3, 4])),
    (["None", None], [1, 2], "sum", np.array([1, 2])), ([NAN, "nan"], [1, 2], "sum", np.array([3])),
    (["a", "a"], [INF, 2], "sum", np.array([2.0])),
    (np.array(["a", "b", "a"]), np.array([-INF, NAN, 2.0]), "mean", np.array([1.0, 0.0])), (["a", "a"], ["1", "x"], "sum", np.array([1.0])),
    ([True, 1, "True"], [1, 2, 3], "size", np.array([2, 1])),
    ([], [], "sum", np.array([])), ([], [], 123, np.array([])),
])
def test_group_by(groups, values, agg, expected):
    same(internals.call_builtin_raw("group_by", groups, values, agg), expected)


@pytest.mark.parametrize("groups,values,agg,error,message", [
    (["a", "b"], [1], "sum", ValueError, "`groups` and `values` must have the same length"),
    (["a", "b"], [1], 123, ValueError, "`groups` and `values` must have the same length"),
    (["a"], [1], 123, TypeError, "`agg` must be a string naming a NumPy function: e.g., 'mean', 'sum'"),
    (["a"], [1], "not_a_function", ValueError,
     "`agg='not_a_function'` is not a valid permitted NumPy function name. Examples: 'sum', 'mean', 'max', 'min', "
     "'median', 'std'"),
    (["a"], [1], "cumsum", ValueError, None), (["a"], [1], "Sum", ValueError, None),
])
def test_group_by_refusals(groups, values, agg, error, message):
    with pytest.raises(error) as e:
        internals.call_builtin("group_by", groups, values, agg)
    if message:
        assert str(e.value) == message


@pytest.mark.parametrize("agg,expected", [
    ("sum", [3, 7, 11]), ("mean", [1.5, 3.5, 5.5]), ("max", [2, 4, 6]), ("median", [1.5, 3.5, 5.5]),
])
def test_group_by_through_the_engine(agg, expected):
    args = {"groups": ["A", "A", "B", "B", "C", "C"], "values": [1, 2, 3, 4, 5, 6], "agg_func": agg}
    assert ENGINE.solve("group_by(groups, values, agg_func)", args) == expected


def test_group_by_agrees_with_numpy_per_group_on_generated_columns():
    rng = np.random.default_rng(53)
    for n in (1, 2, 500):
        labels = rng.choice(["p", "q", "r", "s"], n)
        for values in (rng.normal(0, 1e3, n), rng.integers(-1000, 1000, n)):
            order = list(dict.fromkeys(labels.tolist()))
            for agg in ("sum", "mean", "median", "min", "max", "std", "var", "size", "prod"):
                ours = internals.call_builtin_raw("group_by", labels, values, agg)
                with np.errstate(over="ignore"):  # int64 products wrap around, as ours do
                    theirs = np.array([getattr(np, agg)(values[labels == g]) for g in order])
                if agg == "prod" and values.dtype.kind == "f":
                    np.testing.assert_allclose(ours, theirs, rtol=1e-12)
                    continue
                same(ours, theirs)


@pytest.mark.parametrize("groups", [3, 40, 700])
def test_float_sums_agree_with_numpy_to_the_bit_for_groups_of_every_size(groups):
    # Group sizes from one value to several of numpy's 8192-element buffers,
    # so that every shape of its pairwise summation is met.
    rng = np.random.default_rng(61 + groups)
    weights = 0.8 ** np.arange(groups) + 2e-3
    labels = rng.choice(groups, 60_000, p=weights / weights.sum()) * 7 - 50
    values = rng.normal(0, 1e6, 60_000) * 10.0 ** rng.integers(-8, 8, 60_000)
    values[rng.integers(0, 60_000, 50)] = rng.choice([np.nan, np.inf, -np.inf], 50)
    finite = np.where(np.isfinite(values), values, 0.0)
    order = list(dict.fromkeys(labels.tolist()))
    theirs = np.array([np.sum(finite[labels == g]) for g in order])
    same(internals.call_builtin_raw("group_by", labels, values, "sum"), theirs)
    same(internals.call_builtin_raw("group_by", labels.astype(str), values, "sum"), theirs)


def test_typed_labels_group_as_their_texts_do():
    rng = np.random.default_rng(59)
    for labels in (rng.choice([np.nan, -0.0, 0.0, 1.5, -np.nan, 1e300], 60), rng.integers(-3, 3, 60),
                   rng.integers(0, 2, 60).astype(bool), rng.choice(["a", "b", "", "None"], 60)):
        values = rng.integers(0, 100, 60)
        as_texts = np.array([str(x) for x in labels.tolist()], dtype=object)
        same(internals.call_builtin_raw("group_by", labels, values, "sum"),
             internals.call_builtin_raw("group_by", as_texts, values, "sum"))


# group_by's aggregations and the built-in each one agrees with.
BUILTIN_OF = {"sum": "sum", "mean": "mean", "median": "median", "min": "min", "max": "max", "std": "std",
              "var": "var", "size": "len", "prod": "prod"}
# A group longer than numpy's 8192-element buffers, whose mean a pairwise sum
# of the whole group misses in the last bit; each group starts with 0.0 so that
# its product stays finite.
_rng = np.random.default_rng(67)
LONG, LONG_GROUPS = _rng.normal(0, 1e3, 20_000), _rng.choice(["down", "up", "tail"], 20_000, p=[.55, .3, .15])
LONG[[LONG_GROUPS.tolist().index(g) for g in ("down", "up", "tail")]] = 0.0


@pytest.mark.parametrize("agg", BUILTIN_OF)
@pytest.mark.parametrize("groups,values", [
    (["a", "b", "a", "c", "b", "a"], [1.5, NAN, -2.25, 7.0, 3.0, NAN]),
    (["a", "b", "c", "d"], [-0.0, 4.5, INF, -1e300]),
    (np.array([3, 1, 3, 3, 2, 1]), np.array([5, -3, 8, 2, 9, 1 << 40])),
    (np.array(["x"]), np.array([True])),
    (LONG_GROUPS, LONG),
], ids=["nan", "one-element", "ints", "bool", "long"])
def test_group_by_agrees_with_the_builtin_on_each_group(agg, groups, values):
    # Each group's values as group_by reads them: missing numbers and
    # infinities count as 0.0, as median() and mean() count them.
    read = np.array([0.0 if isinstance(x, float) and not np.isfinite(x) else x for x in np.asarray(values).tolist()])
    labels = np.asarray(groups).tolist()
    ours = ENGINE.solve("group_by(g, v, agg)", {"g": groups, "v": values, "agg": agg})
    order = list(dict.fromkeys(labels))
    assert len(ours) == len(order)
    for result, label in zip(ours, order):
        group = read[[x == label for x in labels]]
        theirs = ENGINE.solve(f"{BUILTIN_OF[agg]}(v)", {"v": group})
        assert float(result).hex() == float(theirs).hex(), (label, result, theirs)
