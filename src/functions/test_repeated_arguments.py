"""One column passed as two or three arguments of a built-in (`match(a, a)`):
every built-in of that arity, over each form a caller hands a column over in,
answers what it answers with equal copies in the other places. Each argument
reads the same array, one through its packed forms while another builds its
values; the copies are arrays of their own. (The sanitizer build runs this
suite too: a reader of freed forms shows there.)"""
import logging

import numpy as np
import pytest

from _expression import _functions
from general_path import outcome, same

TEXTS = ["a", "b", "ab", "20240131", "\xe9", "a", "None", ""]
COLUMNS = {
    "list of texts": TEXTS,
    "list of texts with None": ["a", None, "\xe9", "b"] * 2,
    "list of wide texts with None": ["a", None, "\u20ac", "b", "ab"],
    "object array of texts": np.array(TEXTS, dtype=object),
    "object array of texts with None": np.array(["a", None, "ab", "20240131"], dtype=object),
    "numpy texts": np.array(TEXTS),
    "list of floats with None": [1.5, None, -2.0, 0.0, 3.0],
    "list of ints with None": [1, None, 3, -2, 2],
    "object array of floats": np.array([1.5, 2.5, -1.0, 0.0], dtype=object),
    "object array of ints": np.array([1, 2, 3, 0], dtype=object),
    "numpy floats": np.array([1.5, 2.5, -1.0, 0.0]),
    "numpy ints": np.array([1, 2, 3, 0]),
    "list of bools": [True, False, True],
}


def positional_range(builtin):
    """How many positional arguments the built-in takes: (fewest, most); most is None for any number."""
    parameters = (builtin.wrapped or builtin).parameters
    fewest = most = 0
    for _, kind, has_default, _ in parameters:
        if kind == "VAR_POSITIONAL":
            return fewest, None
        if kind == "POSITIONAL_OR_KEYWORD":
            most += 1
            fewest += not has_default
    return fewest, most


def built_ins_taking(count):
    """The registry's names of the built-ins that take `count` positional arguments."""
    names = []
    for _, members in _functions.modules():
        for member, builtin in members:
            fewest, most = positional_range(builtin)
            if fewest <= count and (most is None or count <= most):
                names.append(member.removeprefix("func_"))
    return sorted(set(names))


def copy(column):
    return column.copy() if isinstance(column, np.ndarray) else list(column)


@pytest.fixture(autouse=True)
def quiet_log():
    logging.disable(logging.CRITICAL)  # the casts' warnings for each element
    yield
    logging.disable(logging.NOTSET)


@pytest.mark.parametrize("count", [2, 3])
@pytest.mark.parametrize("form", COLUMNS)
def test_a_column_passed_twice_answers_as_equal_copies(form, count):
    column = COLUMNS[form]
    names = ["a", "b", "c"][:count]
    copies = {name: copy(column) for name in names}
    differ = []
    for name in built_ins_taking(count):
        with_copies = outcome(f"{name}({', '.join(names)})", copies)
        if not same(with_copies, outcome(f"{name}({', '.join(names)})", copies)):
            continue  # an answer of its own each time (random, the clock)
        repeated = outcome(f"{name}({', '.join(['a'] * count)})", {"a": column})
        if not same(repeated, with_copies):
            differ.append((name, repeated, with_copies))
    assert differ == []


def test_the_registry_gives_many_built_ins_of_each_arity():
    assert {"match", "concatenate", "str_concat", "filter"} <= set(built_ins_taking(2))
    assert {"where", "concatenate", "replace"} <= set(built_ins_taking(3))
    assert len(built_ins_taking(2)) > 80 and len(built_ins_taking(3)) > 30
