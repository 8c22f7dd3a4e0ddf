"""cast_string and drop_nas."""
import datetime

import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals

D = datetime.date(2023, 12, 3)
DT = datetime.datetime(2023, 12, 3, 15, 30)
objects = lambda *v: np.array(list(v), dtype=object)


@pytest.mark.parametrize("args,expected", [
    ((None,), None),
    ((None, "default"), np.str_("default")),
    ((None, 0), 0),
    ((123,), np.str_("123")),
    ((123.45,), np.str_("123.45")),
    ((False,), np.str_("False")),
    ((True,), np.str_("True")),
    (("abc",), np.str_("abc")),
    ((float("nan"),), np.str_("nan")),
    ((D,), np.str_("20231203")),
    ((DT,), np.str_("20231203 15:30:00")),
    ((np.array([], dtype="<U1"),), np.array([], dtype="<U1")),
    ((np.array([], dtype="<U1"), "default"), np.array([], dtype="<U1")),
    ((objects(None, None, None),), objects(None, None, None)),
    ((objects(None, None, None), "default"), np.array(["default"] * 3)),
    ((objects(1, 2, None, "abc", False, True, D, DT), "default"),
     np.array(["1", "2", "default", "abc", "False", "True", "20231203", "20231203 15:30:00"])),
    ((objects(None, "a"),), objects(None, "a")),
    ((objects(None, "a"), "x"), np.array(["x", "a"])),
    ((objects(None, "a"), 0), objects(0, "a")),
    ((np.array(["a", "bb"], dtype="<U10"),), np.array(["a", "bb"])),
    ((["a", None],), objects("a", None)),
])
def test_cast_string(args, expected):
    same(internals.call_builtin_raw("cast_string", *args), expected)


@pytest.mark.parametrize("arr,expected", [
    (np.array([], dtype="<U1"), np.array([], dtype=float)),
    (objects(None, None), np.array([], dtype=float)),
    (objects(1, "abc", None, "123", False, True), np.array(["abc", "123"])),
    (np.array(["abc", "123"]), np.array(["abc", "123"])),
    (objects(1, 2, 3, D, DT), np.array([], dtype=float)),
    (["a", 1, "b", 2], np.array(["a", "b"])),
    ("abc", np.array(["a", "b", "c"])),
    ("", np.array([], dtype=float)),
    (objects("", "None", "nan", float("nan")), np.array(["", "None", "nan"])),
])
def test_drop_nas(arr, expected):
    same(internals.call_builtin_raw("drop_nas", arr), expected)


@pytest.mark.parametrize("value,message", [(5, "'int' object is not iterable"),
                                           (None, "'NoneType' object is not iterable"),
                                           (True, "'bool' object is not iterable")])
def test_drop_nas_refuses_what_is_not_a_sequence(value, message):
    with pytest.raises(TypeError, match=message):
        internals.call_builtin("drop_nas", value)


def test_drop_nas_after_swapcase_in_a_formula():
    from expression import Expression
    assert Expression().solve("drop_nas(swapcase(X))", {"X": ["Ab", None]}) == ["aB"]


@pytest.mark.parametrize("column", [
    ["ab", None, "c", None, "ab"],
    [None, None],
    ["ab", "c"],
    ["ab", None, "日本"],
    ["x" * 300, None, "y" * 400],
])
@pytest.mark.parametrize("held", [list, lambda v: np.array(v, dtype=object)], ids=["list", "object array"])
def test_drop_nas_keeps_the_callers_texts_in_every_form_of_column(column, held):
    from expression import Expression
    kept = [t for t in column if t is not None]
    answer = Expression().solve("drop_nas(s)", {"s": held(column)})
    assert answer == kept
    if all(t.isascii() for t in kept):
        assert all(a is b for a, b in zip(answer, kept))
    assert Expression().solve("upper(drop_nas(s))", {"s": held(column)}) == [t.upper() for t in kept]
