"""Sums, products, running forms and differences, against numpy's NaN-skipping reductions."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from numeric_oracle import INF, NAN, agrees, cast_float, check_generated, float_vectorize

ENGINE = Expression()
OBJ = object


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


EMPTY = np.array([], dtype=float)


@pytest.mark.parametrize("name,value,expected", [
    ("sum", None, np.float64(0.0)), ("prod", None, np.float64(1.0)), ("sum", 5, np.int64(5)), ("prod", -5, np.int64(-5)),
    ("sum", 5.123, np.float64(5.123)), ("prod", "-5.567", np.float64(-5.567)), ("sum", "abc", np.float64(0.0)),
    ("prod", "abc", np.float64(1.0)), ("sum", True, np.int64(1)), ("sum", arr(True, False, True), np.int64(2)),
    ("sum", EMPTY, np.float64(0.0)), ("sum", arr(None), np.float64(0.0)), ("sum", arr(2.5, 3.7, 1.8, -4.2),
                                                                             np.float64(3.8)),
    ("sum", arr(1, None, 3), np.float64(4.0)), ("sum", arr(1, 2, 3), np.int64(6)), ("sum", arr("-1", "0", "1"),
                                                                                   np.int64(0)),
    ("sum", [1.0, 2.0, NAN, None], np.float64(3.0)), ("sum", arr(1, INF), np.float64(INF)), ("sum", arr(INF, -INF), None),
    ("sum", arr(2**62, 2**62, 2**62), np.int64(-(2**62))),  # int64 wraps as numpy's does
    ("prod", EMPTY, np.float64(1.0)), ("prod", arr(None), np.float64(1.0)), ("prod", arr(1, 2, 3, 4, None),
                                                                              np.float64(24.0)),
    ("prod", arr(-1, 2, -3, 4), np.int64(24)), ("prod", arr("-1", "2", "-3", "4"), np.int64(24)),
    ("prod", arr(0, INF), None),
    ("cumsum", EMPTY, EMPTY), ("cumsum", arr(None), arr(0.0)), ("cumsum", arr(5), arr(5)), ("cumsum", arr(0, 1, 2),
                                                                                           arr(0, 1, 3)),
    ("cumsum", arr(0, 1, 2, None), arr(0.0, 1.0, 3.0, 3.0)), ("cumsum", arr("1", "-1", "1"), arr(1, 0, 1)),
    ("cumsum", 5, arr(5)), ("cumsum", None, arr(0.0)), ("cumsum", arr(None, 1, 2), arr(0.0, 1.0, 3.0)),
    ("cumsum", [1.0, 2.0, 3.0, NAN, None], arr(1.0, 3.0, 6.0, 6.0, 6.0)),
    ("cumsum", arr(INF, -INF, 1), arr(INF, None, None, dtype=OBJ)), ("cumsum", arr(True, True), arr(1, 2)),
    ("cumprod", EMPTY, EMPTY), ("cumprod", arr(None), arr(1.0)), ("cumprod", arr(1, -2, -1), arr(1, -2, 2)),
    ("cumprod", arr(1, 2, 3, None), arr(1.0, 2.0, 6.0, 6.0)), ("cumprod", None, arr(1.0)),
    ("cumprod", arr(None, 2, 3), arr(1.0, 2.0, 6.0)),
    ("diff", EMPTY, EMPTY), ("diff", arr(None), EMPTY), ("diff", arr(1), np.array([], dtype=np.int64)),
    ("diff", arr(None, None), arr(0.0)), ("diff", arr(1, None, 3, None), arr(-1.0, 3.0, -3.0)),
    ("diff", arr(-1, 2, -3, 4), arr(3, -5, 7)), ("diff", arr("-1", "2", "-3", "4"), arr(3, -5, 7)),
    ("diff", [1.0, 2.0, 3.0, NAN, None], arr(1.0, 1.0, -3.0, 0.0)), ("diff", arr(True, True, False), arr(False, True)),
    ("diff", arr(1, INF, 3), arr(-1.0, 3.0)), ("diff", arr(-(2**63), 1), arr(-(2**63) + 1)),
])
def test_results_and_kinds(name, value, expected):
    same(internals.call_builtin_raw(name, value), expected)


def test_running_forms_of_decimals_within_a_unit_in_the_last_place():
    agrees(internals.call_builtin_raw("cumsum", arr("1.1", "-2.2", "3.3")), arr(1.1, -1.1, 2.2), ulps=1)
    agrees(internals.call_builtin_raw("cumprod", arr(1.1, -2.2, 3.3)), arr(1.1, -2.42, -7.986), ulps=1)
    agrees(internals.call_builtin_raw("diff", arr(1.5, 2.7, 3.6, 4.8)), arr(1.2, 0.9, 1.2), ulps=1)


@pytest.mark.parametrize("value", [5, None, "abc", "12", True])
def test_diff_of_a_single_value_raises_numpys_value_error(value):
    with pytest.raises(ValueError, match="diff requires input that is at least one dimensional"):
        internals.call_builtin_raw("diff", value)


@pytest.mark.parametrize("formula,expected", [
    ("sum([1])", 1), ("sum([])", 0.0), ("sum([1, 2, 3])", 6), ("sum([10, -5, 2])", 7), ("sum([1, -2, 3.3])", 2.3),
    ("sum(cumsum([1, 2, 3]))", 10),
])
def test_formulas(formula, expected):
    got = ENGINE.solve(formula, {})
    assert type(got) is type(expected) and got == expected


@pytest.mark.parametrize("name,func", [("sum", np.nansum), ("prod", np.nanprod), ("cumsum", np.nancumsum),
                                       ("cumprod", np.nancumprod)])
def test_nan_skipping_family_agrees_with_numpy_on_generated_inputs(name, func):
    check_generated(lambda v: internals.call_builtin_raw(name, v), lambda v: float_vectorize(func, False, None, v),
                    seed=9)


def test_diff_agrees_with_numpy_on_generated_inputs():
    check_generated(lambda v: internals.call_builtin_raw("diff", v), lambda v: np.diff(cast_float(v, 0.0)), seed=10)


@pytest.mark.parametrize("n", [1, 2, 7, 8, 9, 10, 31, 32, 33, 127, 128, 129, 1000, 8191, 8193, 100_003, 1_000_000])
def test_float_sums_match_numpys_pairwise_summation_bit_for_bit(n):
    rng = np.random.default_rng(n)
    values = rng.normal(0, 1e6, n) * rng.choice([1e-8, 1.0, 1e8], n)
    values[::97] = NAN
    values[5::7] = NAN
    same(internals.call_builtin_raw("sum", values), np.nansum(values))
    # float32 numbers are summed as the float64 numbers they are.
    singles = values.astype(np.float32)
    same(internals.call_builtin_raw("sum", singles), np.nansum(singles.astype(np.float64)))


@pytest.mark.parametrize("values", [
    [-0.0], [-0.0] * 10, [NAN, -0.0], [NAN] * 5, [-0.0] * 33, [INF, -INF], [1e308, 1e308, -1e308], [NAN, INF, 1.0],
])
def test_short_float_sums_keep_numpys_zeros_and_infinities(values):
    for kind in (np.float64, np.float32):
        column = np.array(values, dtype=kind)
        ours = internals.call_builtin_raw("sum", column)
        expected = float_vectorize(np.nansum, False, None, column.astype(np.float64))
        same(ours, expected)
        if expected is not None:
            assert np.signbit(ours) == np.signbit(expected), (values, kind)
        if expected is not None and np.isfinite(expected):  # a formula's answer has None for infinities
            same(ENGINE.solve("sum(a)", {"a": column.astype(np.float64).tolist()}), expected.item())
