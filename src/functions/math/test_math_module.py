"""The math module's members: names, parameters and defaults as formulas reach them."""
import pytest

from expression import Expression
from expression import _internals as internals

ENGINE = Expression()

# name: (required, optional) parameter counts
MEMBERS = {
    "cast_float": (1, 1), "drop_nan": (1, 0), "round": (1, 1), "floor": (1, 1), "ceil": (1, 1), "fix": (1, 1),
    "rint": (1, 0), "clip": (1, 2), "sum": (1, 0), "cumsum": (1, 0), "prod": (1, 0), "cumprod": (1, 0),
    "diff": (1, 0), "exp": (1, 0), "log": (1, 0), "log2": (1, 0), "log10": (1, 0), "power": (2, 0),
    "square": (1, 0), "sqrt": (1, 0), "cbrt": (1, 0), "abs": (1, 0), "absmax": (1, 1), "sign": (1, 0),
    "max": (1, 1), "min": (1, 1), "percentile": (2, 1), "quantile": (2, 1), "median": (1, 0), "average": (1, 1),
    "mean": (1, 0), "std": (1, 0), "var": (1, 0), "to_float_fixed": (2, 0), "round_down": (1, 1),
    "round_up": (1, 1),
}


@pytest.mark.parametrize("name,counts", MEMBERS.items())
def test_argument_counts_are_checked_by_the_call_in_the_hosts_words(name, counts):
    required, optional = counts
    with pytest.raises(TypeError, match=f"func_{name}\\(\\) takes"):
        internals.call_builtin(name, *([[1.0]] * (required + optional + 1)))
    with pytest.raises(TypeError, match=f"func_{name}\\(\\) missing {required} required positional argument"):
        internals.call_builtin(name)


@pytest.mark.parametrize("formula,expected", [
    ("round(2.567)", 3.0), ("round(2.567, 0)", 3.0), ("floor(2.567)", 2.0), ("ceil(2.567)", 3.0), ("fix(-2.567)", -2.0),
    ("round_down(2.567)", 2.0), ("round_up(2.567)", 3.0), ("max([])", 0.0), ("min([])", 0.0), ("absmax([])", 0.0),
    ("percentile([1, 2, 3, 4], 50)", 2.5), ("average([1, 2])", 1.5),
])
def test_defaults(formula, expected):
    got = ENGINE.solve(formula, {})
    assert got == expected and type(got) is type(expected)
