"""Length and positional access through formulas and direct calls."""
import numpy as np
import pytest

from expected_values import typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()


@pytest.mark.parametrize("formula,args,expected", [
    ("len(a)", {"a": [1, None, float("nan"), ""]}, 4),
    ("len(a)", {"a": []}, 0),
    ("len(\"héllo\")", {}, 5),
    ("len([[1, 2], [3, 4], [5, 6]])", {}, 3),
])
def test_len(formula, args, expected):
    assert typed(ENGINE.solve(formula, args)) == typed(expected)


@pytest.mark.parametrize("value,message", [
    (5, "object of type 'int' has no len()"),
    (None, "object of type 'NoneType' has no len()"),
    (np.int64(5), "object of type 'numpy.int64' has no len()"),
    (np.array(5), "len() of unsized object"),
])
def test_len_of_unsized_values(value, message):
    with pytest.raises(TypeError) as e:
        internals.call_builtin("len", value)
    assert str(e.value) == message


def test_len_of_plain_sequences_counts_items():
    assert internals.call_builtin("len", [1, [2, 3]]) == 2
    assert internals.call_builtin("len", ()) == 0
