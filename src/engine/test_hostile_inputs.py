"""Inputs chosen to break the engine: keys crafted to collide in a hash, and
integers beyond the float range in `//` and `%`.

Python's own set and int are the oracles.
"""
import math

import numpy as np
import pytest

from expression import Expression

ENGINE = Expression()

# A prime bucket count of a hash set of ~100 000 keys: under the identity hash
# of integers, every multiple of it lands in one bucket.
P = 172933
N = 20_000


def members(left, right):
    """Python's answer, NaN never being a member (not even the same object)."""
    keys = set(right)

    def one(x):
        return not (isinstance(x, float) and math.isnan(x)) and x in keys

    return [one(x) for x in left] if isinstance(left, list) else one(left)


def crafted_ints():
    right = np.arange(N) * P
    return np.arange(N // 2, N + N // 2) * P, right  # half of them members


def crafted_floats():
    left, right = crafted_ints()
    return left.astype(float), right.astype(float)


def crafted_lists():
    left, right = crafted_ints()
    return left.tolist(), right.tolist()


def crafted_mixed():
    left, right = crafted_ints()
    extras = [True, 0.0, -0.0, 2.5, math.inf, "x", "", None, 2**70, -(2**70), float(2**80), math.nan]
    return left.tolist()[:2000] + extras + [1, 1.0, "y", 3.5, 2**71], right.tolist() + extras


def crafted_single_member():
    _, right = crafted_ints()
    return int(right[N // 2]), right


def crafted_single_stranger():
    _, right = crafted_ints()
    return int(right[N // 2]) + 1, right.astype(float)


@pytest.mark.parametrize("make", [crafted_ints, crafted_floats, crafted_lists, crafted_mixed, crafted_single_member,
                                  crafted_single_stranger])
@pytest.mark.parametrize("negate", [False, True])
def test_membership_of_keys_crafted_to_collide(make, negate):
    left, right = make()
    formula = "a not in b" if negate else "a in b"
    got = ENGINE.solve(formula, {"a": left, "b": right})
    as_list = lambda v: v.tolist() if isinstance(v, np.ndarray) else v
    expected = members(as_list(left) if isinstance(left, np.ndarray) else left, as_list(right))
    if isinstance(expected, list):
        expected = [e != negate for e in expected]
        assert got == expected
        assert sum(expected) not in (0, len(expected))  # both answers occur
    else:
        assert got is (expected != negate)


TOO_BIG = "int too large to convert to float"


@pytest.mark.parametrize("formula,values", [
    ("a // 1", {"a": 10**400}),
    ("a // b", {"a": -(10**400), "b": 3}),
    ("a % b", {"a": 10**400, "b": 10**401}),
    ("a % b", {"a": -(10**400), "b": -(10**401)}),
    ("[a] // 1", {"a": 10**400}),
    ("[1, a] // 1", {"a": 10**400}),
    ("[a] % [b]", {"a": 10**400, "b": 10**401}),
    ("a // 1", {"a": np.array([7, 10**400], dtype=object)}),
    ("a % b", {"a": [1, 10**400], "b": 10**401}),
])
def test_integer_results_beyond_the_float_range_are_refused(formula, values):
    with pytest.raises(OverflowError) as info:
        ENGINE.solve(formula, values)
    assert str(info.value) == TOO_BIG


@pytest.mark.parametrize("formula,values,expected", [
    ("a // 2", {"a": 10**30}, float(10**30 // 2)),
    ("a % b", {"a": 10**300, "b": 10**301}, float(10**300)),
    ("[a] // 2", {"a": 10**30}, [10**30 // 2]),
    ("a // 0", {"a": np.array([1.0, 2.0])}, [0.0, 0.0]),
])
def test_integer_results_within_the_float_range_and_division_by_zero_still_convert(formula, values, expected):
    assert ENGINE.solve(formula, values) == expected
