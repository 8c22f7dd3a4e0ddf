"""numpy as the oracle of the numeric built-ins: pandas' to_numeric(errors="coerce")
and the numeric wrapper written over numpy in a few lines, generated inputs of every
kind, and the comparison that allows for the kinds the engine has no room for.

- `to_numeric(value)`, `float_vectorize(func, coerce_inf, default, value, *args)`,
  `cast_float(value, default)`: what the built-ins hand to numpy, as numpy gives it.
- `generated_inputs(seed)`: (label, value) over kinds x NaN/None mixes x lengths 0, 1, n.
- `agrees(ours, expected, ulps=0)`: same kinds and values; numpy's float16 and int8/uint8
  results count as the float64 and int64 of the same value (the engine's kinds).
"""
import math
import warnings

import numpy as np

NAN = float("nan")
INF = float("inf")


def _text_number(text):
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        return NAN


def _element(x):
    if isinstance(x, (bool, np.bool_)):
        return bool(x)
    if isinstance(x, (int, np.integer)):
        return int(x)
    if isinstance(x, (float, np.floating)):
        return float(x)
    if isinstance(x, str):
        return _text_number(x) if x != "True" and x != "False" else NAN
    return NAN


def to_numeric(value):
    if isinstance(value, np.ndarray) and value.dtype.kind in "bif":
        return value
    if isinstance(value, (list, tuple, np.ndarray)):
        items = [_element(x) for x in list(value)]
        if not items:
            return np.array([], dtype=np.int64)
        if all(isinstance(x, bool) for x in items):
            return np.array(items, dtype=bool)
        if all(isinstance(x, (bool, int)) for x in items):
            return np.array(items, dtype=np.int64)
        return np.array([float(x) for x in items], dtype=np.float64)
    if isinstance(value, (bool, int, float, np.number, np.bool_)):
        return value
    if isinstance(value, str):
        number = _element(value)
        return np.int64(number) if isinstance(number, int) else np.float64(number)
    return np.float64(NAN)


def quiet(func, *args, **kwargs):
    """numpy's call with its floating-point warnings left out of the oracle."""
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return func(*args, **kwargs)


def float_vectorize(func, coerce_inf, default, value, *args):
    result = quiet(func, to_numeric(value), *args)
    if isinstance(result, float):
        result = np.float64(result)
    single = np.ndim(result) == 0
    array = np.atleast_1d(np.asarray(result))
    mask = np.isnan(array)
    if coerce_inf:
        mask |= np.isinf(array)
    if mask.any():
        try:
            np.isnan(default)
            array = array.astype(np.float64)
        except TypeError:
            array = array.astype(object)
        array[mask] = default
    return array[0] if single else array


def cast_float(value, default=None):
    return float_vectorize(np.array, True, default, value)


def _columns(rng, n):
    floats = np.round(rng.normal(0, 40, n), 3)
    floats[::5] = np.round(floats[::5] * 4) / 8  # exact halves for the ties
    if n > 3:
        floats[1] = -0.0
    holes = floats.copy()
    holes[::7] = NAN
    if n > 4:
        holes[3] = INF
        holes[4] = -INF
    ints = rng.integers(-50, 50, n)
    bools = rng.integers(0, 2, n).astype(bool)
    pool = [None, 3, -7, 2.5, -0.125, "12", "-4.75", "abc", "True", "", True, False, NAN, INF]
    objects = np.array([pool[i] for i in rng.integers(0, len(pool), n)], dtype=object)
    texts = np.array([str(v) for v in ints], dtype=object).astype(str) if n else np.array([], dtype=str)
    decimal_texts = np.array([repr(float(v)) for v in floats]).astype(str) if n else np.array([], dtype=str)
    return {
        "floats": floats,
        "floats with NaN and infinities": holes,
        "ints": ints,
        "bools": bools,
        "objects with None and texts": objects,
        "integer texts": texts,
        "decimal texts": decimal_texts,
        "list": objects.tolist(),
    }


SCALARS = [None, 0, 7, -3, 2.5, -2.5, 0.125, -0.0, NAN, INF, -INF, "5", "-2.75", "abc", True, False,
           np.float64(1.5), np.int64(-4)]


def generated_inputs(seed=0, lengths=(0, 1, 7, 200)):
    """(label, value): every column kind at every length, then single values."""
    rng = np.random.default_rng(seed)
    for n in lengths:
        for kind, value in _columns(rng, n).items():
            yield f"{kind} of {n}", value
    for value in SCALARS:
        yield f"single {value!r}", value


def _engine_kind(x):
    if isinstance(x, np.ndarray):
        if x.dtype == np.float16:
            return x.astype(np.float64)
        if x.dtype in (np.int8, np.uint8, np.int16):
            return x.astype(np.int64)
        return x
    if isinstance(x, np.float16):
        return np.float64(x)
    if isinstance(x, (np.int8, np.uint8, np.int16)):
        return np.int64(x)
    return x


def _close(a, b, ulps):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    if isinstance(b, float) and isinstance(a, float) and ulps and math.isfinite(b):
        return abs(a - b) <= ulps * math.ulp(b)
    return a == b and (not isinstance(b, float) or math.copysign(1, a) == math.copysign(1, b))


def agrees(ours, expected, ulps=0):
    """Asserts kind and value agreement (floats within `ulps` units in the last place)."""
    expected = _engine_kind(expected)
    if isinstance(expected, np.ndarray):
        assert isinstance(ours, np.ndarray), (ours, expected)
        assert ours.dtype == expected.dtype and ours.shape == expected.shape, (ours, expected)
        for x, y in zip(ours.tolist(), expected.tolist()):
            assert type(x) is type(y) and _close(x, y, ulps), (ours, expected)
        return
    assert type(ours) is type(expected), (ours, expected)
    if isinstance(expected, (np.generic, float)):
        assert _close(np.asarray(ours).item(), np.asarray(expected).item(), ulps), (ours, expected)
    else:
        assert ours == expected, (ours, expected)


def outcome(func, *args):
    """The result, or the kind of error raised (to compare refusals as well as results)."""
    kinds = (TypeError, ValueError, ZeroDivisionError, IndexError)
    try:
        return func(*args)
    except kinds as error:
        return next(kind for kind in kinds if isinstance(error, kind))


def agrees_or_raises_alike(ours_call, oracle_call, ulps=0):
    expected = outcome(oracle_call)
    if isinstance(expected, type) and issubclass(expected, Exception):
        try:
            ours_call()
        except expected:
            return
        raise AssertionError(f"expected {expected.__name__}")
    agrees(ours_call(), expected, ulps)


def check_generated(ours, oracle, seed=0, ulps=0, lengths=(0, 1, 7, 200)):
    """`ours(value)` against `oracle(value)` for every generated input, results and refusals alike."""
    for label, value in generated_inputs(seed, lengths):
        try:
            agrees_or_raises_alike(lambda: ours(value), lambda: oracle(value), ulps)
        except AssertionError as error:
            raise AssertionError(f"{label}: {error}") from None
