"""A numeric built-in's float result with None places, as later operators and
built-ins see it: exactly the object array of Python floats and None that the
caller could have passed in."""
import math

import numpy as np
import pytest
from expected_values import same, typed

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
A = np.array([1.234, np.nan, -2.5, np.inf, -np.inf, 0.0, -0.0, 7.777, 1e300, -1e-300])


def none_for(values, invalid):
    return [None if invalid(v) else float(v) for v in values]


with np.errstate(all="ignore"):
    # (built-in, its options, numpy's values, which places become None)
    RESULTS = [
        ("round", (2,), np.round(A, 2), math.isnan),
        ("abs", (), np.fabs(A), math.isnan),
        ("log", (), np.log(A), math.isnan),
        ("clip", (-5, 5), np.clip(np.where(np.isfinite(A), A, np.nan), -5, 5), math.isnan),  # infinities are missing
        ("cast_float", (), A, lambda v: not math.isfinite(v)),
    ]


def formula_of(name, options):
    return f"{name}({', '.join(['a', *map(str, options)])})"

# X is the result; each formula must answer as it answers for the same values passed in.
FORMULAS = [
    "X", "X + 1", "1 - X", "X * X", "-X", "X / 0", "X // 2", "X % 2", "X == None", "X != None", "X > 0",
    "X in [1.23]", "X and 1", "X or 1", "not X", "X if True else 0", "len(X)", "count(X)", "first(X)", "last(X)",
    "cast_string(X)", 'str_concat(X, "!")', 'join(X, ",")', "upper(X)", "str_len(X)", "is_empty(X)", "exists(X)",
    "sum(X)", "cumsum(X)", "prod(X)", "std(X)", "var(X)", "mean(X)", "median(X)", "max(X)", "min(X)",
    "percentile(X, 90)", "round(X, 1)", "abs(X)", "log(X)", "cast_float(X)", "cast_float(X, 0)", "diff(X)",
    "drop_none(X)", "drop_nan(X)", "sort(X)", 'sort(X, "desc")', "unique(X)", "shift(X, 1)", "slice(X, 1, 3)",
    "flip(X)", "concatenate(X, X)", "append(X, 1)", "insert(X, 0, 5)", "delete(X, 0)", "top(X, 2)", "single_value(X)",
    "all(X)", "any(X)", "is_in(X, [1.23])", "contains(X, 1.23)", "days_range(X)", "[X, X]",
]


def outcome(formula, variables):
    try:
        return typed(ENGINE.solve(formula, variables))
    except Exception as e:  # the exception is the outcome compared
        return (type(e), str(e))


@pytest.mark.parametrize("name,options,expected,invalid", RESULTS)
@pytest.mark.parametrize("formula", FORMULAS)
def test_results_with_none_behave_as_the_values_passed_in(formula, name, options, expected, invalid):
    ours = outcome(formula.replace("X", formula_of(name, options)), {"a": A})
    assert ours == outcome(formula.replace("X", "b"), {"b": none_for(expected, invalid)})


@pytest.mark.parametrize("name,options,expected,invalid", RESULTS)
def test_results_with_none_are_object_arrays_of_floats_and_none(name, options, expected, invalid):
    values = none_for(expected, invalid)
    raw = internals.call_builtin_raw(name, A, *options)
    same(raw, np.array(values, dtype=object))
    assert [type(v) for v in raw.tolist()] == [type(v) for v in values]
    assert repr(raw) == repr(np.array(values, dtype=object))
    external = [v if v is None or math.isfinite(v) else None for v in values]
    assert typed(ENGINE.solve(formula_of(name, options), {"a": A})) == typed(external)
