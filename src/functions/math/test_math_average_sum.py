"""The weighted average and the sum, as the series and risk built-ins rely on
them (missing entries count 0 in the average and add nothing to the sum)."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
INF = float("inf")
raw = internals.call_builtin_raw




def drop_missing(values):
    return [v for v in values if v is not None]


@pytest.mark.parametrize("value,expected", [
    (np.array([], dtype=float), 0.0), ([None], 0.0), ([5, 10, 15], 10.0), ([-5, -10, -15], -10.0),
    ([5.5, 10.5, 15.5], 10.5), ([-5.5, -10.5, -15.5], -10.5), (np.array(["-5.5", "-10.5", "-15.5"]), -10.5),
    ([None, 7, -5, 5.5, -5.5], 0.4), (drop_missing([None, 7, -5, 5.5, -5.5]), 0.5), (drop_missing([None]), 0.0),
    ([1.0, 2.0, 3.0], 2.0), ("12", 12.0), ("", 0.0), ("abc", 0.0),
])
def test_average_without_weights(value, expected):
    ours = raw("average", value)
    assert isinstance(ours, float) and ours == pytest.approx(expected, abs=1e-12)


@pytest.mark.parametrize("value,weights,expected", [
    ([5, 10, 15], [3, 1, 1], 8.0), ([-5, -10, -15], [3, 1, 1], -8.0),
    ([5.5, 10.5, 15.5], [3, 1, 1], 8.5), ([-5.5, -10.5, -15.5], [3, 1, 1], -8.5),
    ([None, -10.5, -15.5], [3, 1, None], -2.625),
    ([5, 10, 15], [3, 0, -3], 10.0), ([6, None, 15], [3, None, -3], 7.0),
    ([5, 15], [3, -3], 10.0), (np.array(["5", "15"]), np.array(["3", "-3"]), 10.0),
    ([5, 10, 15], [3, 1, -1], 3.3333333333333335),
    ([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], 2.3333333333333335),
    ([5, 10, 15], None, 10.0),
    (np.array([], dtype=float), [1, 2], 0.0), (np.array([], dtype=float), 7, 0.0),
])
def test_average_with_weights(value, weights, expected):
    assert raw("average", value, weights) == pytest.approx(expected, abs=1e-12)


@pytest.mark.parametrize("value,weights,error,message", [
    ([None, -10.5, -15.5], [3, None], ValueError, "Value and weights must have the same length."),
    (5, None, TypeError, None), (None, None, TypeError, None), ([1, 2], 3, TypeError, None),
    ("12", [1], TypeError, None),
])
def test_average_refusals(value, weights, error, message):
    with pytest.raises(error) as caught:
        raw("average", value, weights)
    if message:
        assert str(caught.value) == message


@pytest.mark.parametrize("value,expected", [
    (None, 0.0), (5, np.int64(5)), (-5, np.int64(-5)), (5.123, 5.123), (-5.567, -5.567),
    ("5.123", 5.123), ("-5.567", -5.567),
    (np.array([], dtype=float), 0.0), (np.array([None], dtype=object), 0.0),
    ([2.5, 3.7, 1.8, -4.2], 3.8), ([1, None, 3], 4.0), ([1, 2, 3], np.int64(6)), ([-1, 0, 1], np.int64(0)),
    (np.array(["1", "2", "3"]), np.int64(6)), (np.array(["-1", "0", "1"]), np.int64(0)),
    ([1.0, 2.0, 3.0], 6.0), (np.array([1.0, 2.0, NAN, None], dtype=object), 3.0),
    ([1.0, INF, -INF], None), ([1.0, INF], INF),
])
def test_sum(value, expected):
    ours = raw("sum", value)
    if expected is None:
        assert ours is None
    elif isinstance(expected, np.int64):
        same(ours, expected)
    else:
        assert isinstance(ours, np.float64) and ours == pytest.approx(expected, abs=1e-12)


@pytest.mark.parametrize("formula,expected", [
    ("sum([1])", 1), ("sum([])", 0.0), ("sum([1, 2, 3])", 6), ("sum([10, -5, 2])", 7), ("sum([1, -2, 3.3])", 2.3),
])
def test_sum_in_formulas(formula, expected):
    ours = ENGINE.solve(formula, {})
    assert type(ours) is type(expected) and ours == pytest.approx(expected, abs=1e-12)
