"""The numeric cast and NaN dropping, against numpy's array through the wrapper."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals
from numeric_oracle import INF, NAN, cast_float, check_generated

ENGINE = Expression()
OBJ = object


def arr(*items, dtype=None):
    return np.array(items, dtype=dtype)


MIXED = arr("1.1", "2.0", 6, None, False, NAN, INF, dtype=OBJ)
MIXED2 = arr(None, 10, 10.5, True, "10.5", "abc", dtype=OBJ)


@pytest.mark.parametrize("value,default,expected", [
    (None, None, None), (None, 0.0, np.float64(0.0)), (None, 2, np.float64(2.0)), (10, None, np.int64(10)),
    (10, 0.0, np.int64(10)), (10.5, None, np.float64(10.5)), (True, 0.0, np.bool_(True)), ("True", None, None),
    ("None", 3, np.float64(3.0)), ("10.5", 0.0, np.float64(10.5)), ("123", None, np.int64(123)), ("abc", 0.0,
                                                                                                 np.float64(0.0)),
    (NAN, 1, np.float64(1.0)), (INF, 5, np.float64(5.0)), (-INF, 0.0, np.float64(0.0)), (INF, "t", "t"),
    (arr(None, None, None, None, None, dtype=OBJ), 0.0, np.zeros(5)),
    (MIXED, None, arr(1.1, 2.0, 6.0, None, 0.0, None, None, dtype=OBJ)),
    (MIXED, 5, arr(1.1, 2.0, 6.0, 5.0, 0.0, 5.0, 5.0)),
    (np.array([], dtype=float), None, np.array([], dtype=float)), (arr(None), 0.0, arr(0.0)),
    (arr(None, 5, False, NAN, dtype=OBJ), None, arr(None, 5.0, 0.0, None, dtype=OBJ)),
    (arr(None, 5, False, NAN, dtype=OBJ), 7, arr(7.0, 5.0, 0.0, 7.0)),
    (MIXED2, None, arr(None, 10.0, 10.5, 1.0, 10.5, None, dtype=OBJ)),
    (MIXED2, 8, arr(8.0, 10.0, 10.5, 1.0, 10.5, 8.0)),
    (arr("1.0", None, NAN, INF, dtype=OBJ), None, arr(1.0, None, None, None, dtype=OBJ)),
    (arr(1, 2, 3), None, arr(1, 2, 3)), (arr(True, False), None, arr(True, False)),
])
def test_cast_float(value, default, expected):
    same(internals.call_builtin_raw("cast_float", value, default), expected)


def test_cast_float_through_the_engine():
    assert ENGINE.solve("cast_float(X, 1.0)", {"X": NAN}) == 1.0
    assert ENGINE.solve("cast_float(X)", {"X": "10.5"}) == 10.5


@pytest.mark.parametrize("value,expected", [
    (np.array([], dtype=float), np.array([], dtype=float)), (arr(None, None), np.array([], dtype=float)),
    (arr(1, "abc", None, "123", False, True, dtype=OBJ), arr(1.0, 123.0, 0.0, 1.0)),
    (arr("abc", "123"), arr(123.0)), (arr(1, 2, 3), arr(1, 2, 3)), (arr(NAN, 5, NAN, 5.5, NAN), arr(5.0, 5.5)),
    (arr(INF, 5, -INF, 5.5, NAN), arr(5.0, 5.5)), ([1.0, 2.0, NAN, None, 3.0, INF], arr(1.0, 2.0, 3.0)),
    (5, arr(5)), (None, np.array([], dtype=float)), (NAN, np.array([], dtype=float)),
    (-INF, np.array([], dtype=float)), ("abc", np.array([], dtype=float)), (True, arr(True)),
    (arr(None, "7", "-5", "5.5", "-5.5", dtype=OBJ), arr(7.0, -5.0, 5.5, -5.5)),
])
def test_drop_nan(value, expected):
    same(internals.call_builtin_raw("drop_nan", value), expected)


def test_two_dimensional_arrays_are_refused():
    with pytest.raises(TypeError):
        internals.call_builtin_raw("cast_float", np.ones((2, 2)))


def _drop_nan(value):
    cast = cast_float(value, NAN)
    return cast[np.isfinite(cast)]


@pytest.mark.parametrize("default", [None, 0.0, 0, NAN, "x"])
def test_cast_float_agrees_with_numpy_on_generated_inputs(default):
    check_generated(lambda v: internals.call_builtin_raw("cast_float", v, default), lambda v: cast_float(v, default))


def test_drop_nan_agrees_with_numpy_on_generated_inputs():
    check_generated(lambda v: internals.call_builtin_raw("drop_nan", v), _drop_nan)


# A text column is read straight from its storage (one byte a character, or wide
# once one text is beyond Latin-1): each element as the same text cast alone.
@pytest.mark.parametrize("texts", [
    ["1", " 2.5 ", "-3e2", "", "abc", "12345678901234567890", "nan", "-inf", "0x10", "1_000"],
    ["1", "\u00e9", "2.5", "\u0661", "7"], ["1", "\u20ac", "2.5", "-0"], ["10", "20", "30"],
    ["99999999999999999999999", "-1"],
])
def test_cast_float_of_text_columns_reads_each_text_as_alone(texts):
    engine = Expression()
    alone = [engine.solve("cast_float(t)", {"t": t}) for t in texts]
    assert engine.solve("cast_float(a)", {"a": texts}) == alone
    assert engine.solve("cast_float(a)", {"a": np.array(texts)}) == alone
