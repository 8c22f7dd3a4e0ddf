"""A caller's float64, int64 or bool array is read in place, not copied:
whatever a formula or a built-in does with it, the caller's array keeps its
elements, and the engine holds it no longer than the call. A bool array whose
bytes are not all 0 or 1 (a byte array viewed as bools) is copied, and every
bool array reads as numpy reads it."""
import gc
import logging
import random
import sys

import numpy as np
import pytest

from code_points import sanitized
from expression import Expression
from expression import _internals as internals


def float_arrays():
    rng = np.random.default_rng(3)
    plain = rng.normal(0, 10, 50)
    plain[[3, 17]] = np.nan
    plain[5] = np.inf
    frozen = rng.normal(0, 1, 20)
    frozen.flags.writeable = False
    return [plain, frozen, rng.normal(0, 1, (4, 5)), rng.normal(0, 1, 30)[::3], np.array([2.5]), np.array(7.5),
            np.array([], dtype=float), rng.normal(0, 1, 12).astype(np.float32), rng.integers(-9, 9, 40),
            rng.integers(-9, 9, (3, 4)), np.array(4), np.array([2**62, -2**62, 0]), np.arange(10, dtype=np.int32),
            rng.random(40) > 0.5, rng.random((3, 4)) > 0.5, np.array(True), np.ones(9, bool)[::2]]


@pytest.mark.parametrize("seed", range(1 if sanitized() else 4))
def test_no_built_in_changes_a_callers_float_array(seed):
    rng = random.Random(seed)
    arrays = float_arrays()
    before = [a.copy() for a in arrays]
    others = [None, 0, 1, 2, -1, 0.5, "a", "sum", "desc", True, [1.0, 2.0]]
    logging.disable(logging.CRITICAL)
    try:
        for name in internals.builtin_names():
            for _ in range(6):
                args = [rng.choice(arrays) if rng.random() < 0.6 else rng.choice(others)
                        for _ in range(rng.randint(1, 3))]
                try:
                    internals.call_builtin_raw(name, *args)
                except Exception:  # only the arrays matter here
                    pass
    finally:
        logging.disable(logging.NOTSET)
    for a, b in zip(arrays, before):
        assert a.dtype == b.dtype and np.array_equal(a, b, equal_nan=True)


@pytest.mark.parametrize("formula", [
    "a * 2 + a", "-a", "sort(a)", "clip(a, 0, 1)", "cumsum(a)", "round(a, 1)", "a if a > 0 else 0",
    "shift(a, 1)", "log(a)", "reverse(a)", "abs(a)", "cast_float(a, 0)",
])
def test_formulas_leave_the_callers_array_as_it_was(formula):
    for a in (np.array([3.5, -1.0, np.nan, 0.25, np.inf, -np.inf, 2.0]), np.array([3, -1, 0, 7, -2**63, 2**63 - 1]),
              np.array([True, False, False, True, True, False, True])):
        before = a.copy()
        try:
            Expression().solve(formula, {"a": a})
        except Exception:
            pass
        assert np.array_equal(a, before, equal_nan=a.dtype.kind == "f")


def test_the_engine_lets_go_of_the_array():
    e = Expression()
    a = np.arange(10000, dtype=float)  # long enough to evaluate without the GIL
    held = sys.getrefcount(a)
    assert e.solve("a * 2", {"a": a})[:2] == [0.0, 2.0]
    assert e.solve("log(a)", {"a": a})[1] == 0.0
    with pytest.raises(Exception):
        e.solve("a + undefined_function(a)", {"a": a})
    internals.call_builtin_raw("sum", a)
    assert sys.getrefcount(a) == held
    i = np.arange(10000)
    held = sys.getrefcount(i)
    assert e.solve("i * 2", {"i": i})[:2] == [0, 2]
    assert sys.getrefcount(i) == held
    m = np.arange(10000) % 3 == 0
    held = sys.getrefcount(m)
    assert e.solve("any(m)", {"m": m}) is True
    assert e.solve("filter(i, m)", {"i": i, "m": m})[:2] == [0, 3]
    assert sys.getrefcount(m) == held


def test_results_do_not_follow_later_changes_to_the_array():
    a = np.array([1.0, 2.0, 3.0])
    result = Expression().solve("a + 0", {"a": a})
    a[:] = 0.0
    assert result == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("array", [
    np.array([0, 1, 2, 255, 0], np.uint8).view(bool),  # bytes beyond 1 through a view: true, as numpy reads them
    np.array([0] * 70_000 + [0, 4], np.uint8).view(bool),  # one such byte, after the first block
    np.array([True, False, True, True, False])[::-2],
    np.arange(70_000) % 7 == 3,  # more than one block
    np.zeros(70_000, bool),
    np.array([], bool),
])
def test_bool_arrays_read_as_numpy_reads_them(array):
    e = Expression()
    values = [bool(v) for v in array]
    assert e.solve("m", {"m": array}) == values
    assert e.solve("any(m)", {"m": array}) == any(values)
    assert e.solve("all(m)", {"m": array}) == all(values)
    assert e.solve("sum(m)", {"m": array}) == sum(values)
    assert e.solve("m == True", {"m": array}) == values
    positions = np.arange(len(array))
    assert e.solve("filter(i, m)", {"i": positions, "m": array}) == [k for k, v in enumerate(values) if v]
    assert e.solve("where_np(m, i, -1)", {"i": positions, "m": array}) == [k if v else -1 for k, v in enumerate(values)]


@pytest.mark.parametrize("n", [1, 4095, 4096, 4097, 70_001])
@pytest.mark.parametrize("formula", ["m", "i > 0"])
def test_bool_answers_let_go_of_the_references_they_took(formula, n):
    # An answer's references to True and False are counted in bulk.
    e = Expression()
    variables = {"m": np.arange(n) % 3 == 0, "i": np.arange(n) % 5 - 1}
    e.solve(formula, variables)  # a first call may keep either in a cache
    # Garbage of earlier tests in this process, collected mid-loop, would let
    # go of references to True and False that are none of the engine's.
    gc.collect()
    gc.disable()
    try:
        held = sys.getrefcount(True), sys.getrefcount(False)
        for _ in range(3):
            assert e.solve(formula, variables) == eval(formula, {}, variables).tolist()
        assert (sys.getrefcount(True), sys.getrefcount(False)) == held
    finally:
        gc.enable()
