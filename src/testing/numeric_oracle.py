"""numpy as the oracle of the numeric built-ins: pandas' to_numeric(errors="coerce")
and the numeric wrapper written over numpy in a few lines, generated inputs of every
kind, and the comparison that allows for the kinds the engine has no room for.

- `to_numeric(value)`, `float_vectorize(func, coerce_inf, default, value, *args)`,
  `cast_float(value, default)`: what the built-ins hand to numpy, as numpy gives it.
- `generated_inputs(seed)`: (label, value) over kinds x NaN/None mixes x lengths 0, 1, n.
- `agrees(ours, expected, ulps=0)`: same kinds and values; numpy's float16 and int8/uint8
  results count as the float64 and int64 of the same value (the engine's kinds).
- `Bounds(exact, ours, numpy)`: for functions whose results are rounded approximations
  (exp, the logarithms, roots, powers), the engine's and numpy's float results each
  compared with the exact value within its own error, instead of with each other:
  numpy's float64 loops differ by processor (its own vector loops where the processor
  has AVX-512, the C library's elsewhere), so their last places are not an oracle.
"""
import math
import warnings
from decimal import Decimal, localcontext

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


# numpy's documented errors, in units in the last place of float64 results, as its
# accuracy tests hold them (numpy/core/tests/data/umath-validation-set-*.csv: 2 for
# exp, log, log2, log10 and cbrt) or, where numpy calls the C library instead (the
# processors without AVX-512), as glibc's table of known errors for x86-64 holds
# them (cbrt: 4); power has no validation set: SVML's low-accuracy bound, 4.
NUMPY_ULPS = {"exp": 2, "log": 2, "log2": 2, "log10": 2, "cbrt": 4, "power": 4}


def _cube_root(d):
    root = (abs(d).ln() / 3).exp()
    return -root if d < 0 else root


# The exact value, to 60 digits, of each function at a float64 argument (which a
# Decimal holds exactly).
EXACT = {
    "exp": lambda d: d.exp(),
    "log": lambda d: d.ln(),
    "log2": lambda d: d.ln() / Decimal(2).ln(),
    "log10": lambda d: d.log10(),
    "sqrt": lambda d: d.sqrt(),
    "cbrt": _cube_root,
    "power": lambda d, n: Decimal(1) if n == 0 else d ** int(n),  # x ** 0 is 1 for every x, NaN too
}


def exact_value(name, x, *args):
    with localcontext() as ctx:
        ctx.prec = 60
        return EXACT[name](Decimal(x), *args)


def units_off(got, exact):
    """How far `got` lies from `exact`, in units in the last place of the float64
    binade that holds `exact` (2**-1074 among the subnormals)."""
    size = abs(float(exact))
    mantissa, exponent = math.frexp(size)
    if mantissa == 0.5 and Decimal(size) > abs(exact):
        exponent -= 1  # rounded up to a power of two: the exact value lies in the binade below
    unit = Decimal(math.ldexp(1.0, max(exponent - 53, -1074)))
    with localcontext() as ctx:
        ctx.prec = 60
        return float(abs(Decimal(got) - exact) / unit)


class Bounds:
    """The engine's float results within `ours` units of the exact value of `name`, and
    numpy's within its documented error (NUMPY_ULPS): both are approximations of one
    value. Booleans keep the exact comparison (numpy's half-precision loop, which the
    engine reproduces bit for bit)."""

    def __init__(self, name, ours, *args):
        self.name, self.ours, self.args = name, ours, args
        self.numpy = NUMPY_ULPS[name]

    def check(self, got, expected, x):
        exact = exact_value(self.name, x, *self.args)
        ours, theirs = units_off(got, exact), units_off(expected, exact)
        assert ours <= self.ours, f"{self.name}({x!r}) = {got!r}: {ours:.4f} units from the exact value"
        assert theirs <= self.numpy, f"numpy's {self.name}({x!r}) = {expected!r}: {theirs:.4f} units off"


def _close(a, b, ulps):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    if isinstance(b, float) and isinstance(a, float) and ulps and math.isfinite(b):
        return abs(a - b) <= ulps * math.ulp(b)
    return a == b and (not isinstance(b, float) or math.copysign(1, a) == math.copysign(1, b))


def _rounded_apart(a, b):
    """Two float results that are both finite and not both zero: rounded approximations."""
    return (isinstance(a, float) and isinstance(b, float) and math.isfinite(a) and math.isfinite(b)
            and (a != 0.0 or b != 0.0))


def agrees(ours, expected, ulps=0, bounds=None, arguments=None):
    """Asserts kind and value agreement (floats within `ulps` units in the last place;
    with `bounds`, finite floats each within its bound of the exact value at the
    matching element of `arguments`, the float64 values numpy was given)."""
    expected = _engine_kind(expected)

    def close(x, y, at):
        if bounds is not None and _rounded_apart(x, y):
            bounds.check(x, y, at)
            return True
        return _close(x, y, ulps)

    if isinstance(expected, np.ndarray):
        assert isinstance(ours, np.ndarray), (ours, expected)
        assert ours.dtype == expected.dtype and ours.shape == expected.shape, (ours, expected)
        at = [None] * len(expected) if arguments is None else arguments
        for x, y, a in zip(ours.tolist(), expected.tolist(), at):
            assert type(x) is type(y) and close(x, y, a), (ours, expected)
        return
    assert type(ours) is type(expected), (ours, expected)
    if isinstance(expected, (np.generic, float)):
        at = None if arguments is None else arguments[0]
        assert close(np.asarray(ours).item(), np.asarray(expected).item(), at), (ours, expected)
    else:
        assert ours == expected, (ours, expected)


def outcome(func, *args):
    """The result, or the kind of error raised (to compare refusals as well as results)."""
    kinds = (TypeError, ValueError, ZeroDivisionError, IndexError)
    try:
        return func(*args)
    except kinds as error:
        return next(kind for kind in kinds if isinstance(error, kind))


def agrees_or_raises_alike(ours_call, oracle_call, ulps=0, bounds=None, arguments=None):
    expected = outcome(oracle_call)
    if isinstance(expected, type) and issubclass(expected, Exception):
        try:
            ours_call()
        except expected:
            return
        raise AssertionError(f"expected {expected.__name__}")
    agrees(ours_call(), expected, ulps, bounds, arguments)


def _float_arguments(value):
    """The float64 values numpy's float loop is given for `value`, element by element
    (None where it takes another loop: booleans' half precision, or no loop)."""
    numeric = to_numeric(value)
    if isinstance(numeric, np.ndarray):
        if numeric.dtype.kind not in "if":
            return None
        return [float(x) for x in numeric.tolist()]
    if isinstance(numeric, (bool, np.bool_)) or not isinstance(numeric, (int, float, np.integer, np.floating)):
        return None
    return [float(numeric)]


def check_generated(ours, oracle, seed=0, ulps=0, lengths=(0, 1, 7, 200), bounds=None):
    """`ours(value)` against `oracle(value)` for every generated input, results and refusals alike;
    with `bounds` (a `Bounds`), float results against the exact value instead."""
    for label, value in generated_inputs(seed, lengths):
        arguments = _float_arguments(value) if bounds is not None else None
        try:
            agrees_or_raises_alike(lambda: ours(value), lambda: oracle(value), ulps,
                                   bounds if arguments is not None else None, arguments)
        except AssertionError as error:
            raise AssertionError(f"{label}: {error}") from None
