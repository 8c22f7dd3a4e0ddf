"""Annualisation by the square root of time and scaling into limits."""
import math

import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
INF = float("inf")
raw = internals.call_builtin_raw


# ---- annualize ---------------------------------------------------------------


@pytest.mark.parametrize("args,kwargs,expected", [
    ((None,), {}, None), (("abc",), {}, None), ((NAN,), {}, None),
    ((0.0,), {}, 0.0), ((10.0,), {}, 70.99295739), ((-10.0,), {}, -70.99295739), ((0.1,), {}, 0.709929573971954),
    ((5.0, 1.0), {}, 79.37253933), ((-5.0, 1.0), {}, -79.37253933),
    ((5.0, 1.0, 252), {}, 79.37253933), ((5.0,), {"horizon": 1.0, "year_base": 252}, 79.37253933),
    (("5.0", "1.0"), {}, 79.37253933), (("-5.0", "1.0"), {}, -79.37253933),
    ((2, "2", "8"), {}, 4.0), ((True, 1, 4.0), {}, 2.0), ((INF,), {}, INF),
])
def test_annualize_of_single_values(args, kwargs, expected):
    ours = raw("annualize", *args, **kwargs)
    if expected is None:
        assert ours is None
    else:
        assert isinstance(ours, np.float64) and ours == pytest.approx(expected, abs=1e-7)


@pytest.mark.parametrize("value,horizon,expected", [
    (np.array([None], dtype=object), 5.0, np.array([None], dtype=object)),
    (np.array([0.0, 10.0, -10.0]), 5.0, np.array([0.0, 70.99295739, -70.99295739])),
    (np.array([0.0, 5.0, -5.0]), 1.0, np.array([0.0, 79.37253933, -79.37253933])),
    (np.array(["0.0", "5.0", "-5.0"]), "1.0", np.array([0.0, 79.37253933, -79.37253933])),
    (np.array([0, 5, -5]), 1, np.array([0.0, 79.37253933, -79.37253933])),
    (np.array([0.1, NAN, None], dtype=object), 5.0, np.array([0.709929573971954, None, None], dtype=object)),
    (np.array([], dtype=float), 5.0, np.array([], dtype=float)),
])
def test_annualize_of_arrays(value, horizon, expected):
    ours = raw("annualize", value, horizon)
    assert ours.dtype == expected.dtype and ours.shape == expected.shape
    for x, y in zip(ours.tolist(), expected.tolist()):
        assert (x is None and y is None) or x == pytest.approx(y, abs=1e-6)


def test_annualize_multiplies_by_the_square_root_of_time():
    rng = np.random.default_rng(404)
    values = rng.normal(0, 10, 50)
    for horizon, year_base in ((5.0, 252.0), (1.0, 252.0), (21.0, 365.0), (0.5, 360.0)):
        np.testing.assert_allclose(raw("annualize", values, horizon, year_base),
                                   values * math.sqrt(year_base / horizon), rtol=1e-15)


@pytest.mark.parametrize("horizon,year_base,error", [
    (5.0, "invalid", ValueError), ("invalid", 252.0, ValueError), (None, 252.0, TypeError), (5.0, None, TypeError),
    ("invalid", None, ValueError),
    # a horizon or a year without days has no yearly figure
    (0, 252.0, ValueError), (-5.0, 252.0, ValueError), (5.0, 0.0, ValueError), (5.0, -252.0, ValueError),
    (NAN, 252.0, ValueError), (INF, 252.0, ValueError), (5.0, INF, ValueError),
])
def test_annualize_refuses_unreadable_and_empty_periods(horizon, year_base, error):
    with pytest.raises(error):
        raw("annualize", 10.0, horizon, year_base)


# ---- scale -------------------------------------------------------------------


@pytest.mark.parametrize("value,limits,expected", [
    ([None], (), [1.0]), ([0], (), [1.0]), ([5], (), [1.0]), ([-5], (), [-1.0]),
    ([2] * 5, (), [1.0] * 5), ([-2] * 5, (), [-1.0] * 5),
    ([1, None, -1, None], (), [1.0, 0.0, -1.0, 0.0]),
    ([1, 2, 3, 4, 5], (), [0.0, 0.25, 0.5, 0.75, 1.0]),
    ([-1, -2, -3, -4, -5], (), [0.0, -0.25, -0.5, -0.75, -1.0]),
    ([-2, -1, 3, 4, 5], (), [-1.0, 0.0, 0.0, 0.5, 1.0]),
    ([1.0, 2.0, 3.0], (), [0.0, 0.5, 1.0]),
    ([1.0, 2.0, NAN, None], (), [0.5, 1.0, 0.0, 0.0]),
    ([-2, -1, 3, 4, 5], (-2, 2), [-2.0, 0.0, 0.0, 1.0, 2.0]),
    (np.array(["-2", "-1", "3", "4", "5"]), (), [-1.0, 0.0, 0.0, 0.5, 1.0]),
    (np.array(["-2", "-1", "3", "4", "5"]), ("-2", "2"), [-2.0, 0.0, 0.0, 1.0, 2.0]),
    ([INF, -INF, "abc", 4, True], (), [0.0, 0.0, 0.0, 1.0, 0.25]),
    ([0, 10, -10], (-5, 20), [0.0, 20.0, -5.0]), ([-3, -1], (4, 0), [4.0, 0.0]),
    ([], (), []),
])
def test_scale_examples(value, limits, expected):
    ours = raw("scale", value, *limits)
    same(ours, np.array(expected, dtype=float))


@pytest.mark.parametrize("value,expected", [(5, 1.0), (-5, -1.0), (0, 1.0), (None, 1.0), ("-3", -1.0)])
def test_scale_of_a_single_value_is_a_part_of_one(value, expected):
    same(raw("scale", value), np.float64(expected))


@pytest.mark.parametrize("lower,upper,error", [
    ("invalid", 2, ValueError), (-2, "invalid", ValueError), (None, 2, TypeError), (-2, None, TypeError),
    (-INF, 1.0, ValueError), (-1.0, NAN, ValueError),
])
def test_scale_refuses_unreadable_and_infinite_limits(lower, upper, error):
    with pytest.raises(error):
        raw("scale", [1, 2, 3], lower, upper)


def test_scale_in_a_formula():
    assert ENGINE.solve("scale(a, -2, 2)", {"a": [-2, -1, 3, 4, 5]}) == [-2.0, 0.0, 0.0, 1.0, 2.0]
