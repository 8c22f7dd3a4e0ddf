"""A caller's numpy array of a narrower number kind (int8 to int32, uint8 to
uint32, float32, and the rest numpy casts: float16, other byte orders,
elements not aligned) is read as its values widened to int64 or float64:
every formula answers exactly what it answers for `astype(np.int64)` or
`astype(np.float64)` of the array, and the caller's array is left as it was."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()

FORMULAS = ["x", "sum(x)", "cumsum(x)", "prod(x)", "x > 5", "x == 0", "x * 2 + 1", "x / 3", "unique(x)",
            "-1 in x", "max(x)", "min(x)", "mean(x)", "sort(x)", "cast_float(x)", "first(x)",
            # one call reading the numbers as they are and widened, in either order
            "sum(x) + max(x)", "max(x) + sum(x)", "x - sum(x)", "sum(x) * len(x) + sum(x)"]
BUILTINS = ["sum", "cumsum", "unique", "max", "abs", "cast_float"]
INTS = [np.int8, np.int16, np.int32, np.uint8, np.uint16, np.uint32]
FLOATS = [np.float32, np.float16]


def values(dtype, rng, n):
    """n values of `dtype` with its extremes among them (and for floats NaN,
    the infinities, -0.0 and the smallest subnormal)."""
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        out = rng.integers(info.min, info.max, n, endpoint=True, dtype=dtype)
        edges = [info.min, info.max, 0, 1, -1 if info.min < 0 else 2, 5, 6]
    else:
        info = np.finfo(dtype)
        out = (rng.normal(0, 100, n)).astype(dtype)
        edges = [info.min, info.max, info.tiny, info.smallest_subnormal, np.nan, np.inf, -np.inf, -0.0, 0.0, 5.0]
    out[:len(edges)] = np.array(edges[:n], dtype=dtype)
    rng.shuffle(out)
    return out


def forms(column):
    """The column as the caller may hand it over: itself, the other byte order,
    its elements one byte off their alignment, and every other element of it."""
    yield column
    yield column.astype(column.dtype.newbyteorder())
    if column.dtype.itemsize > 1:
        raw = np.zeros(column.nbytes + 1, np.uint8)
        shifted = raw[1:].view(column.dtype)
        shifted[...] = column
        yield shifted
    yield column[::2]


def wide(column):
    return column.astype(np.float64 if column.dtype.kind == "f" else np.int64)


def answer(formula, x, raw=False):
    try:
        return internals.call_builtin_raw(formula, x) if raw else ENGINE.solve(formula, {"x": x})
    except Exception as e:  # the same error for both (its text shows the caller's array)
        return type(e)


@pytest.mark.sweep
@pytest.mark.parametrize("dtype", INTS + FLOATS, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("n", [0, 1, 7, 3000], ids=lambda n: f"n{n}")
def test_narrow_arrays_answer_as_their_widened_values(dtype, n):
    rng = np.random.default_rng(n)
    for column in forms(values(dtype, rng, n)):
        before = column.copy()
        for formula in FORMULAS:
            same(answer(formula, column), answer(formula, wide(column)))
        for name in BUILTINS:
            same(answer(name, column, True), answer(name, wide(column), True))
        assert column.tobytes() == before.tobytes()


@pytest.mark.parametrize("dtype", INTS + FLOATS, ids=lambda d: np.dtype(d).name)
def test_narrow_arrays_of_other_shapes(dtype):
    rng = np.random.default_rng(1)
    for column in (values(dtype, rng, 12).reshape(3, 4), np.array(values(dtype, rng, 1)[0]),
                   np.zeros((0, 3), dtype)):
        for name in BUILTINS:
            same(answer(name, column, True), answer(name, wide(column), True))


@pytest.mark.parametrize("dtype", INTS + [np.float32, np.float64], ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("n", [127, 129, 8191, 8193, 20_000, 100_003], ids=lambda n: f"n{n}")
def test_sums_of_long_narrow_arrays_are_those_of_their_widened_values(dtype, n):
    # Sums read narrow elements in place, in runs and buffers of their own:
    # every float added where it was before, to the last bit.
    rng = np.random.default_rng(n)
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        column = rng.integers(info.min, info.max, n, endpoint=True, dtype=dtype)
    else:
        column = (rng.normal(0, 1, n) * 10.0 ** rng.integers(-6, 7, n)).astype(dtype)
        column[rng.integers(0, n, n // 50)] = np.nan
    for x in forms(column):
        for formula in ["sum(x)", "mean(x)"]:
            same(answer(formula, x), answer(formula, wide(x)))
        same(answer("sum", x, True), answer("sum", wide(x), True))


# The other families of readers, each reaching the numbers widened: list
# built-ins moving elements, texts made of them, membership, logic, dates
# refused alike, and one array passed as two arguments (read as it is and
# widened in one call).
OTHER_READERS = ["at(x, -1)", "shift(x, 1)", "slice(x, 1, 4)", "filter(x, x > 0)", "flip(x)", "count(x)",
                 "cast_string(x)", "str_len(cast_string(x))", "is_in(x, [0, 5])", "contains(x, 5)", "not x",
                 "exists(x)", "drop_nan(x)", "where(x > 0, x, 0)", "concatenate(x, x)", "x + x", "sum(x) + sum(x)",
                 "get_year(x)", "to_float_fixed(x, 2)"]


@pytest.mark.parametrize("dtype", INTS + FLOATS, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("formula", OTHER_READERS)
def test_narrow_arrays_read_by_every_family_of_readers(dtype, formula):
    rng = np.random.default_rng(3)
    column = values(dtype, rng, 40)
    before = column.copy()
    same(answer(formula, column), answer(formula, wide(column)))
    assert column.tobytes() == before.tobytes()
