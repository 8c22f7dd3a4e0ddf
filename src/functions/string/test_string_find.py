"""find, rfind, index and rindex."""
import numpy as np
import pytest

from expected_values import same
from expression import _internals as internals

OBJ = lambda *v: np.array(list(v), dtype=object)
MIXED = OBJ(None, "hello", "12345", 12345, False, True)


@pytest.mark.parametrize("name,args,expected", [
    ("find", ("hello world", "world"), 6), ("find", ("hello world", " "), 5), ("find", ("hello world", "earth"), -1),
    ("find", ("12345", 234), 1), ("find", ("", ""), 0), ("find", ("", "a"), -1), ("find", ("a", ""), 0),
    ("find", ("abc", "b", 1, 2), 1), ("find", ("abc", "b", 1, None), 1), ("find", (12345, "23"), 1),
    ("find", (False, "al"), 1), ("find", ("hello world", None), 0), ("find", (float("nan"), "a"), 1),
    ("rfind", ("hello world world", "world"), 12), ("rfind", ("12341234", 1234), 4), ("rfind", ("a", ""), 1),
    ("rfind", ("", ""), 0), ("rfind", ("hello world", None), -1), ("rfind", ("x None", None), 2),
    ("rfind", ("abc", "b", 1, 2), 1),
    ("find", ("abc", "c", -1), 2), ("rfind", ("abc", "c", -1), 2), ("find", ("abc", "", 3), 3),
    ("find", ("abc", "", 4), -1), ("rfind", ("abc", "", 4), -1), ("find", ("abc", "b", 1, 1), -1),
    ("rfind", ("abc", "b", 2, 1), -1), ("find", ("abc", "c", -100, 100), 2), ("find", ("abc", "a", True), -1),
    ("find", ("abc", "c", 0, 10**30), 2),
])
def test_find(name, args, expected):
    same(internals.call_builtin_raw(name, *args), np.int64(expected))


@pytest.mark.parametrize("name", ["find", "rfind"])
def test_find_arrays(name):
    assert internals.call_builtin_raw(name, None, "x") is None
    same(internals.call_builtin_raw(name, np.array([], dtype="<U1"), "test"), np.array([], dtype=np.int64))
    same(internals.call_builtin_raw(name, MIXED, "e"), OBJ(None, 1, -1, -1, 4, 3))
    with pytest.raises(TypeError, match="slice indices must be integers"):
        internals.call_builtin(name, "abc", "b", 1.0)
    with pytest.raises(TypeError, match=f"func_{name}"):
        internals.call_builtin(name, "a", "b", 0, None, 1)


@pytest.mark.parametrize("name,args,expected", [
    ("index", ("hello world", "world"), 6), ("index", ("12345", 234), 1), ("index", ("", ""), 0),
    ("index", ("a", ""), 0), ("index", (False, "al"), 1), ("index", (None, "test"), None),
    ("index", ("a", None), None), ("index", ("hello world", "o"), 4), ("index", ("hello world", "o", 5), 7),
    ("index", ("hello world", "o", -4), 7), ("index", (float("nan"), "a"), 1), ("index", (None, "a", 1.5), None),
    ("rindex", ("hello world world", "world"), 12), ("rindex", ("Hello World", "o"), 7), ("rindex", ("a", ""), 1),
    ("rindex", ("", ""), 0), ("rindex", ("12341234", 1234), 4), ("rindex", ("hello world", "o", 0, 5), 4),
])
def test_index(name, args, expected):
    same(internals.call_builtin_raw(name, *args), expected)


@pytest.mark.parametrize("name", ["index", "rindex"])
def test_index_arrays_and_failures(name):
    same(internals.call_builtin_raw(name, np.array([], dtype="<U1"), "test"), np.array([], dtype=float))
    same(internals.call_builtin_raw(name, OBJ(None, "12345", 12345), "23"), OBJ(None, 1, 1))
    same(internals.call_builtin_raw(name, OBJ(None, "hello", False, True), "e"), OBJ(None, 1, 4, 3))
    same(internals.call_builtin_raw(name, OBJ("a", "b"), None), OBJ(None, None))
    same(internals.call_builtin_raw("index" if name == "index" else "rindex", np.array(["hello", "help"]), "l"),
         np.array([2, 2] if name == "index" else [3, 2]))
    for args, error, message in [
        (("hello world", "earth"), ValueError, "substring not found"),
        (("", "a"), ValueError, "substring not found"),
        (("abc", "b", 1.0), TypeError, "slice indices must be integers"),
        (("abc",), TypeError, f"func_{name} takes 4 arguments but 1 was given."),
        (("abc", "b", 0, None, 1), TypeError, f"func_{name} takes 4 arguments but 5 was given."),
        ((["abc"], "b"), ValueError, "Input value must be a a NumPy array."),
    ]:
        with pytest.raises(error, match=message):
            internals.call_builtin(name, *args)


# A text column searched by index and rindex answers, in every form the caller
# holds it in, what Python's str methods answer (None stays None); one text
# without the target refuses the whole column, as the first such element does.
@pytest.mark.parametrize("column", [
    ["abcbcd", "bc", "xbcx", "débc"],
    ["abcbcd", None, "bc", None],
    ["abcbcd", None, "日本bc語"],
])
@pytest.mark.parametrize("held", [list, lambda v: np.array(v, dtype=object)], ids=["list", "object array"])
@pytest.mark.parametrize("name", ["index", "rindex"])
@pytest.mark.parametrize("bounds", [(), (1,), (0, 3), (-3,), (0, None)])
def test_index_of_every_form_of_column(column, held, name, bounds):
    from expression import Expression
    args = "".join(f", {b}" for b in bounds)
    formula = f'{name}(s, "bc"{args})'
    present = [None if t is None else getattr(t, name)("bc", *bounds) for t in column
               if t is None or getattr(t, "find" if name == "index" else "rfind")("bc", *bounds) >= 0]
    if len(present) == len(column):
        assert Expression().solve(formula, {"s": held(column)}) == present
    else:
        with pytest.raises(ValueError, match="substring not found"):
            Expression().solve(formula, {"s": held(column)})


# A call naming its bounds searches a text column as the same call by position
# does, and refuses it whole when one text lacks the target.
@pytest.mark.parametrize("name", ["index", "rindex"])
@pytest.mark.parametrize("kwargs", [{"end": 4}, {"start": 1, "end": None}, {"start": -4}])
@pytest.mark.parametrize("column", [["abcbcd", "xbcx", None], ["abcbcd", "bc"]])
def test_index_of_a_column_by_keyword(name, kwargs, column):
    bounds = (kwargs.get("start", 0), kwargs.get("end"))
    expected = [None if t is None else getattr(t, name)("bc", *bounds) if ("bc" in t[slice(*bounds)]) else "missing"
                for t in column]
    held = np.array(column, dtype=object)
    if "missing" in expected:
        with pytest.raises(ValueError, match="substring not found"):
            internals.call_builtin_raw(name, held, "bc", **kwargs)
    else:
        assert internals.call_builtin_raw(name, held, "bc", **kwargs).tolist() == expected
