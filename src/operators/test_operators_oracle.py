"""The operators against their oracles: Python's own operators for host scalars,
numpy for arrays and numpy scalars, on every pair of generated operands.

numpy here is 1.24; the engine follows 1.26. The few points where they differ are
stated where the expectation is built (text == number element-wise, broadcast
errors of == and !=, the wording of missing-loop errors, int8 results of
boolean floor division).
"""
import itertools
import math
import operator
import warnings

import numpy as np
from expected_values import same
import pytest

from expression import Expression
from expression import _internals as I

NAN = float("nan")

HOST = [None, True, False, 0, 1, -7, 3, 2**62, -(2**63), 2**63 + 5, 2**64 - 1, 2**70, 0.0, -0.0, 1.5, -2.5, 0.1, NAN, math.inf, "", "a", "ab"]
NUMPY_SCALARS = [np.bool_(True), np.bool_(False), np.int64(0), np.int64(-7), np.int64(2**62), np.int64(-(2**63)),
                 np.float64(2.5), np.float64(0.0), np.float64(NAN), np.str_("a")]
ARRAYS = [
    np.array([], dtype=float),
    np.array([3]),
    np.array([1, -2, 0]),
    np.array([-(2**63), 2**63 - 1, 7]),
    np.array([0.5, -0.0, NAN]),
    np.array([1.0, math.inf, -3.0]),
    np.array([True, False, True]),
    np.array([True]),
    np.array(["a", "b", ""]),
    np.array(["ab"]),
    np.array([1, None, 2.5], dtype=object),
    np.array(["x", 0, True], dtype=object),
    np.array([4, 5]),
]
OPERANDS = HOST + NUMPY_SCALARS + ARRAYS


def is_numpy(v):
    return isinstance(v, (np.ndarray, np.generic))


def is_text(v):
    return isinstance(v, str) or (isinstance(v, np.ndarray) and v.dtype.kind == "U")


def is_number_like(v):
    if isinstance(v, np.ndarray):
        return v.dtype.kind in "bif"
    return isinstance(v, (bool, int, float, np.bool_, np.integer, np.floating))


def big(v):
    return type(v) is int and not -(2**63) <= v < 2**63


def unsigned(v):
    return type(v) is int and 2**63 <= v < 2**64


def shapes_clash(a, b):
    try:
        np.broadcast_shapes(np.shape(a), np.shape(b))
        return False
    except ValueError:
        return True


class NoLoop(TypeError):
    """numpy 1.26's missing-loop error, whose wording 1.24 cannot show."""


def call(f, *args):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
            try:
                return ("ok", f(*args))
            except Exception as e:  # the oracle's failure is an expectation too
                return ("err", e)


def repaired(f):
    def run(a, b):
        r = f(a, b)
        if isinstance(r, np.ndarray):
            if r.dtype == np.int8:  # boolean floor division: our integer kind is int64
                r = r.astype(np.int64)
            r[~np.isfinite(r.astype(float))] = 0.0
            return r
        return float(r) if np.isfinite(r) else 0.0
    return run


def numpy_compare(f, symbol):
    def run(a, b):
        if not (isinstance(a, np.ndarray) or isinstance(b, np.ndarray)):
            return f(a, b)
        text_number = (is_text(a) and is_number_like(b)) or (is_number_like(a) and is_text(b))
        if text_number and symbol not in ("==", "!="):
            raise NoLoop("no loop")  # the loop is resolved before the shapes are broadcast
        if shapes_clash(a, b):  # numpy 1.26 raises for every comparison
            raise ValueError("operands could not be broadcast together with shapes")
        if text_number:  # numpy 1.25+: element-wise all-False / all-True
            return np.full(np.broadcast_shapes(np.shape(a), np.shape(b)), symbol == "!=")
        if symbol not in ("==", "!=") and (a is None or b is None) and (is_text(a) or is_text(b)):
            raise NoLoop("texts against None: numpy declines, wording of the host's fallback")
        return f(a, b)
    return run


def membership(negate):
    def member(x, r):
        if isinstance(x, float) and math.isnan(x):
            return False  # NaN is never a member, even the very same object
        return x in r

    def run(left, right):
        test = (lambda x, r: x in r)
        if isinstance(right, np.ndarray):
            right = set(right.tolist() if right.dtype == object else right)
            test = member
        if isinstance(left, np.ndarray):
            return np.array([test(x, right) != negate for x in left])
        return test(left, right) != negate
    return run


def logical(np_func, host):
    def run(a, b):
        if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
            return np_func(a, b)
        return host(a, b)
    return run


BINARY = {
    "add": operator.add,
    "sub": operator.sub,
    "mul": operator.mul,
    "div": repaired(np.true_divide),
    "floor_div": repaired(np.floor_divide),
    "mod": repaired(np.mod),
    "eq": numpy_compare(operator.eq, "=="),
    "ne": numpy_compare(operator.ne, "!="),
    "lt": numpy_compare(operator.lt, "<"),
    "le": numpy_compare(operator.le, "<="),
    "gt": numpy_compare(operator.gt, ">"),
    "ge": numpy_compare(operator.ge, ">="),
    "or": logical(np.logical_or, lambda a, b: a or b),
    "and": logical(np.logical_and, lambda a, b: a and b),
    "in": membership(False),
    "not_in": membership(True),
}


def skipped(op, a, b):
    """Pairs where numpy 1.24 is no oracle for 1.26 or for our stated decisions."""
    numpyish = is_numpy(a) or is_numpy(b)
    if numpyish and (unsigned(a) or unsigned(b)):
        other = b if unsigned(a) else a
        if isinstance(other, np.ndarray) and other.dtype == bool:
            return True  # numpy's uint64 result: we have no unsigned kind, ours is float64
        if isinstance(other, (bool, np.bool_)) and op not in ("div", "floor_div", "mod"):
            return True
    if op in ("div", "floor_div", "mod") and (big(a) or big(b)) and not (unsigned(a) or unsigned(b)):
        return True  # numpy cannot test a huge integer quotient for finiteness; we convert it (C++ tests)
    if op == "mod" and (is_text(a) or isinstance(a, np.ndarray) and a.dtype == object):
        return True  # the host would format texts with "%"; we never do (C++ tests)
    if op in ("add", "sub", "mul") and numpyish and (isinstance(a, str) or isinstance(b, str)) and \
            not (isinstance(a, np.ndarray) or isinstance(b, np.ndarray)):
        return True  # numpy.str_ against host values: covered by the table test below
    if op in ("add", "mul") and isinstance(a, str) and isinstance(b, int) and not isinstance(b, bool) and abs(b) > 10:
        return True  # repetitions beyond memory: covered by the table test below
    if op in ("add", "mul") and isinstance(b, str) and isinstance(a, int) and not isinstance(a, bool) and abs(a) > 10:
        return True
    return False


def check(kind, got, expected):
    if expected[0] == "err":
        exc = expected[1]
        assert got[0] == "err", f"{kind}: expected {type(exc).__name__}: {exc}, got {got[1]!r}"
        base = next(c for c in type(exc).__mro__ if c.__module__ == "builtins")
        assert isinstance(got[1], base), f"{kind}: {got[1]!r} vs {exc!r}"
        if "numpy.ndarray" in str(exc):
            return  # numpy declined and the host's fallback named the array: only the kind is fixed
        if isinstance(exc, MemoryError) and str(got[1]).startswith("Unable to make "):
            return  # the engine's size limit names the size asked for where the host's allocation just fails
        if type(exc).__module__ == "builtins" and not isinstance(exc, ValueError):
            assert str(got[1]) == str(exc), kind
        elif isinstance(exc, ValueError):
            assert str(got[1]).startswith(str(exc)[:40]), kind
        return
    assert got[0] == "ok", f"{kind}: expected {expected[1]!r}, raised {got[1]!r}"
    same(got[1], expected[1])


@pytest.mark.parametrize("op", sorted(BINARY))
def test_binary_operators_follow_their_oracles(op):
    failures = []
    for a, b in itertools.product(OPERANDS, repeat=2):
        if skipped(op, a, b):
            continue
        expected = call(BINARY[op], a, b)
        got = call(I.binary, op, a, b)
        try:
            check(f"{op}({a!r}, {b!r})", got, expected)
        except AssertionError as e:
            failures.append(str(e))
    assert not failures, f"{len(failures)} mismatches:\n" + "\n".join(failures[:25])


UNARY = {
    "neg": operator.neg,
    "pos": operator.pos,
    "not": lambda v: np.logical_not(v) if isinstance(v, np.ndarray) else (not v),
}


@pytest.mark.parametrize("op", sorted(UNARY))
def test_unary_operators_follow_their_oracles(op):
    failures = []
    for a in OPERANDS:
        if op == "pos" and isinstance(a, np.str_):
            continue  # numpy.str_ has no unary plus: covered by the table test
        if op == "pos" and isinstance(a, np.ndarray) and a.dtype == object:
            continue  # 1.24 copies object arrays; the engine applies the host's plus to each element
        expected = call(UNARY[op], a)
        got = call(I.unary, op, a)
        try:
            check(f"{op}({a!r})", got, expected)
        except AssertionError as e:
            failures.append(str(e))
    assert not failures, f"{len(failures)} mismatches:\n" + "\n".join(failures[:25])


def generated_numbers(rng, n):
    """Host numbers where fixed-width arithmetic would go wrong: around 2**53,
    2**63 and far beyond, floats that are integers, signed zeros, NaN, infinities."""
    out = []
    for _ in range(n):
        k = rng.integers(0, 8)
        if k == 0:
            out.append(int(rng.integers(-1000, 1000)))
        elif k == 1:
            out.append(int(rng.choice([-1, 1])) * (2**63 + int(rng.integers(-3, 3))))
        elif k == 2:
            out.append(int(rng.choice([-1, 1])) * (2**53 + int(rng.integers(-3, 3))))
        elif k == 3:
            out.append(int(rng.integers(1, 2**62)) * 2**int(rng.integers(1, 80)))
        elif k == 4:
            out.append(float(rng.normal() * 10.0 ** int(rng.integers(-5, 20))))
        elif k == 5:
            out.append(float(2**53 + int(rng.integers(-3, 3))) * float(rng.choice([-1.0, 1.0])))
        elif k == 6:
            out.append([0.0, -0.0, NAN, math.inf, -math.inf, 1e308][int(rng.integers(0, 6))])
        else:
            out.append(bool(rng.integers(0, 2)))
    return out


HOST_OPS = {
    "add": operator.add, "sub": operator.sub, "mul": operator.mul,
    "eq": operator.eq, "ne": operator.ne, "lt": operator.lt, "le": operator.le, "gt": operator.gt, "ge": operator.ge,
    "or": lambda a, b: a or b, "and": lambda a, b: a and b,
}


def test_host_numbers_follow_python_on_generated_operands():
    rng = np.random.default_rng(20261212)
    numbers = generated_numbers(rng, 60)
    failures = []
    for a, b in itertools.product(numbers, repeat=2):
        for op, f in HOST_OPS.items():
            try:
                check(f"{op}({a!r}, {b!r})", call(I.binary, op, a, b), call(f, a, b))
            except AssertionError as e:
                failures.append(str(e))
        for op in ("div", "floor_div", "mod"):
            if big(a) or big(b):
                continue  # huge integers take the object loop: C++ tests
            try:
                check(f"{op}({a!r}, {b!r})", call(I.binary, op, a, b), call(BINARY[op], a, b))
            except AssertionError as e:
                failures.append(str(e))
    for a in numbers:
        for op, f in (("neg", operator.neg), ("pos", operator.pos), ("not", operator.not_)):
            try:
                check(f"{op}({a!r})", call(I.unary, op, a), call(f, a))
            except AssertionError as e:
                failures.append(str(e))
    assert not failures, f"{len(failures)} mismatches:\n" + "\n".join(failures[:25])


def generated_arrays(rng):
    out = []
    for length in (0, 1, 5):
        out.append(rng.integers(-2**63, 2**63 - 1, length, dtype=np.int64, endpoint=True))
        out.append(rng.integers(-3, 4, length).astype(np.int64))
        floats = rng.normal(size=length) * 100
        if length:
            floats[rng.integers(0, length)] = rng.choice([0.0, -0.0, NAN, math.inf])
        out.append(floats)
        out.append(rng.integers(0, 2, length).astype(bool))
    out.append(rng.integers(-3, 4, 3).astype(np.int64))  # a length that pairs with neither 5 nor 1... nor 0
    return out


def test_arrays_follow_numpy_on_generated_operands():
    rng = np.random.default_rng(1262)
    arrays = generated_arrays(rng)
    scalars = [0, -1, 2**62, 2.5, 0.0, NAN, True, np.int64(-7), np.float64(-0.0), np.bool_(False)]
    failures = []
    for a, b in itertools.chain(itertools.product(arrays, repeat=2),
                                itertools.product(arrays, scalars), itertools.product(scalars, arrays)):
        for op in ("add", "sub", "mul", "div", "floor_div", "mod", "eq", "ne", "lt", "le", "gt", "ge", "or", "and"):
            try:
                check(f"{op}({a!r}, {b!r})", call(I.binary, op, a, b), call(BINARY[op], a, b))
            except AssertionError as e:
                failures.append(str(e))
    assert not failures, f"{len(failures)} mismatches:\n" + "\n".join(failures[:25])


# A caller's list of texts (kept at one byte a character, with a few wider
# texts among them or not) and a numpy text array against one text, either
# side: Python's comparisons of each text, every one-byte character among them
# (NUL, the controls, those above 0x7F order after "z").
@pytest.mark.parametrize("form", ["one-byte", "a few wide", "numpy"])
def test_text_columns_against_one_text_compare_as_python(form):
    rng = np.random.default_rng(len(form))
    letters = ["\x00", "\x01", "a", "z", "\x7f", "\x80", "\xe9", "\xff"]
    # numpy drops a text's trailing NULs: its texts have none.
    texts = ["".join(rng.choice(letters[1:] if form == "numpy" else letters, rng.integers(0, 4))) for _ in range(300)]
    if form == "a few wide":
        texts[::60] = ["\u20ac", "a\u0101", "\xe9\u20ac", "", "z\U0001F600"]
    column = np.array(texts) if form == "numpy" else texts
    others = ["", "a", "\x00", "a\x00", "\xe9", "\xff\xff", "z\x80", "\u20ac", "a\u0101"]
    ops = {"==": operator.eq, "!=": operator.ne, "<": operator.lt, "<=": operator.le, ">": operator.gt,
           ">=": operator.ge}
    engine = Expression()
    for other, (symbol, op) in itertools.product(others, ops.items()):
        expected = [op(x, other) for x in texts]
        reflected = [op(other, x) for x in texts]
        for formula, want in ((f"s {symbol} t", expected), (f"t {symbol} s", reflected)):
            assert engine.solve(formula, {"s": column, "t": other}) == want, (formula, other)


# An int64 column against one int is compared in a loop of its own: every
# comparison, at int64's extremes, across the blocks a long column is read in,
# the int on either side, as numpy answers; other right-hand values (a bool, a
# float, an int beyond int64) as before, through the element-wise driver.
@pytest.mark.parametrize("symbol", ["==", "!=", "<", "<=", ">", ">="])
def test_int_column_against_one_int(symbol):
    engine = Expression()
    info = np.iinfo(np.int64)
    rng = np.random.default_rng(5)
    long = rng.integers(-3, 4, 40_003)
    long[[0, 16_383, 16_384, 40_002]] = [info.min, info.max, 0, 3]
    compare = {"==": operator.eq, "!=": operator.ne, "<": operator.lt, "<=": operator.le, ">": operator.gt,
               ">=": operator.ge}[symbol]
    for column in (long, np.array([info.min, -1, 0, 1, info.max]), np.array([], dtype=np.int64)):
        for x in (0, 3, -3, int(info.min), int(info.max), np.int64(1), True, 2.5, 2**63):
            expected = compare(column, x).tolist()
            assert engine.solve(f"q {symbol} x", {"q": column, "x": x}) == expected, (x, column[:5])
            assert engine.solve(f"x {symbol} q", {"q": column, "x": x}) == compare(x, column).tolist(), x
