"""Calls of built-in functions through `solve`: how a call evaluates its
arguments and hands them on, and the composite formulas built on `sum`, `at`,
`concatenate`, `round` and friends. Dates and times of day reach the caller
through the date built-ins, so their conversions are checked here too.
"""
import datetime
import re

import numpy as np
import pytest

from expected_values import typed
from expression import Expression

ENGINE = Expression()


def solve(formula, args=None):
    return ENGINE.solve(formula, {} if args is None else args)


CALLS = [
    ("sum([1, 2, 3])", {}, 6),
    ("sum([1, 2])", {}, 3),
    ("sum([1, -2, 3.3])", {}, float(np.nansum(np.array([1, -2, 3.3])))),
    ("sum([])", {}, 0.0),
    ("sum(cumsum([1, 2, 3]))", {}, 10),
    ("cumsum([1, 2, 3])", {}, [1, 3, 6]),
    ("round((1 + 1.5) / 2, 1)", {}, 1.2),
    ("round(1.25, 1)", {}, 1.2),
    ("round(1.234567, 2)", {}, 1.23),
    ("round(a, 'b')", {"a": 1.23456, "b": 3}, 1.235),
    ("exp(1.0)", {}, 2.718281828459045),
    ('to_upper("hello")', {}, "HELLO"),
    ("concatenate(1)", {}, [1]),
    ("concatenate(1, 2)", {}, [1, 2]),
    ("concatenate(1, 2, 3)", {}, [1, 2, 3]),
    ("concatenate([1, 2], [3, 4])", {}, [1, 2, 3, 4]),
    ("at([1, 2, 3], 1)", {}, 2),
    ("at([1, 2, 3], -1)", {}, 3),
    ("at([1, 2, 3], 5)", {}, None),
    ("at([[1, 2], [3, 4]], 0)", {}, [1, 2]),
    ("[sum([1, 2]), sum([3, 4])]", {}, [3, 7]),
    ("sum(x)", {"x": [1.5, 2.5]}, 4.0),
    ("sum(`my col`) + 1", {"my col": (1, 2)}, 4),
]


@pytest.mark.parametrize("formula,args,expected", CALLS, ids=[f for f, _, _ in CALLS])
def test_call(formula, args, expected):
    assert typed(solve(formula, args)) == typed(expected)


def test_numeric_cast_inside_a_sum():
    # the kind of cast_float's number is the numeric wrapper's affair: compare values only
    assert solve("cast_float(1, 0)") == 1
    assert solve("X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]", {"X": 1, "Y": 2}) == [5, 6]


# composite formulas of the built-ins with operators; each agrees with Python's
# reading of the same text where sum is Python's sum, at(a, i) is a[i] and
# concatenate(a, b) is a + b on lists
COMPOSITES = [
    ("sum([1, 2, 3]) if (2 in [1, 2, 3] and not (4 in [1, 2, 3])) else 0", 6),
    ("(at([1, 2, 3], 1) if (3 > 2 and 2 < 5) else 0) + (10 if not (False or 0) else 5)", 12),
    ("at(concatenate([1, 2], [3, 4]), 2) if (sum([1, 2]) == 3) else None", 3),
    ("sum([at([1, 2, 3], 0), at([4, 5, 6], 2)]) if (sum([1, 2]) == 3) else 0", 7),
    ("at(concatenate([1, 2], [3, 4]), 3) + (10 if (sum([1, 2, 3]) > 5) else 0)", 14),
    ("sum([1, 2, 3]) if (2 in [1, 2, 3] and not (4 in [1, 2, 3]) and (1 < 2 if True else False)) else 0", 6),
    ("2 if 1 < sum([1,2]) in [1,True] else 3", 3),
]


def host_reading(formula):
    return eval(formula, {"__builtins__": {}, "sum": sum, "at": lambda a, i: a[i],
                          "concatenate": lambda a, b: a + b})


@pytest.mark.parametrize("formula,expected", COMPOSITES, ids=[f for f, _ in COMPOSITES])
def test_composite_formula(formula, expected):
    result = solve(formula)
    assert typed(result) == typed(expected)
    if "1 < sum" not in formula:  # that one nests its comparisons differently from Python
        assert result == host_reading(formula)


@pytest.mark.parametrize("formula,message", [
    ("sum(d)", "Variable not found: 'd'"),
    ("concatenate(d, unknown(1))", "Variable not found: 'd'"),
    ("concatenate(unknown(1), d)", "Function not found: 'unknown'"),
    ("Sum([1])", "Function not found: 'Sum'"),
])
def test_call_evaluation_order(formula, message):
    with pytest.raises(KeyError) as info:
        solve(formula)
    assert info.value.args == (message,)


def test_a_variable_and_a_built_in_may_share_a_name():
    assert solve("sum(sum)", {"sum": [1, 2, 3]}) == 6
    assert ENGINE.get_tokens("sum(sum)") == frozenset({"sum"})


def test_in_place_mapping_never_reaches_the_callers_array():
    x = np.array([1, 200, -5])
    lst = [1, 2, 3]
    assert solve("map(X, X > 100, 100, X < 0, 0)", {"X": x}) == [1, 100, 0]
    assert x.tolist() == [1, 200, -5]
    assert solve("map(X, X > 2, 0, X > 1, 5)", {"X": lst}) == [1, 5, 5]
    # later reads in the same evaluation see the written elements
    assert solve("map(X, X > 1, 0) + X", {"X": lst}) == [2, 0, 0]
    assert lst == [1, 2, 3]


# --- dates and times of day in results --------------------------------------------


@pytest.mark.parametrize(
    "formula,args,expected",
    [
        ('cast_date("20250704")', {}, "20250704"),
        ('cast_date("20250704 12:30:00")', {}, "20250704 12:30:00"),
        ("cast_date(d)", {"d": "20240229"}, "20240229"),
        ("cast_date(d)", {"d": ["20250704", "20250705 01:02:03"]}, ["20250704", "20250705 01:02:03"]),
        ("cast_date(d)", {"d": np.array(["20250704", "19991231"])}, ["20250704", "19991231"]),
        ("cast_date(d)", {"d": ["20250704", "nonsense"]}, ["20250704", None]),
        ("[cast_date(\"20250704\"), 1, None]", {}, ["20250704", 1, None]),
    ],
)
def test_dates_come_back_as_compact_text(formula, args, expected):
    assert typed(solve(formula, args)) == typed(expected)


def test_today_comes_back_as_compact_text():
    before = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    result = solve("today()")
    after = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    assert re.fullmatch(r"\d{8}", result)
    assert result in (before, after)


def test_now_comes_back_as_compact_text():
    assert re.fullmatch(r"\d{8} \d\d:\d\d:\d\d", solve("now()"))


def test_time_of_day_result_comes_back_as_text():
    # A time of day is a valid result: it leaves as "HH:MM:SS".
    result = solve("time()")
    assert isinstance(result, str) and len(result) == 8 and result[2] == ":" and result[5] == ":"
