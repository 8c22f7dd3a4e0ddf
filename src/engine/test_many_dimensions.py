"""Arrays of three and more dimensions inside a formula, judged against numpy.

Array literals nest as deep as numpy allows, built inner first as the
evaluator builds them, and every operation that takes a two-dimensional array
takes deeper ones with numpy's answer. `solve` still refuses a result of two or
more dimensions (with rows), so a deep result is judged by the refusal's text,
which prints numpy's expected array and so shows its shape, and by its elements,
flattened by `repeat(..., 1)`.
"""
import numpy as np
import pytest

from expected_values import external, typed
from expression import Expression

ENGINE = Expression()

# numpy 1.24 warns where 1.26 compares texts with numbers element by element; both answer alike here.
pytestmark = pytest.mark.filterwarnings("ignore:elementwise comparison failed:FutureWarning")


def solve(formula, args=None):
    return ENGINE.solve(formula, {} if args is None else args)


def built(nested):
    """An array literal's value: each inner literal made an array first."""
    if isinstance(nested, list):
        return np.array([built(x) for x in nested])
    return nested


def literal(value):
    """The formula text of a nested list or an array."""
    if isinstance(value, np.ndarray):
        value = value.tolist()
    if isinstance(value, list):
        return "[" + ", ".join(literal(x) for x in value) + "]"
    if isinstance(value, str):
        return '"' + value + '"'
    return repr(value)


INPUTS = {
    "ints 2x3x4": np.arange(-6, 18).reshape(2, 3, 4).tolist(),
    "floats 2x1x3x2": ((np.arange(12).reshape(2, 1, 3, 2) - 4) / 2).tolist(),
    "bools 2x3x2": (np.arange(12).reshape(2, 3, 2) % 3 == 0).tolist(),
    "texts 2x2x2": [[["a", "bc"], ["", "d"]], [["ef", "g"], ["h", "ij"]]],
    "objects 2x2x2": [[[1, None], [2, None]], [[None, 3], [None, 4]]],
    "ints 2x2x1x3": np.arange(12).reshape(2, 2, 1, 3).tolist(),
}


def pattern(shape):
    """A boolean array of the shape, every third element true."""
    return np.arange(int(np.prod(shape))).reshape(shape) % 3 == 1


def at(a, row, col=None):
    """The built-in `at`: None where the position cannot be read."""
    try:
        return a[row] if col is None else a[row][col]
    except (IndexError, TypeError):
        return None


def shifted(a, window, fill=None):
    """The built-in `shift`: along the first axis, the array's kind kept where the fill casts safely to it."""
    stands_for = {type(None): object, bool: np.bool_, int: np.int64, float: np.float64, str: np.str_}
    kind = a.dtype if np.can_cast(stands_for[type(fill)], a.dtype) else object
    out, source = np.empty(a.shape, kind), a.astype(kind)
    for i in range(len(a)):
        out[i] = source[i - window] if 0 <= i - window < len(a) else fill
    return out


def trimmed(a, value, mode="fb"):
    """The built-in `trim`: numpy's argmax of the differences from each end, as item positions;
    nothing left where nothing differs (the engine's mend, where numpy would keep all)."""
    if not np.any(a != value):
        return a[:0]
    start = int(np.argmax(a != value)) if "f" in mode else 0
    return a[start:len(a) - int(np.argmax(a[::-1] != value)) if "b" in mode else len(a)]


def mapped(a, mask, value):
    """The built-in `map` of one pair: the array itself, written where the mask selects."""
    a = a.copy()
    a[mask] = value
    return a


def within_in(left, right):
    """The `in` operator: membership in the set of the right array's items, per item of a left array."""
    if isinstance(right, np.ndarray):
        right = set(right)
    if isinstance(left, np.ndarray):
        return np.array([x in right for x in left])
    return left in right


# (formula, with {a} the input's literal and {m} a boolean literal of its shape; numpy's answer)
OPERATIONS = [
    ("{a}", lambda a: a),
    ("at({a}, 1)", lambda a: at(a, 1)),
    ("at({a}, -1)", lambda a: at(a, -1)),
    ("at({a}, 0, 1)", lambda a: at(a, 0, 1)),
    ("at(at(at({a}, 1), 0), 1)", lambda a: at(at(at(a, 1), 0), 1)),
    ("at({a}, 2)", lambda a: None),
    ("first({a})", lambda a: a[0]),
    ("last({a})", lambda a: a[-1]),
    ("len({a})", len),
    ("count(at({a}, 0))", lambda a: len(a[0])),
    ("slice({a}, 1)", lambda a: a[1:]),
    ("slice({a}, None, None, -1)", lambda a: a[::-1]),
    ("filter({a}, 1)", lambda a: a[1]),
    ("filter({a}, [1, 0, -1])", lambda a: a[[1, 0, -1]]),
    ("filter({a}, [[1], [0]])", lambda a: a[np.array([[1], [0]])]),
    ("filter({a}, [False, True])", lambda a: a[np.array([False, True])]),
    ("filter({a}, [False, False])", lambda a: a[np.array([False, False])]),
    ("filter({a}, at({m}, 0))", lambda a: a[pattern(a.shape)[0]]),
    ("filter({a}, [at(at({m}, 0), 0), at(at({m}, 1), 0)])", lambda a: a[pattern(a.shape)[:, 0]]),
    ("filter({a}, {m})", lambda a: a[pattern(a.shape)]),
    ("filter({a}, [True, False, True])", lambda a: a[np.array([True, False, True])]),
    ("{a} + {a}", lambda a: a + a),
    ("{a} - 1", lambda a: a - 1),
    ("-{a}", lambda a: -a),
    ("{a} * at(at({a}, 1), 0)", lambda a: a * a[1][0]),
    ("at({a}, 0) * {a}", lambda a: a[0] * a),
    ("{a} / 2", lambda a: a / 2),
    ("{a} + [1, 2, 3, 4, 5, 6, 7]", lambda a: a + np.array([1, 2, 3, 4, 5, 6, 7])),
    ("{a} > 1", lambda a: a > 1),
    ("{a} == at({a}, 1)", lambda a: a == a[1]),
    ("{a} != at({a}, 0)", lambda a: a != a[0]),
    ("not {m}", lambda a: np.logical_not(pattern(a.shape))),
    ("{m} and at({m}, 1)", lambda a: np.logical_and(pattern(a.shape), pattern(a.shape)[1])),
    ("{m} or {m}", lambda a: np.logical_or(pattern(a.shape), pattern(a.shape))),
    ("{a} in [1, 2]", lambda a: within_in(a, np.array([1, 2]))),
    ("1 in {a}", lambda a: within_in(1, a)),
    ("1 not in {a}", lambda a: not within_in(1, a)),
    ("tile({a}, 2)", lambda a: np.tile(a, 2)),
    ("tile({a}, 0)", lambda a: np.tile(a, 0)),
    ("repeat({a}, 2)", lambda a: np.repeat(a, 2)),
    ("resize({a}, 5)", lambda a: np.resize(a, 5)),
    ("flip({a})", np.flip),
    ("roll({a}, 3)", lambda a: np.roll(a, 3)),
    ("roll({a}, -1)", lambda a: np.roll(a, -1)),
    ("shift({a}, 1)", lambda a: shifted(a, 1)),
    ("shift({a}, -1, True)", lambda a: shifted(a, -1, True)),
    ("map({a}, [False, True], at({a}, 0))", lambda a: mapped(a, np.array([False, True]), a[0])),
    ("trim({a}, \"fb\", 1)", lambda a: trimmed(a, 1)),
    ("trim({a}, \"b\", at({a}, 1))", lambda a: trimmed(a, a[1], "b")),
    ("trim({a}, \"f\", at({a}, 0))", lambda a: trimmed(a, a[0], "f")),
    ("map({a}, 1, at(at({a}, 0), 0))", lambda a: mapped(a, 1, a[0][0])),
    ("map({a}, [True, True], at(at(at({a}, 0), 0), 0))", lambda a: mapped(a, np.array([True, True]), a[0][0][0])),
    ("map({a}, {m}, at({a}, 0, 1))", lambda a: mapped(a, pattern(a.shape), at(a, 0, 1))),
    ("map({a}, at({m}, 0), at({a}, 1))", lambda a: mapped(a, pattern(a.shape)[0], a[1])),
    ("map({a}, [True, False], [1, 2, 3, 4, 5])", lambda a: mapped(a, np.array([True, False]), np.arange(1, 6))),
    ("concatenate({a}, {a})", lambda a: np.concatenate([a, a])),
    ("concatenate({a}, at({a}, 0))", lambda a: np.concatenate([a, a[0]])),
    ("concatenate({a}, [at({a}, 0, 0)])", lambda a: np.concatenate([a, np.array([a[0][0]])])),
    ("append({a}, 1)", lambda a: np.append(a, 1)),
    # `insert` flattens the values it inserts as it flattens the array.
    ("insert({a}, 2, at({a}, 1))", lambda a: np.insert(a, 2, a[1].ravel())),
    ("delete({a}, [0, 2])", lambda a: np.delete(a, [0, 2])),
    ("where_np({m}, {a}, at({a}, 0))", lambda a: np.where(pattern(a.shape), a, a[0])),
    # The truth of the answer: which true or false value an object array gives is the engine's own.
    ("not not all({a})", lambda a: all(map(bool, a.ravel().tolist()))),
    ("not not any({a})", lambda a: any(map(bool, a.ravel().tolist()))),
    ("all(at({a}, 0) == at({a}, 0))", lambda a: np.all(a[0] == a[0])),
]


def numpy_answer(operation, a):
    try:
        return operation(a), None
    except (TypeError, ValueError, IndexError) as e:
        return None, e


def check(formula, expected, error):
    if error is not None:
        # numpy's own exception classes (a ufunc without a loop) derive from the builtin ones;
        # the wording of a refused kind differs between numpy's versions, that of shapes does not.
        kind = next(k for k in (TypeError, ValueError, IndexError) if isinstance(error, k))
        with pytest.raises(kind) as info:
            solve(formula)
        if kind is not TypeError:
            assert str(info.value) == str(error)
        return
    if isinstance(expected, np.ndarray) and expected.ndim >= 2 and len(expected) > 0:
        with pytest.raises(ValueError) as info:
            solve(formula)
        assert str(info.value) == f"Invalid type for vectorial argument None, {expected}, <class 'numpy.ndarray'>"
        assert typed(solve(f"repeat({formula}, 1)")) == typed(external(expected.ravel()))
        return
    assert typed(solve(formula)) == typed(external(expected))


@pytest.mark.parametrize("form,operation", OPERATIONS, ids=[form for form, _ in OPERATIONS])
@pytest.mark.parametrize("name", list(INPUTS))
def test_operations_on_deep_arrays_agree_with_numpy(name, form, operation):
    nested = INPUTS[name]
    a = built(nested)
    formula = form.format(a=literal(nested), m=literal(pattern(a.shape)))
    expected, error = numpy_answer(operation, a)
    check(formula, expected, error)


def test_a_deep_literal_is_a_legal_value_until_the_end():
    assert solve("at(at([[[1, 2]]], 0), 0)") == [1, 2]
    assert solve("at(x + [[[1], [2]]], 0, 1)", {"x": [10, 20, 30]}) == [12, 22, 32]
    assert solve("len([[[[[]]]]])") == 1
    assert solve("repeat([[[[[]]]]], 1)") == []


@pytest.mark.parametrize("depth", [3, 4, 31, 32, 33, 40])
def test_nesting_is_bounded_by_numpy(depth):
    formula = "[" * depth + "1" + "]" * depth
    expected, error = numpy_answer(lambda a: built(eval(formula)), None)
    check(formula, expected, error)
    if error is None:
        # Read back down to the one element.
        assert solve("at(" * (depth - 1) + formula + ", 0)" * (depth - 1)) == [1]


def test_a_variable_broadcasts_against_a_deep_literal():
    x = [0.5, 1.5, 2.5, 3.5]
    a = built(INPUTS["ints 2x3x4"])
    expected = a * np.array(x) - np.array(x)
    with pytest.raises(ValueError) as info:
        solve(f"{literal(a)} * x - x", {"x": x})
    assert str(info.value) == f"Invalid type for vectorial argument None, {expected}, <class 'numpy.ndarray'>"
    assert solve(f"at({literal(a)} * x - x, 1, 2)", {"x": x}) == expected[1][2].tolist()


@pytest.mark.parametrize("shape", [(2, 2, 30), (2, 3, 200), (11, 10, 10), (3, 1, 2, 2)])
def test_deep_results_print_as_numpy_prints_them(shape):
    # Long rows wrap; beyond 1000 elements numpy summarises every axis to its edge items.
    nested = (np.arange(int(np.prod(shape))).reshape(shape) * 1.25 - 7).tolist()
    check(literal(nested), built(nested), None)
