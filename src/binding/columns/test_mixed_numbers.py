"""Lists of ints mixed with floats (and bools) in and out of solve. numpy reads
such a list as a float64 array, and so does the engine, straight from the
list; every formula answers what it answers for the same values read one at a
time, and where that is a float column, what it answers for the list of the
same values as floats. Lists numpy reads otherwise (an int beyond int64, a
None among them, an object array) answer as they did."""
import math

import numpy as np
import pytest

from expression import Expression
from general_path import Float, Int, check, same

engine = Expression()


LONG = [i if i % 2 else i + 0.5 for i in range(20_000)]  # crosses the reader's polls

# name: (column, whether it is read as a float64 array)
COLUMNS = {
    "float first": ([0.5, 1, -2, 3.25, 0, 7], True),
    "int first": ([1, 2.5, 3, -4, 0.0, 6], True),
    "float last": ([1, 2, 3, 4, 5, 6.5], True),
    "bools among them": ([True, 1.5, False, 2, 3.0, True], True),
    "bool first, then ints": ([False, 1, 2, 0.25], True),
    "beyond 2**53": ([2**53 + 1, 0.5, -(2**53) - 3, 2**62 + 1, 9007199254740993], True),
    "int64 limits": ([2**63 - 1, -(2**63), 1.5], True),
    "NaN, inf and -0.0": ([1, math.nan, -0.0, 2, math.inf, 0, -math.inf], True),
    "tuple": ((1, 2.5, 3), True),
    "long": (LONG, True),
    # Past the first of the reader's polls (every 4 096 items), at and beside a poll's stretch's edges.
    "bools, then a float": ([True, False] * 2500 + [0.5, True], True),
    "bools, then a float at a stretch's end": ([False, True] * 2047 + [True, 0.5, True], True),
    "floats, then an int past a poll": ([0.25] * 4096 + [3, 1.5], True),
    "bools alone": ([i % 3 == 0 for i in range(9000)], False),
    "bools, then None": ([True] * 5000 + [None, False], False),
    "bools, then a numpy bool": ([True] * 4097 + [np.bool_(False)], False),
    "floats with None every 7th": ([None if i % 7 == 0 else i / 4 for i in range(9000)], False),
    # numpy reads these as floats too, but the general path decides: ints
    # beyond int64 are read one value at a time, as they were.
    "beyond int64, below 2**64": ([2**63, 1.5, 2**64 - 1], True),
    "below int64": ([-(2**63) - 1, 0.5], False),
    "beyond 2**64": ([2**70, 1.5], False),
    "int subclass": ([Int(3), 1.5, 2], True),
    "float subclass": ([Float(0.5), 1, 2], True),
    "numpy float among them": ([1, np.float64(1.5), 2], True),
    "None among them": ([1, None, 2.5, 3], False),
    "None first": ([None, 1, 2.5], False),
    "floats, then None and an int": ([1.5, None, 2], False),
    "ints and bools alone": ([1, True, 2, False], False),
    "object array": (np.array([1, 2.5, 3, -1], dtype=object), False),
    "object array with None": (np.array([1, None, 2.5], dtype=object), False),
}
FLOAT_COLUMNS = [k for k, (_, floats) in COLUMNS.items() if floats]

FORMULAS = ["a", "a * 2 + 1", "prod(a)", "cumsum(a)", "shift_(a, 1)", "sort(a)", "sum(a)", "round(a, 1)", "a > 1",
            "unique(a)", "len(a)", "max(a)", "a + a", "filter(a, a > 1)"]


@pytest.mark.parametrize("name", COLUMNS)
@pytest.mark.parametrize("formula", FORMULAS)
def test_answers_as_values_read_one_at_a_time(formula, name):
    check(formula, COLUMNS[name][0], ("a",))


@pytest.mark.parametrize("name", FLOAT_COLUMNS)
@pytest.mark.parametrize("formula", FORMULAS)
def test_answers_as_the_same_values_as_floats(formula, name):
    column, _ = COLUMNS[name]
    check(formula, column, ("a",), reference=[float(v) for v in column])


@pytest.mark.parametrize("name", FLOAT_COLUMNS)
def test_numpy_reads_them_as_floats(name):
    column, _ = COLUMNS[name]
    values = np.array(column)
    assert values.dtype == np.float64
    as_list = [v if math.isfinite(v) else None for v in values.tolist()]  # non-finite floats leave as None
    assert same(engine.solve("a", {"a": column}), as_list)
    assert same(engine.solve("a * 2 + 1", {"a": column}),
                [v if math.isfinite(v) else None for v in (values * 2 + 1).tolist()])
    assert engine.solve("a > 1", {"a": column}) == (values > 1).tolist()


@pytest.mark.parametrize("column,expected", [
    ([1, 2.5, 3], [1.0, 2.5, 3.0]),
    ([True, 0.5], [1.0, 0.5]),
    ([2**53 + 1, 0.5], [float(2**53), 0.5]),  # rounded to the nearest float, ties to even
    ([1, None, 2.5], [1, None, 2.5]),  # an object column keeps its ints
    ([2**70, 1.5], [2**70, 1.5]),  # numpy's object array, the ints kept
])
def test_the_variable_comes_back(column, expected):
    got = engine.solve("a", {"a": column})
    assert same(got, expected), got

