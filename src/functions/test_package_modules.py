"""Every built-in called directly from its module, with positional and keyword
arguments: a table per module, each answer in the kinds a formula would get."""
import datetime as dt
import importlib

import numpy as np
import pytest

from expected_values import same

A = np.array
OBJ = lambda *items: np.array(list(items), dtype=object)
I, F, B, S = np.int64, np.float64, np.bool_, np.str_
D = dt.date

DATE = [
    ("bizday_after_specific_day", ("first", "20241119", "ANBIMA"), {}, D(2024, 11, 21)),
    ("bizday_after_specific_weekday", ("first", "Wed", "20241114", "ANBIMA"), {}, D(2024, 11, 27)),
    ("bizday_before_specific_day", ("first", "20241121"), {"calendar": "ANBIMA"}, D(2024, 11, 19)),
    ("bizday_before_specific_weekday", ("second", "Wed", "20241114", "ANBIMA"), {}, D(2024, 11, 6)),
    ("cast_date", ("20230704",), {}, D(2023, 7, 4)),
    ("date_delta", ("20230131", 1, "M"), {}, D(2023, 2, 28)),
    ("dates_diff", ("20230101", "20230110"), {"periodicity": "D"}, 9),
    ("days_range", ("20230101", "20230110"), {}, 9.0),
    ("from_date_format", ("2023-06-30", "%Y-%m-%d"), {}, D(2023, 6, 30)),
    ("from_iso_format", ("2023-06-30T12:30:45",), {"with_time": True}, dt.datetime(2023, 6, 30, 12, 30, 45)),
    ("from_ordinal_days", (365,), {}, "00011231"),
    ("from_timestamp", (1677776000,), {}, D(2023, 3, 2)),
    ("get_day", ("20240521",), {}, 21),
    ("get_day_name", ("20240521",), {}, "Tuesday"),
    ("get_day_of_week", ("20240521",), {}, 1),
    ("get_day_of_year", ("20240521",), {}, 142),
    ("get_first_day_of_month", ("20240521",), {}, D(2024, 5, 1)),
    ("get_first_day_of_quarter", ("20240521",), {}, D(2024, 4, 1)),
    ("get_first_day_of_week", ("20240521",), {}, D(2024, 5, 19)),
    ("get_first_day_of_year", ("20240521",), {"bdays": True}, D(2024, 1, 1)),
    ("get_hour", ("20240521 14:54:23",), {}, 14),
    ("get_last_day_of_month", (A(["20240205", "20231130"]),), {}, OBJ(D(2024, 2, 29), D(2023, 11, 30))),
    ("get_last_day_of_quarter", ("20240521",), {}, D(2024, 6, 30)),
    ("get_last_day_of_week", ("20240521",), {}, D(2024, 5, 25)),
    ("get_last_day_of_year", ("20240521",), {}, D(2024, 12, 31)),
    ("get_minute", ("20240521 14:54:23",), {}, 54),
    ("get_month", ("20240521",), {}, 5),
    ("get_month_name", ("20240521",), {}, "May"),
    ("get_quarter", ("20240521",), {}, 2),
    ("get_second", ("20240521 14:54:23",), {}, 23),
    ("get_week_of_month", ("20240521",), {}, 3),
    ("get_week_of_year", ("20240521",), {}, 21),
    ("get_year", (A(["20240521", "bad"]),), {}, OBJ(2024, None)),
    ("is_bday", ("20241120", "ANBIMA"), {}, False),
    ("is_first_day_of_month", ("20240501",), {}, True),
    ("is_first_day_of_quarter", ("20240401",), {}, True),
    ("is_first_day_of_week", ("20240519",), {}, True),
    ("is_first_day_of_year", ("20240101",), {}, True),
    ("is_last_day_of_month", ("20240229",), {}, True),
    ("is_last_day_of_quarter", ("20240630",), {}, True),
    ("is_last_day_of_week", ("20240525",), {}, True),
    ("is_last_day_of_year", ("20241231",), {}, True),
    ("next_bizday", ("20241119", "ANBIMA"), {}, D(2024, 11, 21)),
    ("nth_bizday", ("first", 11, 2024, "ANBIMA"), {}, D(2024, 11, 1)),
    ("nth_normal_day", ("3rd", 11, 2024), {}, D(2024, 11, 3)),
    ("previous_bizday", ("20241121",), {"calendar": "ANBIMA"}, D(2024, 11, 19)),
    ("to_date_format", ("20230630", "%Y/%m/%d"), {}, "2023/06/30"),
    ("to_iso_format", ("20230630",), {}, "2023-06-30"),
    ("to_ordinal_days", ("00010101",), {}, 1),
    ("to_timestamp", ("20230630",), {}, 1688083200.0),
]

LIST = [
    ("all", (A([True, True, False]),), {}, B(False)),
    ("any", (A([True, True, False]),), {}, B(True)),
    ("append", (A([1, 2]), 3), {}, A([1, 2, 3])),
    ("at", (A([1, 2, 3]), 1), {}, I(2)),
    ("bottom", (A([3, 1, 2]), 2), {}, A([1, 2])),
    ("concatenate", (A([1]), A([2.5])), {}, A([1.0, 2.5])),
    ("count", (A([1, 2, 3]),), {}, 3),
    ("delete", (A([1, 2, 3]), 0), {}, A([2, 3])),
    ("filter", (A([1, 2, 3, 4, 5]), A([True, False, True, False, True])), {}, A([1, 3, 5])),
    ("first", (A([1, 2, 3]),), {}, I(1)),
    ("flip", (A([1, 2, 3]),), {}, A([3, 2, 1])),
    ("group_by", (A(["a", "b", "a"]), A([1.0, 2.0, 3.0]), "sum"), {}, A([4.0, 2.0])),
    ("insert", (A([1, 3]), 1, 2), {}, A([1, 2, 3])),
    ("last", (A([1, 2, 3]),), {}, I(3)),
    ("len", (A([1, 2, 3]),), {}, 3),
    ("map", (A([1, 2, 3]), A([True, False, True]), 0), {}, A([0, 2, 0])),
    ("repeat", (A([1, 2]), 2), {}, A([1, 1, 2, 2])),
    ("resize", (A([1, 2]), 3), {}, A([1, 2, 1])),
    ("roll", (A([1, 2, 3]), 1), {}, A([3, 1, 2])),
    ("shift", (A([1.0, 2.0, 3.0]), 1), {}, OBJ(None, 1.0, 2.0)),
    ("slice", (A([1, 2, 3, 4, 5]),), {"start": 1, "end": 3}, A([2, 3])),
    ("sort", (A([3, 1, 2]),), {"order": "desc"}, A([3, 2, 1])),
    ("tile", (A([1, 2]), 2), {}, A([1, 2, 1, 2])),
    ("top", (A([3, 1, 2]), 2), {}, A([3, 2])),
    ("trim", (A([0, 1, 0]),), {}, A([0, 1, 0])),
    ("unique", (A([1, 2, 1, 3, 2]),), {}, A([1, 2, 3])),
    ("where_np", (A([True, False, True]), A([1, 2, 3]), A([4, 5, 6])), {}, A([1, 5, 3])),
]

LOGIC = [
    ("contains", (A(["a", "b"]), "b"), {}, True),
    ("exists", (None,), {}, False),
    ("is_empty", ({},), {}, True),
    ("is_in", (A([1, 5]), A([1, 2, 3])), {}, A([True, False])),
]

MATH = [
    ("abs", (-2.5,), {}, F(2.5)),
    ("absmax", (A([1, -3, 2]),), {}, I(-3)),
    ("annualize", (0.01,), {}, F(0.0709929573971954)),
    ("average", (A([1.0, 2.0, 3.0]),), {"weights": A([1.0, 0.0, 1.0])}, F(2.0)),
    ("cast_float", ("10.5",), {}, F(10.5)),
    ("cbrt", (27,), {}, F(3.0)),
    ("ceil", (1.21, 1), {}, F(1.3)),
    ("clip", (A([1, 5, 10]), 2, 8), {}, A([2.0, 5.0, 8.0])),
    ("correlate", (A([1.0, 2.0, 3.0]), A([0.0, 1.0, 0.5])), {}, A([3.5])),
    ("cumprod", (A([1, 2, 3]),), {}, A([1, 2, 6])),
    ("cumsum", (A([1, 2, 3]),), {}, A([1, 3, 6])),
    ("diff", (A([1, 4, 9]),), {}, A([3, 5])),
    ("drop_nan", (A([1.0, np.nan]),), {}, A([1.0])),
    ("exp", (0,), {}, F(1.0)),
    ("fix", (-2.5,), {}, F(-2.0)),
    ("floor", (1.29,), {"precision": 1}, F(1.2)),
    ("log", (1,), {}, F(0.0)),
    ("log10", (100,), {}, F(2.0)),
    ("log2", (8,), {}, F(3.0)),
    ("ma", (A([1.0, 2.0, 3.0, 4.0]), 2), {}, A([1.5, 2.5, 3.5])),
    ("max", (A([1, 3, 2]),), {}, I(3)),
    ("mean", (A([1, 2, 3, 4]),), {}, F(2.5)),
    ("median", (A([1, 3, 2]),), {}, F(2.0)),
    ("min", (A([1, 3, 2]),), {}, I(1)),
    ("percentile", (A([1, 2, 3, 4, 5]), 50), {}, F(3.0)),
    ("power", (2, 3), {}, I(8)),
    ("prod", (A([1, 2, 3, 4]),), {}, I(24)),
    ("quantile", (A([1, 2, 3, 4, 5]), 0.5), {}, F(3.0)),
    ("return", (A([1.0, 2.0, 4.0]), 1), {}, A([0.0, 1.0, 2.0])),
    ("rint", (2.5,), {}, F(2.0)),
    ("round", (1.255, 2), {}, F(1.25)),
    ("round_down", (1.29, 1), {}, 1.2),
    ("round_up", (1.21, 1), {}, 1.3),
    ("scale", (A([0.0, 5.0, 10.0]),), {"lower_limit": 0.0}, A([0.0, 0.5, 1.0])),
    ("shift_", (A([1.0, 2.0, 3.0]), 1), {}, OBJ(None, 1.0, 2.0)),
    ("sign", (-3,), {}, I(-1)),
    ("sqrt", (16,), {}, F(4.0)),
    ("square", (5,), {}, I(25)),
    ("std", (A([1.0, 2.0, 3.0, 4.0]),), {}, F(1.118033988749895)),
    ("sum", (A([1, 2, 3]),), {}, I(6)),
    ("to_float_fixed", (1.255, 2), {}, 1.25),
    ("var", (A([1.0, 2.0, 3.0, 4.0]),), {}, F(1.25)),
    ("var_to_vol", (0.1,), {}, F(-0.06079568319117694)),
    ("vol_to_cvar", (0.1,), {}, F(-0.20627128075074289)),
    ("vol_to_var", (0.1,), {"confidence": "0.95"}, F(-0.16448536269514716)),
]

MISCELLANEOUS = [
    ("conditional", (False, 1, True, 2, 3), {}, 2),
    ("conditional_display", (A([1, 2, 3]), ">", 1, 0), {}, A([1, 0, 0])),
    ("count_where", (A([1, 2, 3]), ">", 1), {}, 2),
    ("display", (5,), {}, 5),
    ("drop_none", (OBJ(1, None, 2),), {}, OBJ(1, 2)),
    ("first_day", (5,), {}, 5),
    ("format_cnpj", ("11222333000181",), {}, "11.222.333/0001-81"),
    ("global", (5,), {}, 5),
    ("is_valid_cnpj", ("11222333000181",), {"check_dv": True}, True),
    ("is_valid_isin", ("US0378331005",), {}, True),
    ("multiple_text", (A(["a", "b", "a"]),), {"delimiter": " |"}, "a | b"),
    ("normalize_cnpj", ("11222333000181",), {}, "11222333000181"),
    ("port_attribute", (A([1, 1]),), {}, I(1)),
    ("sanitize_cnpj", ("11.222.333/0001-81",), {}, "11222333000181"),
    ("single_number", (A(["1", "1"]),), {}, I(1)),
    ("single_text", (A([1, 1]),), {}, S("1")),
    ("single_value", (A([1, 2]),), {"default": 10}, 10),
    ("sum_where", (A([1, 2, 3]), ">", 1), {}, 5.0),
    ("to_format", (1234.5, "N2"), {}, "1,234.50"),
    ("where", (A([1, 2, 3]), ">", 1), {}, A([2, 3])),
]

STRING = [
    ("capitalize", ("hello world",), {}, S("Hello world")),
    ("cast_string", (D(2023, 12, 3),), {}, S("20231203")),
    ("center", ("ab", 6, "*"), {}, S("**ab**")),
    ("drop_nas", (OBJ("a", None),), {}, A(["a"])),
    ("endswith", ("hello", "lo"), {}, B(True)),
    ("expand_tabs", ("a\tb", 4), {}, S("a   b")),
    ("find", ("hello", "l"), {}, I(2)),
    ("has_substring", ("hello", "ell"), {}, True),
    ("index", ("hello", "l"), {}, 2),
    ("is_alnum", ("abc1",), {}, B(True)),
    ("is_alpha", ("abc1",), {}, B(False)),
    ("is_decimal", ("12",), {}, B(True)),
    ("is_digit", ("1a",), {}, B(False)),
    ("is_lower", ("abc",), {}, B(True)),
    ("is_numeric", ("12",), {}, B(True)),
    ("is_space", (" ",), {}, B(True)),
    ("is_substring", ("ell", "hello"), {}, True),
    ("is_title", ("Hello",), {}, B(True)),
    ("is_upper", ("ABc",), {}, B(False)),
    ("join", (A(["a", "b", "c"]), ","), {}, "a,b,c"),
    ("ljust", ("ab", 4), {}, S("ab  ")),
    ("lower", ("ABC",), {}, S("abc")),
    ("lstrip", ("  a ",), {}, S("a ")),
    ("match", ("ABCD1", "[A-Z]{4}[0-9]"), {}, True),
    ("replace", ("aXa", "X", "-"), {}, S("a-a")),
    ("rfind", ("hello", "l"), {}, I(3)),
    ("rindex", ("hello", "l"), {}, 3),
    ("rjust", ("ab", 4), {}, S("  ab")),
    ("rstrip", (" a  ",), {}, S(" a")),
    ("split", ("a,b", ","), {}, A(["a", "b"])),
    ("startswith", ("hello", "he"), {}, B(True)),
    ("str_concat", ("a", "b"), {"delimiter": "-"}, "a-b"),
    ("str_len", ("hello",), {}, I(5)),
    ("str_normalize", ("\u00c1\u212b",), {}, "AA"),
    ("str_slice", ("hello", 1, 3), {}, "el"),
    ("strip", ("  a  ",), {}, S("a")),
    ("substring", ("hello", 1, 3), {}, "el"),
    ("swapcase", ("aB",), {}, S("Ab")),
    ("title", ("hello world",), {}, S("Hello World")),
    ("to_lower", ("ABC",), {}, "abc"),
    ("to_upper", ("abc",), {}, "ABC"),
    ("upper", ("abc",), {}, S("ABC")),
    ("zfill", ("42", 5), {}, S("00042")),
]

# Built-ins whose answer changes from call to call: the kind is what holds.
UNSTEADY = {
    "date": [("now", (), {}, dt.datetime), ("today", (), {}, dt.date), ("time", (), {}, dt.time)],
    "miscellaneous": [("generate_cnpj", (), {"valid_dv": True}, str)],
    "string": [("str_random", (), {"length": 5}, str)],
}

TABLES = {"date": DATE, "list": LIST, "logic": LOGIC, "math": MATH, "miscellaneous": MISCELLANEOUS,
          "string": STRING}


def function(module, name):
    return getattr(importlib.import_module(f"tolvara.sdk.engines.expression.functions.{module}"), f"func_{name}")


@pytest.mark.parametrize("module, name, args, kwargs, expected",
                         [(m, *row) for m, rows in TABLES.items() for row in rows])
def test_direct_calls(module, name, args, kwargs, expected):
    same(function(module, name)(*args, **kwargs), expected)


@pytest.mark.parametrize("module, name, args, kwargs, kind",
                         [(m, *row) for m, rows in UNSTEADY.items() for row in rows])
def test_direct_calls_of_unsteady_built_ins(module, name, args, kwargs, kind):
    assert isinstance(function(module, name)(*args, **kwargs), kind)


def test_every_built_in_is_in_a_table():
    from test_builtin_names import MODULES
    for module, names in MODULES.items():
        called = {row[0] for row in TABLES[module] + UNSTEADY.get(module, [])}
        assert called == set(names.split()), module
