"""The package's module `validator`: the value model at the boundary, its
messages and conversions, called directly."""

import datetime
import decimal
import math

import numpy as np
import pytest

from tolvara.core.datetime import Date, DateTime
from tolvara.sdk.engines.expression import validator
from tolvara.sdk.engines.expression.interpreter import parse_expression

D = decimal.Decimal
DAY = Date(2025, 7, 4)
MOMENT = DateTime(2025, 7, 4, 12, 30)
NOON_THIRTY = datetime.time(12, 30)
TREE = parse_expression("x + 1")


def test_type_tuples():
    # lark's own Tree (the engine's trees derive from it): a tree lark builds is an internal value too
    from lark import Tree
    assert validator.EXTERNAL_SCALAR_TYPES == (type(None), bool, int, float, str, np.generic)
    assert validator.INTERNAL_SCALAR_TYPES == (type(None), bool, int, float, str, np.generic, Date, DateTime, Tree)
    assert validator.EXTERNAL_VECTORIAL_TYPES == (list, tuple, np.ndarray)
    assert validator.INTERNAL_VECTORIAL_TYPES == (np.ndarray,)


@pytest.mark.parametrize("values", [
    {"x": 1, "y": [2, 3, 4]},
    {"key1": 1, "key2": [2, 3, 4]},
    {"key3": np.array([5, 6, 7]), "key4": (8, 9, 10)},
    {"a": [], "b": (), "c": np.zeros((0, 3))},
    {"a": [np.float64(1.5), np.int32(2)], "b": [1, None, "a"], "c": math.nan, "d": np.str_("t")},
    {},
])
def test_external_values_accepted(values):
    assert validator.validate_external_values(values) is None


@pytest.mark.parametrize("values, message", [
    ({"x": [1, [2]]}, "Invalid type for vectorial argument x, [1, [2]], <class 'list'>"),
    ({"x": D("2.5")}, "Invalid type for scalar argument x, 2.5, <class 'decimal.Decimal'>"),
    ({"key1": D(1)}, "Invalid type for scalar argument key1, 1, <class 'decimal.Decimal'>"),
    ({"k": np.array([[1.0, 2.0]])},
     "Invalid type for vectorial argument k, [[1. 2.]], <class 'numpy.ndarray'>"),
    ({"t": (1, [2])}, "Invalid type for vectorial argument t, (1, [2]), <class 'tuple'>"),
    ({"d": DAY}, "Invalid type for scalar argument d, 20250704, <class 'tolvara.core.datetime.Date'>"),
    ({"s": {1, 2, 3}}, "Invalid type for scalar argument s, {1, 2, 3}, <class 'set'>"),
    ({"m": {"a": 1}}, "Invalid type for scalar argument m, {'a': 1}, <class 'dict'>"),
    ({"o": np.array([1, D(1)], dtype=object)},
     "Invalid type for vectorial argument o, [1 Decimal('1')], <class 'numpy.ndarray'>"),
    ({"ok": 1, "first": D(1), "second": [[1]]},
     "Invalid type for scalar argument first, 1, <class 'decimal.Decimal'>"),
])
def test_external_values_refused_with_the_first_bad_entry(values, message):
    with pytest.raises(ValueError) as e:
        validator.validate_external_values(values)
    assert str(e.value) == message


@pytest.mark.parametrize("values", [
    (1, 2, 3),
    (np.array([1, 2]), np.array([3, 4])),
    (None, True, "t", np.float64(1.5), DAY, MOMENT, TREE),
    (np.array([DAY, MOMENT, None], dtype=object),),
    (np.zeros((0, 2)),),
    (),
])
def test_internal_values_accepted(values):
    assert validator.validate_internal_values(*values) is None


@pytest.mark.parametrize("value, message", [
    (np.array([[1]]), "Invalid type for vectorial argument None, [[1]], <class 'numpy.ndarray'>"),
    ({"key1": D(1)}, "Invalid type for scalar argument None, {'key1': Decimal('1')}, <class 'dict'>"),
    ([1, 2, "3"], "Invalid type for scalar argument None, [1, 2, '3'], <class 'list'>"),
    (D("2.5"), "Invalid type for scalar argument None, 2.5, <class 'decimal.Decimal'>"),
    (np.array([1, D(1)], dtype=object),
     "Invalid type for vectorial argument None, [1 Decimal('1')], <class 'numpy.ndarray'>"),
    (np.array([np.array([1]), 2], dtype=object),
     "Invalid type for vectorial argument None, [array([1]) 2], <class 'numpy.ndarray'>"),
])
def test_internal_values_refused(value, message):
    with pytest.raises(ValueError) as e:
        validator.validate_internal_values(1, value, [9])
    assert str(e.value) == message


@pytest.mark.parametrize("value, scalar_types, vectorial_types, key, message", [
    (1, (int,), (list,), "k", None),
    (True, (int,), (list,), "k", None),  # an instance of a subclass belongs
    ([1, 2], (int,), (list,), "k", None),
    ([], (), (list,), "k", None),  # no elements: valid, the container itself is not tested
    ((1, "a"), (int,), (tuple,), "t", "Invalid type for vectorial argument t, (1, 'a'), <class 'tuple'>"),
    ("a", (int,), (list,), None, "Invalid type for scalar argument None, a, <class 'str'>"),
    ([1], (int,), (), 3, "Invalid type for scalar argument 3, [1], <class 'list'>"),
    (np.array([[1]]), (int, np.generic), (np.ndarray,), "a",
     "Invalid type for vectorial argument a, [[1]], <class 'numpy.ndarray'>"),
])
def test_validate_value_checks_any_kinds(value, scalar_types, vectorial_types, key, message):
    if message is None:
        assert validator._validate_value(value, scalar_types, vectorial_types, key) is None
        return
    with pytest.raises(ValueError) as e:
        validator._validate_value(value, scalar_types, vectorial_types, key)
    assert str(e.value) == message


@pytest.mark.parametrize("value", [[1, [2]], D("2.5"), np.array([[1.0, 2.0]]), DAY, {1, 2}, [1, None, "a"], 1.5])
def test_validate_value_is_the_check_behind_both_validations(value):
    def message(check):
        try:
            check()
        except ValueError as e:
            return str(e)
        return None

    assert message(lambda: validator._validate_value(
        value, validator.EXTERNAL_SCALAR_TYPES, validator.EXTERNAL_VECTORIAL_TYPES, "x")) == message(
        lambda: validator.validate_external_values({"x": value}))
    assert message(lambda: validator._validate_value(
        value, validator.INTERNAL_SCALAR_TYPES, validator.INTERNAL_VECTORIAL_TYPES, None)) == message(
        lambda: validator.validate_internal_values(value))


def test_validate_value_takes_all_four_arguments():
    with pytest.raises(TypeError):
        validator._validate_value(1, (int,), (list,))


@pytest.mark.parametrize("value, expected", [
    ([1, 2, 3], np.array([1, 2, 3])),
    ((4, 5, 6), np.array([4, 5, 6])),
    ([True, False], np.array([True, False])),
    ([1, 2.5], np.array([1.0, 2.5])),
    ([1, "a"], np.array(["1", "a"])),
    ([1, None, "a"], np.array([1, None, "a"], dtype=object)),
    ([], np.array([])),
    ((), np.array([])),
])
def test_sequences_become_new_arrays(value, expected):
    result = validator.convert_to_internal_value(value)
    assert isinstance(result, np.ndarray) and result.dtype == expected.dtype
    assert result.tolist() == expected.tolist()


def test_arrays_are_copied_and_scalars_pass_as_the_same_object():
    given = np.array([7, 8, 9])
    result = validator.convert_to_internal_value(given)
    assert result is not given and result.tolist() == [7, 8, 9] and result.dtype == given.dtype
    result[0] = 0
    assert given[0] == 7
    for scalar in (None, True, 10, 3.14, "hello", D("2.5")):
        assert validator.convert_to_internal_value(scalar) is scalar


@pytest.mark.parametrize("value, expected", [
    (None, None), (True, True), (10, 10), ("hello", "hello"), (10.5, 10.5),
    (math.nan, None), (math.inf, None), (-math.inf, None),
    (np.True_, True), (np.False_, False), (np.int32(10), 10), (np.float32(10.5), 10.5), (np.str_("test"), "test"),
    (np.float64("nan"), None), (np.float64("inf"), None),
    (D("2.5"), 2.5), (D("NaN"), None), (D("Infinity"), None),
    (DAY, "20250704"), (MOMENT, "20250704 12:30:00"), (NOON_THIRTY, "12:30:00"),
    (TREE, None), (1 + 2j, None), ([1], None), ((1, 2, 3), None), ({1, 2, 3}, None), ({"a": 1, "b": 2}, None),
])
def test_sanitize(value, expected):
    result = validator.sanitize(value)
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("value, expected", [
    (np.array([1, 2, 3]), [1, 2, 3]),
    (np.array([1.5, np.nan, np.inf]), [1.5, None, None]),
    (np.array([]), []),
    (np.zeros((0, 2)), []),
    (np.array([1, 2.5, "test", True, D(3.14), DAY, MOMENT, NOON_THIRTY], dtype=object),
     [1, 2.5, "test", True, 3.14, "20250704", "20250704 12:30:00", "12:30:00"]),
    ([1, 2], None),
    (D("2.5"), 2.5),
    (np.int64(7), 7),
])
def test_convert_to_external_value(value, expected):
    result = validator.convert_to_external_value(value)
    assert result == expected
    if isinstance(expected, list):
        assert [type(x) for x in result] == [type(x) for x in expected]


def test_zero_dimensional_arrays_fail_with_numpys_type_error():
    for call in (lambda a: validator.validate_external_values({"a": a}), validator.validate_internal_values,
                 validator.convert_to_external_value,
                 lambda a: validator._validate_value(a, validator.EXTERNAL_SCALAR_TYPES,
                                                     validator.EXTERNAL_VECTORIAL_TYPES, "a")):
        with pytest.raises(TypeError, match="0-d array"):
            call(np.array(5))


def test_validate_values_wraps_without_checking():
    def f(a, b=2):
        return (a, b)

    wrapped = validator.validate_values(f)
    assert wrapped(D(1), b=[[1]]) == (D(1), [[1]]) and wrapped.__name__ == "f"
