"""Exponentials and logarithms through the numeric wrapper, against numpy."""
import numpy as np
import pytest

from expected_values import same, typed
from expression import Expression
from expression import _internals as internals
from numeric_oracle import INF, NAN, Bounds, check_generated, float_vectorize

ENGINE = Expression()
E = 2.718281828459045


@pytest.mark.parametrize("name,value,expected", [
    ("exp", None, None), ("exp", NAN, None), ("exp", -INF, 0.0), ("exp", 0, 1.0), ("exp", -1, 0.36787944117144233),
    ("exp", 1, E), ("exp", -2.5, 0.0820849986238988), ("exp", "2.5", 12.182493960703473), ("exp", "abc", None),
    ("log", -INF, None), ("log", -1, None), ("log", "-2.5", None), ("log", "1", 0.0), ("log", 2.5, 0.9162907318741551),
    ("log", E, 1.0), ("log", 7.3890560989306495, 2.0), ("log", 0.36787944117144233, -1.0), ("log", "True", None),
    ("log2", 2.5, 1.3219280948873624), ("log2", 8, 3.0), ("log2", 16, 4.0), ("log2", 0.5, -1.0), ("log2", -1, None),
    ("log10", 2.5, 0.3979400086720376), ("log10", 10, 1.0), ("log10", 100, 2.0), ("log10", 0.1, -1.0),
    ("log10", "-2.5", None),
])
def test_single_values_through_the_engine(name, value, expected):
    assert typed(ENGINE.solve(f"{name}(a)", {"a": value})) == typed(expected)


@pytest.mark.parametrize("name,value,expected", [
    ("exp", INF, np.float64(INF)), ("exp", 1000, np.float64(INF)), ("log", 0, np.float64(-INF)),
    ("log2", INF, np.float64(INF)), ("log10", 0, np.float64(-INF)),
    # Booleans take numpy's half-precision loop: the float64 of its float16 result.
    ("exp", True, np.float64(2.71875)), ("exp", False, np.float64(1.0)), ("log", True, np.float64(0.0)),
    ("log", False, np.float64(-INF)), ("log10", np.array([True, False]), np.array([0.0, -INF])),
    ("exp", np.array([], dtype=float), np.array([], dtype=float)),
    ("exp", np.array([None], dtype=object), np.array([None], dtype=object)),
    ("exp", np.array([-2.5, 2.5, None], dtype=object), np.array([0.0820849986238988, 12.182493960703473, None],
                                                                 dtype=object)),
    ("exp", np.array([1.0, 2.0, NAN, None], dtype=object), np.array([E, 7.38905609893065, None, None], dtype=object)),
    ("log", np.array([1.0, 2.0, NAN, None], dtype=object), np.array([0.0, 0.6931471805599453, None, None],
                                                                     dtype=object)),
    ("log", np.array([0, -1]), np.array([-INF, None], dtype=object)),
    ("log2", np.array([1, 2.5, None], dtype=object), np.array([0.0, 1.3219280948873624, None], dtype=object)),
    ("log10", np.array([1.0, 100.0, NAN, None], dtype=object), np.array([0.0, 2.0, None, None], dtype=object)),
    ("log10", np.array(["1", "2.5"]), np.array([0.0, 0.3979400086720376])),
])
def test_kinds_inside_the_engine(name, value, expected):
    same(internals.call_builtin_raw(name, value), expected)


# Our log is our own, within one unit of the exact logarithm (below); exp, log2 and
# log10 are the C library's, whose table of known errors on x86-64 gives one unit, and
# two for log10. numpy runs its own vector loops where the processor has AVX-512 and
# the C library's elsewhere, so each is compared with the exact value, not the other.
@pytest.mark.parametrize("name,units", [("exp", 1), ("log", 1), ("log2", 1), ("log10", 2)])
def test_agrees_with_numpy_on_generated_inputs(name, units):
    check_generated(lambda v: internals.call_builtin_raw(name, v),
                    lambda v: float_vectorize(getattr(np, name), False, None, v), seed=2,
                    bounds=Bounds(name, units))


def test_wrong_argument_counts_name_the_function():
    with pytest.raises(TypeError, match="func_exp"):
        internals.call_builtin("exp")
    with pytest.raises(TypeError, match="func_log10"):
        internals.call_builtin("log10", 1, 2)


def log_inputs():
    rng = np.random.default_rng(11)
    kinds = [
        np.abs(rng.normal(0, 100, 3000)),
        rng.random(3000),
        1 + (rng.random(3000) - 0.5) * 1e-6,  # next to 1, where the logarithm is tiny
        0.9 + 0.2 * rng.random(3000),  # around 1, where the reduction changes
        np.ldexp(1 + rng.random(3000), rng.integers(-1074, 1024, 3000)),  # every binade, subnormals too
        np.abs(rng.integers(1, 2**63, 3000, dtype=np.int64)).view(np.float64),  # any positive bits
        np.array([5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1.0, 2.0, 0.5, np.sqrt(2), 1 / np.sqrt(2)]),
    ]
    x = np.concatenate(kinds)
    return x[np.isfinite(x)]


def test_log_is_within_one_unit_in_the_last_place():
    # Against the exact logarithm, computed in decimal to 40 digits.
    from decimal import Decimal, localcontext
    x = log_inputs()
    ours = internals.call_builtin_raw("log", x)
    with localcontext() as ctx:
        ctx.prec = 40
        for value, got in zip(x.tolist(), ours.tolist()):
            exact = Decimal(value).ln()
            assert abs(Decimal(got) - exact) < Decimal(np.spacing(abs(float(exact)))), value


def test_log_gives_the_same_bits_for_a_column_and_for_each_scalar():
    # Columns run on the element loops, scalars on plain code.
    x = log_inputs()[::7]
    column = internals.call_builtin_raw("log", x)
    scalars = np.array([float(internals.call_builtin_raw("log", float(v))) for v in x])
    assert np.array_equal(column.view(np.int64), scalars.view(np.int64))
