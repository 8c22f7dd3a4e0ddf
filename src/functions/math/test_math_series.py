"""Period return, moving average and cross-correlation of whole series, with
numpy's formulations (subtract of a shifted copy, convolve with ones,
correlate) as the oracles on generated series."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
NAN = float("nan")
INF = float("inf")
raw = internals.call_builtin_raw


# `return` takes its shifted copy from the list module's `shift`.


def close(ours, expected, dtype="float64"):
    assert isinstance(ours, np.ndarray) and ours.dtype == np.dtype(dtype), (ours, expected)
    np.testing.assert_allclose(ours, np.array(expected, dtype=float), rtol=0, atol=1e-7)


def numpy_return(x, w):
    x = np.asarray(x, dtype=float)
    shifted = np.full(len(x), np.nan)
    if 0 < w < len(x):
        shifted[w:] = x[:-w]
    elif -len(x) < w < 0:
        shifted[:w] = x[-w:]
    elif w == 0:
        shifted = x.copy()
    with np.errstate(all="ignore"):
        out = np.subtract(x, shifted)
    out[~np.isfinite(out)] = 0.0
    return out


# ---- return ------------------------------------------------------------------


@pytest.mark.parametrize("arr", [[], np.array([], dtype=float), np.array([], dtype=object), ""])
@pytest.mark.parametrize("window", [0, 2, -2, "invalid", None])
def test_return_of_an_empty_series_is_empty_whatever_the_window(arr, window):
    same(raw("return", arr, window), np.array([], dtype=float))


@pytest.mark.parametrize("arr,window,error", [
    (5, 1, TypeError), (None, 1, TypeError), (2.5, 1, TypeError),
    ([None, 2, 3, 4, None], "invalid", ValueError), ([1, 2], None, TypeError), ([1, 2], "2.5", ValueError),
    ([1, 2], NAN, ValueError), ([1, 2], INF, OverflowError),
])
def test_return_refuses_series_without_length_and_unreadable_windows(arr, window, error):
    with pytest.raises(error):
        raw("return", arr, window)


@pytest.mark.parametrize("arr,window,expected", [
    ([1, 2, 3, 4, 5], 0, [0.0] * 5),
    ([1, 2, 3, 4, 5], 2, [0.0, 0.0, 2.0, 2.0, 2.0]),
    ([-1, -2, -3, -4, -5], -2, [2.0, 2.0, 2.0, 0.0, 0.0]),
    ([1.1, 2.2, 3.3, 4.4, 5.5], 2, [0.0, 0.0, 2.2, 2.2, 2.2]),
    (["1.1", "2.2", "3.3", "4.4", "5.5"], 2, [0.0, 0.0, 2.2, 2.2, 2.2]),
    ([-1.1, -2.2, -3.3, -4.4, -5.5], -2, [2.2, 2.2, 2.2, 0.0, 0.0]),
    (np.array(["-1.1", "-2.2", "-3.3", "-4.4", "-5.5"]), -2, [2.2, 2.2, 2.2, 0.0, 0.0]),
    ([None, 2, 3, 4, None], 2, [0.0, 0.0, 3.0, 2.0, -3.0]),
    ([None, 2, 3, 4, None], -2, [-3.0, -2.0, 3.0, 0.0, 0.0]),
    ([1.0, 2.0, 3.0], 1, [0.0, 1.0, 1.0]),
    ([1.0, 2.0, NAN, None], 1, [0.0, 1.0, -2.0, 0.0]),
    # the window as int() reads it
    ([1, 2, 4], 1.9, [0.0, 1.0, 2.0]), ([1, 2, 4], "-1", [-1.0, -2.0, 0.0]), ([1, 2, 4], True, [0.0, 1.0, 2.0]),
    # a window as long as the series or longer leaves nothing to compare
    ([1, 2, 4], 3, [0.0] * 3), ([1, 2, 4], -7, [0.0] * 3), ([1, 2, 4], 10**30, [0.0] * 3),
    ([1, 2, 4], -(10**30), [0.0] * 3),
    # a difference beyond the float range is no return either
    ([-1.7e308, 1.7e308, 1.0], 1, [0.0, 0.0, -1.7e308]),
    ([True, False, True], 1, [0.0, -1.0, 1.0]),
])
def test_return_examples(arr, window, expected):
    close(raw("return", arr, window), expected)


def test_return_of_a_text_in_place_of_a_series_fails_in_the_shift():
    with pytest.raises(IndexError):
        raw("return", "abc", 1)


@pytest.mark.parametrize("prices,formula,expected", [
    ([2, 8, 6.5, 5], "return('prices', 2) / shift('prices', 1, 0)", [0.0, 0.0, 0.5625, -0.46153846153846156]),
    ([356.89633442, 359.96727001, 359.29765378, 363.80134261], "return('prices', 1) / shift('prices', 1, 0)",
     [0.0, 0.008604559066123839, -0.0018602142077566441, 0.012534701472772827]),
])
def test_return_as_rate_of_change_in_formulas(prices, formula, expected):
    result = ENGINE.solve(formula, {"prices": prices})
    np.testing.assert_allclose(result, expected, rtol=1e-12)


def test_return_agrees_with_numpy_on_generated_series():
    rng = np.random.default_rng(101)
    for n in (1, 2, 7, 64):
        finite = rng.normal(0, 1e3, n)
        x = finite.copy()
        x[rng.random(n) < 0.2] = np.nan
        x[rng.random(n) < 0.1] = np.inf
        ints = rng.integers(-1000, 1000, n)
        for w in (-n - 1, -n, -3, -1, 0, 1, 3, n, n + 1):
            same(raw("return", x, w), numpy_return(np.where(np.isfinite(x), x, 0.0), w))
            same(raw("return", finite, w), numpy_return(finite, w))
            same(raw("return", ints, w), numpy_return(ints, w))


def test_built_ins_that_read_a_column_in_place_leave_it_as_it_was():
    # A finite float column is read where it lies, without the cast's copy: the
    # same variable read again in the formula, and the caller's array, are unchanged.
    x = np.array([1.5, -2.0, 3.25, 4.0, -0.5])
    y = np.array([2.0, 1.0, -1.0])
    for formula in ["return(x, 1)", "return(x, -2)", "ma(x, 2)", "correlate(x, y)", "clip(x, 0, 2)", "diff(x)",
                    "std(x)", "percentile(x, 50)", "median(x)"]:
        before = (x.copy(), y.copy())
        ENGINE.solve(formula, {"x": x, "y": y})
        assert np.array_equal(x, before[0]) and np.array_equal(y, before[1]), formula
        again = ENGINE.solve(f"sum({formula}) * 0 + x", {"x": x, "y": y})
        assert again == x.tolist(), formula


# ---- ma ----------------------------------------------------------------------


@pytest.mark.parametrize("arr,window,expected", [
    ([1, 2, 3, 4, 5], 2, [1.5, 2.5, 3.5, 4.5]),
    ([-1, -2, -3, -4, -5], 2, [-1.5, -2.5, -3.5, -4.5]),
    ([1.1, 2.2, 3.3, 4.4, 5.5], 2, [1.65, 2.75, 3.85, 4.95]),
    ([-1.1, -2.2, -3.3, -4.4, -5.5], 2, [-1.65, -2.75, -3.85, -4.95]),
    (np.array(["-1.1", "-2.2", "-3.3", "-4.4", "-5.5"]), 2, [-1.65, -2.75, -3.85, -4.95]),
    ([None, 2, 3, 4, 5], 2, [1.0, 2.5, 3.5, 4.5]),
    ([1, 2, 3, 4, 5], 5, [3.0]),
    ([1.0, 2.0, 3.0], 2, [1.5, 2.5]),
    ([1.0, 2.0, NAN, None], 2, [1.5, 1.0, 0.0]),
    ([1, 2, 3, 4, 5], "3", [2.0, 3.0, 4.0]), ([1, 2, 3, 4, 5], 2.9, [1.5, 2.5, 3.5, 4.5]),
    ([4, INF, 6], 1, [4.0, 0.0, 6.0]), ([True, False, True], 2, [0.5, 0.5]),
    (7, 1, [7.0]), ("7.5", 1, [7.5]),
    # no window lies wholly inside a series shorter than it
    ([1, 2, 3], 5, []), ([1, 2, 3], 4, []), (7, 2, []), ([1, 2, 3], 10**30, []),
])
def test_ma_examples(arr, window, expected):
    close(raw("ma", arr, window), expected)


@pytest.mark.parametrize("arr,window,error", [
    ([1, 2, 3], 0, ValueError), ([1, 2, 3], -1, ValueError), ([1, 2, 3], -(10**30), ValueError),
    ([], 2, ValueError), ([], 0, ValueError), (np.array([], dtype=float), -1, ValueError),
    ([1, 2, 3], "invalid", ValueError), ([1, 2, 3], None, TypeError),
])
def test_ma_refuses_empty_operands_and_bad_windows(arr, window, error):
    with pytest.raises(error):
        raw("ma", arr, window)


def test_ma_a_huge_value_spoils_only_its_own_windows():
    result = raw("ma", [1e308, 1e308, 1.0, 3.0], 2)
    assert result.tolist() == [INF, 5e307, 2.0]


def test_ma_agrees_with_numpy_convolve_on_generated_series():
    rng = np.random.default_rng(202)
    for n in (1, 2, 5, 33, 200):
        x = rng.normal(0, 1e3, n)
        ints = rng.integers(-(2**40), 2**40, n)
        for w in sorted({1, 2, 3, 4, 5, 7, n // 2 or 1, n}):
            if w > n:
                continue
            for series in (x, ints):
                ours = raw("ma", series, w)
                expected = np.convolve(series, np.ones(w), "valid") / w
                assert ours.dtype == np.float64 and ours.shape == expected.shape
                np.testing.assert_allclose(ours, expected, rtol=1e-12, atol=1e-12)


# ---- correlate ---------------------------------------------------------------


@pytest.mark.parametrize("x,y,mode,expected", [
    ([1, 2, 3], [1, 2, 3], "valid", np.array([14])),
    ([-1, -2, -3], [-1, -2, -3], "valid", np.array([14])),
    ([1.1, 2.2, 3.3], [1.1, 2.2, 3.3], "valid", np.array([16.94])),
    ([-1.1, -2.2, -3.3], [-1.1, -2.2, -3.3], "valid", np.array([16.94])),
    (np.array(["-1.1", "-2.2", "-3.3"]), [-1.1, -2.2, -3.3], "valid", np.array([16.94])),
    ([None, 2, 3], [None, 2, 3], "valid", np.array([13.0])),
    ([1, 2, 3], [1, 2, 3], "full", np.array([3, 8, 14, 8, 3])),
    ([1, 2, 3], [1, 2, 3], "same", np.array([8, 14, 8])),
    ([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], "valid", np.array([14.0])),
    ([1.0, 2.0, NAN, None], [1.0, 2.0, NAN, None], "valid", np.array([5.0])),
    # "same" centres on the longer series, whichever comes first
    ([1, 2, 3], [1, 2, 3, 4, 5, 6], "same", np.array([17, 32, 26, 20, 14, 8])),
    ([1, 2, 3, 4, 5, 6], [1, 2, 3], "same", np.array([8, 14, 20, 26, 32, 17])),
    (2, [1, 2, 3], "valid", np.array([6, 4, 2])), ("2", 3, "full", np.array([6])),
    ([True, False, True], [True, True], "full", np.array([True, True, True, True])),
])
def test_correlate_examples(x, y, mode, expected):
    ours = raw("correlate", x, y, mode)
    assert ours.dtype == expected.dtype and ours.shape == expected.shape, ours
    np.testing.assert_allclose(ours.astype(float), expected.astype(float), rtol=1e-12)


@pytest.mark.parametrize("x,y,mode", [
    ([1, 2, 3], [1, 2], 1), ([1, 2, 3], [1, 2], "VALID"), ([1, 2, 3], [1, 2], "v"), ([1, 2, 3], [1, 2], None),
    ([1, 2, 3], [1, 2], "bogus"), ([], [1, 2], "valid"), ([1, 2], [], "full"), ([], [], "same"),
])
def test_correlate_refuses_unknown_modes_and_empty_series(x, y, mode):
    with pytest.raises(ValueError):
        raw("correlate", x, y, mode)


def test_correlate_names_the_mode_as_numpy_does():
    with pytest.raises(ValueError, match=r"mode must be one of 'valid', 'same', or 'full' \(got '1'\)"):
        raw("correlate", [1], [1], 1)


def test_correlate_agrees_with_numpy_on_generated_series_in_every_mode():
    rng = np.random.default_rng(303)
    lengths = (1, 2, 3, 4, 7, 10)
    for n in lengths:
        for m in lengths:
            xf, yf = rng.normal(0, 100, n), rng.normal(0, 100, m)
            xi, yi = rng.integers(-(2**20), 2**20, n), rng.integers(-(2**20), 2**20, m)
            for mode in ("valid", "same", "full"):
                for x, y in ((xi, yi), (xf, yf), (xi, yf), (xf, yi)):
                    ours, expected = raw("correlate", x, y, mode), np.correlate(x, y, mode)
                    assert ours.dtype == expected.dtype and ours.shape == expected.shape, (n, m, mode)
                    if expected.dtype == np.int64:
                        assert ours.tolist() == expected.tolist()
                    else:
                        np.testing.assert_allclose(ours, expected, rtol=1e-9, atol=1e-6)


def test_correlate_integers_wrap_as_numpy_does():
    big = np.array([2**62, 2**62], dtype=np.int64)
    same(raw("correlate", big, big), np.correlate(big, big))


@pytest.mark.parametrize("formula,variables,expected", [
    ("correlate(a, a, m)", {"a": [1, 2, 3], "m": "full"}, [3, 8, 14, 8, 3]),
    ("correlate(a, b)", {"a": [1.0, 2.0, None], "b": ["1", "2"]}, [5.0, 2.0]),
    ("ma(a, 2)", {"a": [1.0, 2.0, None]}, [1.5, 1.0]),
    ("ma(a, w)", {"a": [1, 2, 3], "w": 5}, []),
])
def test_series_built_ins_in_formulas(formula, variables, expected):
    result = ENGINE.solve(formula, variables)
    assert [type(v) for v in result] == [type(v) for v in expected] and result == expected
