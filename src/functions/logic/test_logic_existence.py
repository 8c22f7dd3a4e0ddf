"""exists and is_empty: one plain boolean per value, a boolean array per array."""
import numpy as np
import pytest

from expected_values import same
from expression import Expression
from expression import _internals as internals

NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("value,exists,empty", [
    (None, False, True), ("", True, True), (NAN, True, True), (INF, True, True), (-INF, True, True),
    (np.float64("nan"), True, True), (np.float64("inf"), True, True),
    # Every float kind's NaN and infinities alike, not float64's alone.
    (np.float32("nan"), True, True), (np.float16("nan"), True, True), (np.float32("-inf"), True, True),
    (np.float16("inf"), True, True), (np.float32(1.5), True, False), (np.float16(0.0), True, False),
    (1.0, True, False), (3.14, True, False), (0, True, False), (-1, True, False), (True, True, False),
    (False, True, False), ("Any", True, False), ("nan", True, False), (np.str_(""), True, True),
    ((), True, False), (np.bool_(False), True, False),
])
def test_single_values_give_plain_booleans(value, exists, empty):
    same(internals.call_builtin_raw("exists", value), exists)
    same(internals.call_builtin_raw("is_empty", value), empty)


@pytest.mark.parametrize("given,exists,empty", [
    (np.array([None, "Any", True, False, 0, 1, -1, 3.14], dtype=object),
     [False] + [True] * 7, [True] + [False] * 7),
    (np.array(["", None, 1.0, NAN, INF], dtype=object), [True, False, True, True, True],
     [True, True, False, True, True]),
    (np.array([1.0, NAN, -INF]), [True, True, True], [False, True, True]),
    (np.array(["a", ""]), [True, True], [False, True]),
    (np.array([1, 0]), [True, True], [False, False]),
    (np.array([True, False]), [True, True], [False, False]),
])
def test_arrays_give_boolean_arrays(given, exists, empty):
    same(internals.call_builtin_raw("exists", given), np.array(exists))
    same(internals.call_builtin_raw("is_empty", given), np.array(empty))


@pytest.mark.parametrize("name", ["exists", "is_empty"])
def test_refusals_and_the_empty_array(name):
    same(internals.call_builtin_raw(name, np.array([])), np.array([]))
    with pytest.raises(ValueError, match="^Input value must be a a NumPy array.$"):
        internals.call_builtin(name, [])
    with pytest.raises(TypeError) as e:
        internals.call_builtin(name, [], 2)
    assert str(e.value) == f"func_{name} takes 1 arguments but 2 was given."
    with pytest.raises(TypeError):
        internals.call_builtin(name)


# A text column read in its storage answers as its elements one by one do:
# None and empty texts are empty, in one-byte and wide columns, lists and object arrays.
@pytest.mark.parametrize("texts", [
    [None, "", "a", "", None],
    ["\u20ac", "", None, " "],
    ["", "x"],
])
@pytest.mark.parametrize("form", [list, lambda t: np.array(t, dtype=object)])
def test_is_empty_of_text_columns(texts, form):
    assert list(Expression().solve("is_empty(s)", {"s": form(texts)})) == [t is None or t == "" for t in texts]
