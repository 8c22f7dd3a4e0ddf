"""Company registry numbers and securities identification numbers."""
import random
import string

import numpy as np
import pytest
from stdnum import isin as stdnum_isin

from expected_values import same
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()
OBJ = lambda *items: np.array(list(items), dtype=object)


@pytest.mark.parametrize("name,args,expected", [
    ("is_valid_cnpj", ("12345678000195",), True),
    ("is_valid_cnpj", ("AAAAAAAAAAAA00",), True),
    ("is_valid_cnpj", ("98765432000100",), True),
    ("is_valid_cnpj", ("12.345.678/0001-95",), False),
    ("is_valid_cnpj", ("1234567800019A",), False),
    ("is_valid_cnpj", ("aaaaaaaaaaaa00",), False),
    ("is_valid_cnpj", (" 12345678000195",), False),
    ("is_valid_cnpj", (None,), False),
    ("is_valid_cnpj", ("12345678000195", True), True),
    ("is_valid_cnpj", ("12ABC34501DE35", True), True),
    ("is_valid_cnpj", ("00000000000191", True), True),
    ("is_valid_cnpj", ("00000000000000", True), False),
    ("is_valid_cnpj", ("98765432000100", True), False),
    ("is_valid_cnpj", ("AABBCCDDEEFF95", True), False),
    ("is_valid_cnpj", (OBJ("12345678000195", "AAAAAAAAAAAA00", "12.345.678/0001-95", None),),
     np.array([True, True, False, False])),
    ("sanitize_cnpj", ("12.345.678/0001-95",), "12345678000195"),
    ("sanitize_cnpj", ("98.765.432/0001-00",), "98765432000100"),
    ("sanitize_cnpj", (12345678000195,), "12345678000195"),
    ("sanitize_cnpj", (191,), "00000000000191"),
    ("sanitize_cnpj", (None,), None),
    ("sanitize_cnpj", (np.array(["12.345.678/0001-95", "12345678000195"]),),
     np.array(["12345678000195", "12345678000195"])),
    ("normalize_cnpj", ("12.345.678/0001-95",), "12345678000195"),
    ("normalize_cnpj", ("98.765.432/0001-00",), "98765432000100"),
    ("normalize_cnpj", ("invalid", False, "coerce"), None),
    ("normalize_cnpj", (np.array(["12.345.678/0001-95", "invalid"]), False, "coerce"), OBJ("12345678000195", None)),
    ("format_cnpj", ("12345678000195",), "12.345.678/0001-95"),
    ("format_cnpj", ("9876543200AF00",), "98.765.432/00AF-00"),
    ("format_cnpj", ("AAAABBBBCCCC99",), "AA.AAB.BBB/CCCC-99"),
    ("format_cnpj", (np.array(["12345678000195", "AAAABBBBCCCC99", "invalid"]), "coerce"),
     OBJ("12.345.678/0001-95", "AA.AAB.BBB/CCCC-99", None)),
])
def test_cnpj(name, args, expected):
    got = internals.call_builtin_raw(name, *args)
    if isinstance(expected, np.ndarray):
        same(got, expected)
    else:
        assert got == expected and type(got) is type(expected) or (got is None and expected is None)


def test_cnpj_check_digits_on_generated_numbers():
    # The published rule, written out: character value ord(c) - 48, weights 5..2,9..2 then 6..2,9..2.
    def digit(chars, weights):
        r = sum((ord(c) - 48) * w for c, w in zip(chars, weights)) % 11
        return "0" if r < 2 else str(11 - r)
    rng = random.Random(5)
    alphabet = string.digits + string.ascii_uppercase
    for _ in range(500):
        base = "".join(rng.choice(alphabet) for _ in range(12))
        d1 = digit(base, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
        d2 = digit(base + d1, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
        assert internals.call_builtin("is_valid_cnpj", base + d1 + d2, True)
        wrong = str((int(d2) + 1) % 10)
        assert not internals.call_builtin("is_valid_cnpj", base + d1 + wrong, True)


def test_generated_cnpj():
    for _ in range(50):
        g = ENGINE.solve("generate_cnpj(True)", {})
        assert len(g) == 14 and ENGINE.solve("is_valid_cnpj(g, True)", {"g": g})
        plain = ENGINE.solve("generate_cnpj()", {})
        assert len(plain) == 14 and plain.isalnum() and plain == plain.upper()


@pytest.mark.parametrize("call,error,text", [
    (lambda: internals.call_builtin("normalize_cnpj", "invalid"), ValueError, "Invalid CNPJ: 'invalid'"),
    (lambda: internals.call_builtin("format_cnpj", "invalid"), ValueError, "Invalid CNPJ: 'invalid'"),
    (lambda: internals.call_builtin("sanitize_cnpj", ["1"]), ValueError, "Input value must be a a NumPy array."),
    (lambda: internals.call_builtin("is_valid_cnpj", "1", True, 3), TypeError,
     "func_is_valid_cnpj takes 2 arguments but 3 was given."),
    (lambda: internals.call_builtin("normalize_cnpj", "1", 1, 2, 3), TypeError,
     "func_normalize_cnpj takes 3 arguments but 4 was given."),
])
def test_cnpj_refusals(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == text


def test_cnpj_through_formulas():
    assert ENGINE.solve("format_cnpj(c)", {"c": ["12345678000195", "9876543200AF00"]}) == [
        "12.345.678/0001-95", "98.765.432/00AF-00"]
    assert ENGINE.solve("is_valid_cnpj(c)", {"c": ["AABBCCDDEEFF95", "98765432000100", "1234567800019A"]}) == [
        True, True, False]
    for name in ("normalize_cnpj", "sanitize_cnpj"):
        assert ENGINE.solve(f"{name}(c)", {"c": ["12.345.678/0001-95", "98.765.432/0001-00"]}) == [
            "12345678000195", "98765432000100"]


@pytest.mark.parametrize("value,check,expected", [
    ("US0378331005", True, True), ("BRPETRACNPR6", True, True), ("US5949181045", True, True),
    ("GB0002634946", True, True), ("US0378331004", True, False), ("US0378331004", False, True),
    ("", True, False), ("INVALID", True, False), ("1234567890AB", True, False), ("US037833100", True, False),
    ("US03783310050", True, False), (None, True, False), (12345, True, False), ("us0378331005", True, False),
    (" US0378331005", True, False),
])
def test_isin(value, check, expected):
    assert internals.call_builtin_raw("is_valid_isin", value, check) is expected


def test_isin_agrees_with_stdnum_on_generated_codes():
    rng = random.Random(9)
    alphabet = string.digits + string.ascii_uppercase
    codes = []
    for _ in range(3000):
        body = "".join(rng.choice(string.ascii_uppercase) for _ in range(2)) + "".join(
            rng.choice(alphabet) for _ in range(9))
        codes.append(body + rng.choice(string.digits))
    ours = internals.call_builtin("is_valid_isin", np.array(codes))
    # stdnum also checks the country code against its list; compare the check digit alone.
    theirs = [stdnum_isin.calc_check_digit(c[:11]) == c[11] for c in codes]
    assert ours == theirs


def test_isin_arrays_and_refusals():
    same(internals.call_builtin_raw("is_valid_isin", OBJ("US0378331005", "BRPETRACNPR6", "INVALID", "US0378331004",
                                                         None)), np.array([True, True, False, False, False]))
    assert ENGINE.solve("is_valid_isin(i)", {"i": ["US0378331005", "BRPETRACNPR6", "INVALID", "US0378331004"]}) == [
        True, True, False, False]
    with pytest.raises(ValueError):
        internals.call_builtin("is_valid_isin", ["US0378331005"])
    with pytest.raises(TypeError, match="^func_is_valid_isin takes 2 arguments but 3 was given.$"):
        internals.call_builtin("is_valid_isin", "x", True, 1)


ISIN_TEXTS = ["US0378331005", "BRPETRACNPR6", "US0378331004", "GB0002634946", "INVALID", "", "us0378331005",
              " US0378331005", "US037833100A", "\u00c9S0378331005", "US03783310\u00c95", "US0378331005\u00ff",
              "1234567890AB"]


@pytest.mark.parametrize("form", [
    lambda t: t,
    lambda t: t[:3] + [None] + t[3:],
    lambda t: OBJ(*t),
    lambda t: OBJ(None, *t),
    lambda t: np.array(t),
    lambda t: t + ["US\u20ac378331005"],  # one text beyond Latin-1: the column is kept as code points
], ids=["list", "list with None", "object array", "object array with None", "numpy texts", "wide texts"])
@pytest.mark.parametrize("check", [True, False])
def test_isin_columns_answer_as_each_value_alone(form, check):
    column = form(ISIN_TEXTS)
    expected = [internals.call_builtin_raw("is_valid_isin", v, check) for v in column]
    assert ENGINE.solve("is_valid_isin(c, k)", {"c": column, "k": check}) == expected
    assert expected.count(True) == (3 if check else 4)


CNPJ_TEXTS = ["12.345.678/0001-95", "12345678000195", "9876543200AF00", "AAAABBBBCCCC99", "191", "", "invalid",
              "12.345.678/0001-9\u00e9", "\u00c912.345.678/0001-95", "12 345 678 0001 95 xyz", "1" * 40,
              "aaaabbbbcccc99", "1234567800019A", "00.000.000/0001-91\u00ff"]


@pytest.mark.parametrize("form", [
    lambda t: t,
    lambda t: t[:3] + [None] + t[3:],
    lambda t: OBJ(None, *t),
    lambda t: np.array(t),
    lambda t: t + ["12.345.678/0001-95\u20ac"],  # one text beyond Latin-1 among one-byte ones
], ids=["list", "list with None", "object array with None", "numpy texts", "wide texts"])
@pytest.mark.parametrize("formula,args", [
    ("sanitize_cnpj(c)", ()), ("sanitize_cnpj(c, False)", (False,)), ("normalize_cnpj(c, False, \"coerce\")",
                                                                       (False, "coerce")),
    ("normalize_cnpj(c, True, \"coerce\")", (True, "coerce")), ("format_cnpj(c, \"coerce\")", ("coerce",)),
])
def test_cnpj_columns_answer_as_each_value_alone(form, formula, args):
    column = form(CNPJ_TEXTS)
    name = formula.split("(")[0]
    expected = [internals.call_builtin_raw(name, v, *args) for v in column]
    assert ENGINE.solve(formula, {"c": column}) == expected


@pytest.mark.parametrize("formula,column,text", [
    ("normalize_cnpj(c)", ["12345678000195", "12.345.678/0001-9\u00e9", "x"], "Invalid CNPJ: '12.345.678/0001-9\u00e9'"),
    ("format_cnpj(c)", [None, "12345678000195", "abc"], "Invalid CNPJ: 'abc'"),
    ("format_cnpj(c)", ["12345678000195", "\u0101"], "Invalid CNPJ: '\u0101'"),
])
def test_cnpj_columns_name_their_first_invalid_text(formula, column, text):
    with pytest.raises(ValueError) as e:
        ENGINE.solve(formula, {"c": column})
    assert str(e.value) == text


@pytest.mark.parametrize("name", ["sanitize_cnpj", "normalize_cnpj", "format_cnpj"])
def test_cnpj_of_an_empty_column(name):
    assert ENGINE.solve(f"{name}(c)", {"c": []}) == []
