"""The package's function modules and registry: every built-in importable from
its module, one function object under every name it has, with its signature and
documentation; the framework's wrappers and casts offered to Python functions."""
import importlib
import inspect
import logging
import pickle

import numpy as np
import pytest

from test_builtin_names import MODULES
from tolvara.sdk.engines.expression.functions import base

PACKAGE = "tolvara.sdk.engines.expression.functions"


def module(name):
    return importlib.import_module(f"{PACKAGE}.{name}")


def test_the_registry_is_the_engines_194_names_in_registration_order():
    expected = [name for names in MODULES.values() for name in names.split()]
    assert base.get_names() == expected
    assert list(base.get_functions()) == expected
    assert len(set(expected)) == 194


def test_registry_and_name_list_are_the_same_objects_on_every_call():
    assert base.get_functions() is base.get_functions()
    assert base.get_names() is base.get_names()


@pytest.mark.parametrize("module_name", list(MODULES))
def test_each_module_binds_its_built_ins_as_the_registry_holds_them(module_name):
    m = module(module_name)
    functions = base.get_functions()
    for name in MODULES[module_name].split():
        f = getattr(m, f"func_{name}")
        assert f is functions[name], name
        assert inspect.isfunction(f) and callable(f)
    assert sorted(n[5:] for n in dir(m) if n.startswith("func_")) == sorted(MODULES[module_name].split())


def test_shift_underscore_is_the_list_modules_shift():
    assert module("math").func_shift_ is module("list").func_shift
    assert base.get_functions()["shift_"] is base.get_functions()["shift"]
    assert module("list").func_shift.__module__ == f"{PACKAGE}.list"


def test_framework_names_are_no_built_ins():
    for name in ("vectorize", "float_vectorize", "string_vectorize", "cast_np_array", "cast_int",
                 "get_functions", "get_names", "_check_arguments"):
        assert name not in base.get_functions()
    # The built-ins cast_date and cast_string are the date and string modules'; the framework's casts are others.
    assert base.cast_date is not base.get_functions()["cast_date"]
    assert base.cast_string is not base.get_functions()["cast_string"]


P = inspect.Parameter
WRAPPER = [("value", P.POSITIONAL_OR_KEYWORD, P.empty), ("args", P.VAR_POSITIONAL, P.empty),
           ("kwargs", P.VAR_KEYWORD, P.empty)]

# (module, member, name, parameters as (name, kind, default)): plain built-ins
# keep their own names and parameters; element-wise ones are the wrapper.
SIGNATURES = [
    ("list", "func_len", "func_len", [("arr", P.POSITIONAL_OR_KEYWORD, P.empty)]),
    ("list", "func_sort", "func_sort", [("arr", P.POSITIONAL_OR_KEYWORD, P.empty),
                                        ("order", P.POSITIONAL_OR_KEYWORD, "asc"),
                                        ("na_position", P.POSITIONAL_OR_KEYWORD, "last")]),
    ("list", "func_slice", "func_slice", [("arr", P.POSITIONAL_OR_KEYWORD, P.empty),
                                          ("start", P.POSITIONAL_OR_KEYWORD, None),
                                          ("end", P.POSITIONAL_OR_KEYWORD, None),
                                          ("step", P.POSITIONAL_OR_KEYWORD, None)]),
    ("string", "func_str_concat", "func_str_concat", [("args", P.VAR_POSITIONAL, P.empty),
                                                      ("delimiter", P.KEYWORD_ONLY, ""),
                                                      ("sanitize_whitespace", P.KEYWORD_ONLY, False)]),
    ("date", "func_days_range", "func_days_range", [("string_start_date", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                    ("string_end_date", P.POSITIONAL_OR_KEYWORD, None),
                                                    ("periodicity", P.POSITIONAL_OR_KEYWORD, "D"),
                                                    ("calendar", P.POSITIONAL_OR_KEYWORD, None)]),
    ("date", "func_date_delta", "func_date_delta", [("string_date", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                    ("period", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                    ("periodicity", P.POSITIONAL_OR_KEYWORD, "D"),
                                                    ("calendar", P.POSITIONAL_OR_KEYWORD, None)]),
    ("miscellaneous", "func_conditional", "func_conditional", [("args", P.VAR_POSITIONAL, P.empty)]),
    ("miscellaneous", "func_port_attribute", "func_port_attribute", [("arr", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                                    ("default", P.POSITIONAL_OR_KEYWORD, 0.0)]),
    ("miscellaneous", "func_multiple_text", "func_multiple_text", [("arr", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                                  ("delimiter", P.POSITIONAL_OR_KEYWORD, ",")]),
    ("miscellaneous", "func_generate_cnpj", "func_generate_cnpj", [("valid_dv", P.POSITIONAL_OR_KEYWORD, False)]),
    ("logic", "func_contains", "func_contains", [("source", P.POSITIONAL_OR_KEYWORD, P.empty),
                                                 ("target", P.POSITIONAL_OR_KEYWORD, P.empty)]),
    ("logic", "func_exists", "wrapper", WRAPPER),
    ("miscellaneous", "func_to_format", "wrapper", WRAPPER),
    ("date", "func_get_year", "wrapper", WRAPPER),
    ("string", "func_match", "wrapper", WRAPPER),
]


@pytest.mark.parametrize("module_name, member, name, parameters", SIGNATURES)
def test_signatures_are_visible_to_inspect(module_name, member, name, parameters):
    f = getattr(module(module_name), member)
    assert f.__name__ == name
    got = [(p.name, p.kind, p.default) for p in inspect.signature(f).parameters.values()]
    assert got == parameters


def test_element_wise_built_ins_are_the_frameworks_wrapper():
    f = module("logic").func_exists
    assert f.__qualname__ == "vectorize.<locals>.wrapper"
    assert f.__module__ == f"{PACKAGE}.base"
    assert f.__doc__ is None
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'value'"):
        f()
    with pytest.raises(TypeError, match=r"^func_exists takes 1 arguments but 2 was given\.$"):
        f(1, 2)
    with pytest.raises(ValueError, match=r"^Input value must be a a NumPy array\.$"):
        f([1])


def test_help_shows_name_parameters_and_documentation():
    text = pydoc_text(module("list").func_sort)
    assert "func_sort(arr, order='asc', na_position='last')" in text
    assert "Sorts the given array. The sort is stable, i.e., the order of equal elements is preserved." in text


def pydoc_text(f):
    import pydoc
    return pydoc.plain(pydoc.render_doc(f))


def test_plain_built_ins_refuse_bad_calls_as_python_functions_do():
    with pytest.raises(TypeError, match=r"func_len\(\) missing 1 required positional argument: 'arr'"):
        module("list").func_len()
    with pytest.raises(TypeError, match=r"func_len\(\) got an unexpected keyword argument 'x'"):
        module("list").func_len([1], x=1)


def test_built_ins_pickle_by_reference():
    f = module("list").func_len
    assert pickle.loads(pickle.dumps(f)) is f


# Each built-in's documentation: None for the element-wise ones (the wrapper has
# none of its own), the superseded math and case built-ins, days_range, map and
# the miscellaneous built-ins past multiple_text.
DOCS = {
    # date
    'bizday_after_specific_day': None,
    'bizday_after_specific_weekday': None,
    'bizday_before_specific_day': None,
    'bizday_before_specific_weekday': None,
    'cast_date': None,
    'date_delta': "Shifts a date ('YYYYMMDD'), or each date of an array, by a number of days (D), business days (B), "
                  "weeks (W), months (M) or years (Y).",
    'dates_diff': "Counts the days (D), business days (B), weeks (W), months (M) or years (Y) from a start date "
                  "('YYYYMMDD') to an end date, for single dates or arrays paired element by element.",
    'days_range': None,
    'from_date_format': None,
    'from_iso_format': None,
    'from_ordinal_days': None,
    'from_timestamp': None,
    'get_day': None,
    'get_day_name': None,
    'get_day_of_week': None,
    'get_day_of_year': None,
    'get_first_day_of_month': None,
    'get_first_day_of_quarter': None,
    'get_first_day_of_week': None,
    'get_first_day_of_year': None,
    'get_hour': None,
    'get_last_day_of_month': None,
    'get_last_day_of_quarter': None,
    'get_last_day_of_week': None,
    'get_last_day_of_year': None,
    'get_minute': None,
    'get_month': None,
    'get_month_name': None,
    'get_quarter': None,
    'get_second': None,
    'get_week_of_month': None,
    'get_week_of_year': None,
    'get_year': None,
    'is_bday': None,
    'is_first_day_of_month': None,
    'is_first_day_of_quarter': None,
    'is_first_day_of_week': None,
    'is_first_day_of_year': None,
    'is_last_day_of_month': None,
    'is_last_day_of_quarter': None,
    'is_last_day_of_week': None,
    'is_last_day_of_year': None,
    'next_bizday': None,
    'now': ('Returns the current date and time as a DateTime object for a specific timezone.\n'
           '\n'
           'Args:\n'
           "    tzinfo (str | None, optional): The name of the timezone, such as 'America/New_York'. Defaults to None, the time in UTC.\n"
           '\n'
           'Returns:\n'
           '    DateTime: The current date and time in the timezone.\n'
           '\n'
           'Example:\n'
           "    >>> func_now('America/New_York')\n"
           '    DateTime(2023, 6, 30, 8, 30, 45)'),
    'nth_bizday': None,
    'nth_normal_day': None,
    'previous_bizday': None,
    'time': ('Returns the current hours, minutes, and seconds as a datetime.time object for a specific timezone.\n'
            '\n'
            'Args:\n'
            "    tzinfo (str | None, optional): The name of the timezone, such as 'America/New_York'. Defaults to None, the time in UTC.\n"
            '\n'
            'Returns:\n'
            '    time: The current time of day in the timezone.\n'
            '\n'
            'Example:\n'
            "    >>> func_time('America/New_York')\n"
            '    datetime.time(8, 30, 45)'),
    'to_date_format': None,
    'to_iso_format': None,
    'to_ordinal_days': None,
    'to_timestamp': None,
    'today': ('Returns the current local date.\n'
             '\n'
             'Returns:\n'
             '    Date: The current date.\n'
             '\n'
             'Example:\n'
             '    >>> func_today()\n'
             '    Date(2023, 6, 30)'),
    # list
    'all': 'Check if all elements in the input array are true.',
    'any': 'Check if any element in the input array is True.',
    'append': 'Appends a value to the end of a numpy array.',
    'at': ('Returns the element at the specified index of the input array.\n'
          '\n'
          'Args:\n'
          '    arr (np.ndarray): The input array.\n'
          '    index_row (int): The index of the row.\n'
          '    index_col (int, optional): The index of the column in the row. Defaults to None.\n'
          '\n'
          'Returns:\n'
          '    The element at the specified index or None if the index is out of bounds.\n'
          '\n'
          'Example:\n'
          '    >>> func_at(np.array([1, 2, 3]), 1)\n'
          '    2\n'
          '    >>> func_at(np.array([[1, 2], [3, 4]]), 1, 0)\n'
          '    3'),
    'bottom': 'Returns the bottom `count` elements of the array.',
    'concatenate': 'Concatenates multiple arrays into a single array.',
    'count': 'Alias to func_len(arr).',
    'delete': 'Delete an element from the given array at the specified index.',
    'filter': 'Filters the elements of the given array based on the provided mask.',
    'first': ('Returns the first element of the input array.\n'
             '\n'
             'Args:\n'
             '    arr (np.ndarray): The input array.\n'
             '\n'
             'Returns:\n'
             '    np.ndarray: The first element of the array, or None if it is empty.\n'
             '\n'
             'Example:\n'
             '    >>> func_first(np.array([1, 2, 3]))\n'
             '    1'),
    'flip': 'Reverses the order of elements in the input array.',
    'group_by': 'Groups values according to the provided group labels and applies a specified NumPy aggregation function to each group.',
    'insert': 'Insert a value into a numpy array at a specified index.',
    'last': ('Returns the last element of the input array.\n'
            '\n'
            'Args:\n'
            '    arr (np.ndarray): The input array.\n'
            '\n'
            'Returns:\n'
            '    np.ndarray: The last element of the array, or None if it is empty.\n'
            '\n'
            'Example:\n'
            '    >>> func_last(np.array([1, 2, 3]))\n'
            '    3'),
    'len': ('Calculate the length of the input array.\n'
           '\n'
           'Args:\n'
           '    arr (np.ndarray): The input array.\n'
           '\n'
           'Returns:\n'
           '    int: The length of the array.\n'
           '\n'
           'Example:\n'
           '    >>> func_len(np.array([1, 2, 3]))\n'
           '    3'),
    'map': None,
    'repeat': 'Repeats the elements of an array.',
    'resize': 'Resize the input array to the specified size.',
    'roll': 'Rolls the elements of the input array along the specified axis.',
    'shift': 'Shifts the elements of the input array by the specified window size.',
    'slice': 'Slice the given array based on the start and end indices.',
    'sort': 'Sorts the given array. The sort is stable, i.e., the order of equal elements is preserved.',
    'tile': 'Tile the input array along the specified axis.',
    'top': 'Returns the top `count` elements of the array.',
    'trim': 'Trim the input array by removing the leading and / or trailing zeros.',
    'unique': 'Returns the unique elements of the input array.',
    'where_np': 'Return elements chosen from x or y depending on condition.',
    # logic
    'contains': 'Tells whether target is contained within source.',
    'exists': None,
    'is_empty': None,
    'is_in': None,
    # math
    'abs': 'Calculates the absolute value of the input value.',
    'absmax': 'Finds the element of largest magnitude, with its sign; infinities and missing elements take no part.',
    'annualize': 'Annualize a value measured over a horizon of days, with a year of year_base days.',
    'average': 'Calculates the average of the array, weighted when weights are given.',
    'cast_float': 'Converts the value, or every element of an array, to a number; missing, unreadable and infinite values become the default.',
    'cbrt': 'Calculates the cube root of the input value.',
    'ceil': 'Rounds the value, or every element of an array, up at the given number of decimals.',
    'clip': 'Limits the value, or every element of an array, to the given lower and upper limits.',
    'correlate': 'Calculate the correlation between two arrays.',
    'cumprod': 'Calculates the running product of the elements, skipping missing ones.',
    'cumsum': 'Calculates the running sum of the elements, skipping missing ones.',
    'diff': 'Calculates the differences between neighbouring elements; missing elements count as 0.0.',
    'drop_nan': 'Keeps only the finite numbers of the value, as an array.',
    'exp': 'Calculates the exponential of the input value.',
    'fix': 'Truncates the value, or every element of an array, toward zero at the given number of decimals.',
    'floor': 'Rounds the value, or every element of an array, down at the given number of decimals.',
    'log': 'Calculates the natural logarithm of the input value.',
    'log10': 'Calculates the base-10 logarithm of the input value.',
    'log2': 'Calculates the base-2 logarithm of the input value.',
    'ma': 'Calculate the moving average of an array.',
    'max': 'Finds the largest number of the array, or the default when there is none.',
    'mean': 'Calculates the mean of the array; missing elements count as 0.0.',
    'median': 'Calculates the median of the array; missing elements count as 0.0.',
    'min': 'Finds the smallest number of the array, or the default when there is none.',
    'percentile': 'Calculates the value below which the given percentage of the elements lies.',
    'power': 'Calculates the power of a given value raised to the given exponent.',
    'prod': 'Calculates the product of the elements, skipping missing ones.',
    'quantile': 'Calculates the value below which the given fraction of the elements lies.',
    'return': 'Calculate the return of an array by subtracting the shifted array from the array itself.',
    'rint': 'Rounds the value, or every element of an array, to the nearest whole number.',
    'round': 'Rounds the value, or every element of an array, to the given number of decimals (ties to even).',
    'round_down': None,
    'round_up': None,
    'scale': 'Scale the input array to the range from lower_limit to upper_limit.',
    'shift_': 'Shifts the elements of the input array by the specified window size.',
    'sign': 'Calculates the sign of input value.',
    'sqrt': 'Calculates the square root of the input value.',
    'square': 'Calculates the square of the input value.',
    'std': 'Calculates the population standard deviation of the array.',
    'sum': 'Calculates the sum of the elements, skipping missing ones.',
    'to_float_fixed': None,
    'var': 'Calculates the population variance of the array.',
    'var_to_vol': 'Convert a value at risk back into a volatility at the confidence level.',
    'vol_to_cvar': 'Convert a volatility into a conditional value at risk at the confidence level.',
    'vol_to_var': 'Convert a volatility into a value at risk at the confidence level.',
    # miscellaneous
    'conditional': 'The value of the first true condition of condition, value pairs; else the last argument.',
    'conditional_display': None,
    'count_where': None,
    'display': None,
    'drop_none': 'The elements of the array that are not None.',
    'first_day': None,
    'format_cnpj': None,
    'generate_cnpj': None,
    'global': None,
    'is_valid_cnpj': None,
    'is_valid_isin': None,
    'multiple_text': 'The distinct values of the column as one text, in order of first appearance.',
    'normalize_cnpj': None,
    'port_attribute': 'The one value every element of the column shares.',
    'sanitize_cnpj': None,
    'single_number': 'The single value of the column read as numbers.',
    'single_text': 'The single value of the column read as texts.',
    'single_value': 'The first element when the column holds one distinct value, else the default.',
    'sum_where': None,
    'to_format': None,
    'where': None,
    # string
    'capitalize': 'Returns the text with its first character capitalized.',
    'cast_string': 'Converts a value or every element of an array to text, with a default for none.',
    'center': 'Centres the text in a field of the width.',
    'drop_nas': 'Keeps only the text elements of an array.',
    'endswith': 'Whether the text ends with the search text.',
    'expand_tabs': 'Replaces each tab by spaces up to the next tab stop.',
    'find': 'The lowest position of the target in the text, or -1.',
    'has_substring': 'Whether the target text lies inside the source text.',
    'index': None,
    'is_alnum': 'Whether every character is alphanumeric.',
    'is_alpha': 'Whether every character is alphabetic.',
    'is_decimal': 'Whether every character is a decimal digit.',
    'is_digit': 'Whether every character is a digit.',
    'is_lower': 'Whether every cased character is lower case.',
    'is_numeric': 'Whether every character is numeric.',
    'is_space': 'Whether every character is whitespace.',
    'is_substring': 'Whether the source text lies inside the target text. Raises TypeError when both are arrays.',
    'is_title': 'Whether the text is title-cased.',
    'is_upper': 'Whether every cased character is upper case.',
    'join': 'Joins the elements of the input array into a single string using the specified delimiter.',
    'ljust': 'Left-justifies the text in a field of the width.',
    'lower': 'Converts every character to lower case.',
    'lstrip': 'Removes all leading whitespace.',
    'match': None,
    'replace': 'Replaces every occurrence of one text by another.',
    'rfind': 'The highest position of the target in the text, or -1.',
    'rindex': None,
    'rjust': 'Right-justifies the text in a field of the width.',
    'rstrip': 'Removes all trailing whitespace.',
    'split': 'Splits the text at the separator, or at runs of whitespace without one.',
    'startswith': 'Whether the text starts with the search text.',
    'str_concat': 'Concatenates multiple arguments into a single string, with optional joining string and whitespace sanitization.',
    'str_len': 'Returns the number of characters.',
    'str_normalize': None,
    'str_random': 'Generates a random string of specified length using the provided set of characters.',
    'str_slice': None,
    'strip': 'Removes all leading and trailing whitespace.',
    'substring': None,
    'swapcase': 'Swaps upper-case characters to lower case and lower-case ones to upper.',
    'title': 'Returns the text with the first letter of every word in upper case.',
    'to_lower': None,
    'to_upper': None,
    'upper': 'Converts every character to upper case.',
    'zfill': 'Pads the text with zeros on the left, after any sign, to the width.',
}


def test_documentation_texts():
    assert sorted(DOCS) == sorted(base.get_names())
    for name, doc in DOCS.items():
        assert base.get_functions()[name].__doc__ == doc, name


# The built-ins that carry no documentation text: the superseded ones, map,
# days_range, the pass-through global and first_day, and the company registry
# and securities number built-ins. Every other one has a text, an element-wise
# one on the body its wrapper applies.
UNDOCUMENTED = {
    "days_range", "map", "round_down", "round_up", "to_float_fixed", "conditional_display", "count_where",
    "display", "first_day", "generate_cnpj", "global", "sum_where", "where", "to_lower", "to_upper",
    "is_valid_cnpj", "sanitize_cnpj", "normalize_cnpj", "format_cnpj", "is_valid_isin",
}


def test_only_the_built_ins_that_carry_none_lack_documentation():
    import expression

    registry = dict(expression._functions.registry())
    assert UNDOCUMENTED <= set(registry)
    for name, entry in registry.items():
        text = (entry.wrapped or entry).doc
        assert bool(text and text.strip()) == (name not in UNDOCUMENTED), name


# ---- The framework's wrappers and casts, offered to functions written in Python.


def test_vectorize_maps_the_first_argument_and_checks_counts():
    def f3(a, b=None):
        return f"f3: {(a, b)}"

    w = base.vectorize(f3)
    assert (w.__name__, w.__qualname__, w.__doc__) == ("wrapper", "vectorize.<locals>.wrapper", None)
    assert w(1) == "f3: (1, None)"
    assert w(1, b=2) == "f3: (1, 2)"
    assert list(w(np.array([1, 2]), 3)) == ["f3: (1, 3)", "f3: (2, 3)"]
    assert w(np.array([])).dtype == np.float64
    with pytest.raises(TypeError, match=r"^f3 takes 2 arguments but 3 was given\.$"):
        w(1, 2, 3)
    with pytest.raises(ValueError, match=r"^Input value must be a a NumPy array\.$"):
        w([1])


@pytest.mark.parametrize("signature, call, message", [
    ("def f4(*args): pass", lambda w: w(1, b=2), r"^f4 got an unexpected keyword argument\.$"),
    ("def f5(**kwargs): pass", lambda w: w(1), r"^f5 takes 0 arguments but 1 was given\.$"),
    ("def f1(): pass", lambda w: w(1), r"^f1 takes 0 arguments but 1 was given\.$"),
])
def test_argument_check_refusals(signature, call, message):
    namespace = {}
    exec(signature, namespace)
    f = next(v for k, v in namespace.items() if k.startswith("f"))
    with pytest.raises(TypeError, match=message):
        call(base.vectorize(f))
    with pytest.raises(TypeError, match=message):
        call(lambda *a, **k: base._check_arguments(f, *a, **k))


def test_float_vectorize_calls_numpy_once_and_replaces_invalid_results():
    assert base.float_vectorize(np.array, True, None, None) is None
    assert base.float_vectorize(np.array, True, 0.0, "abc") == 0.0
    with np.errstate(divide="ignore", invalid="ignore"):  # numpy's own warnings are the caller's business
        assert base.float_vectorize(np.log, False, None, 0) == -np.inf
        assert base.float_vectorize(np.log, False, None, -1) is None
    assert base.float_vectorize(np.power, False, None, np.array([1, 2, 3]), 2).tolist() == [1, 4, 9]
    got = base.float_vectorize(np.array, True, 5, np.array(["1.1", "2.0", 6, None, False, np.nan, np.inf],
                                                           dtype=object))
    assert got.dtype == np.float64 and got.tolist() == [1.1, 2.0, 6.0, 5.0, 0.0, 5.0, 5.0]
    with pytest.raises(IndexError):
        base.float_vectorize(np.array, True, None)


def test_string_vectorize_writes_texts_and_the_default():
    assert base.string_vectorize(np.array, None, 123) == "123"
    assert base.string_vectorize(np.array, "default", None) == "default"
    assert base.string_vectorize(np.char.upper, "-", np.array(["a", None], dtype=object)).tolist() == ["A", "-"]


def test_casts():
    a = np.array([1.0, 2.0])
    assert base.cast_np_array(a) is a
    assert base.cast_np_array(None).tolist() == [] and base.cast_np_array(None).dtype == np.float64
    assert base.cast_np_array([1, 2, 3]).tolist() == [1, 2, 3]
    assert base.cast_np_array("batata").tolist() == ["batata"]
    assert (base.cast_string(None), base.cast_string(None, "batata"), base.cast_string(3.14)) == (None, "batata", "3.14")
    assert (base.cast_int("1"), base.cast_int(10.5), base.cast_int(-10.5), base.cast_int(None)) == (1, 10, -10, None)


def test_cast_date_reads_compact_texts_and_warns_on_its_default(caplog):
    import datetime
    assert base.cast_date("20230704") == datetime.date(2023, 7, 4)
    assert base.cast_date("20230704 01:02:03", only_date=True) == datetime.date(2023, 7, 4)
    with caplog.at_level(logging.WARNING):
        assert base.cast_date(141212, 1) == 1
    assert "Datetime to_date forced to default: 141212, <class 'int'> -> 1, <class 'int'>" in caplog.text


# (function, {parameter or "return": annotation}): the framework's declared types.
A = __import__("typing").Any
ANNOTATIONS = [
    (lambda: base.vectorize, {"func": __import__("collections.abc").abc.Callable,
                              "return": __import__("collections.abc").abc.Callable}),
    (lambda: base.vectorize(lambda x: x), {"value": A, "args": A, "kwargs": A, "return": A}),
    (lambda: module("logic").func_exists, {"value": A, "args": A, "kwargs": A, "return": A}),
    (lambda: base._check_arguments, {"args": A, "kwargs": A, "return": None}),
    (lambda: base.float_vectorize, {"func": __import__("collections.abc").abc.Callable, "coerce_inf": bool,
                                    "default": A, "args": A, "kwargs": A, "return": A}),
    (lambda: base.string_vectorize, {"func": __import__("collections.abc").abc.Callable, "default": A, "args": A,
                                     "kwargs": A, "return": A}),
    (lambda: base.cast_np_array, {"value": A, "return": A}),
    (lambda: base.cast_int, {"value": A, "default": A, "return": A}),
    (lambda: base.cast_string, {"value": A, "default": A, "return": A}),
    (lambda: base.cast_date, {"value": A, "default": A, "only_date": bool, "return": "Date | DateTime | None"}),
]


@pytest.mark.parametrize("function, annotations", ANNOTATIONS)
def test_the_framework_declares_its_types(function, annotations):
    assert function().__annotations__ == annotations


def test_the_wrappers_closure_holds_the_wrapped_function_alone():
    def f(x):
        return x

    assert [c.cell_contents for c in base.vectorize(f).__closure__] == [f]
    exists = module("logic").func_exists
    (body,) = [c.cell_contents for c in exists.__closure__]
    assert body.__name__ == "func_exists" and body.__doc__
    assert body(None) is False and exists(np.array([None, 1])).tolist() == [False, True]


def test_vectorize_reads_the_functions_parameters_and_name_at_each_call():
    def one(a):
        return ("one", a)

    w = base.vectorize(one)
    with pytest.raises(TypeError, match=r"^one takes 1 arguments but 2 was given\.$"):
        w(1, 2)
    one.__code__ = (lambda a, b: ("two", a, b)).__code__
    assert w(1, 2) == ("two", 1, 2)
    with pytest.raises(TypeError, match=r"^<lambda> takes 2 arguments but 1 was given\.$"):
        w(1)


def test_vectorize_takes_a_callable_object_which_fails_at_the_call_for_want_of_a_code_object():
    class Doubling:
        def __call__(self, x):
            return 2 * x

    w = base.vectorize(Doubling())
    with pytest.raises(AttributeError, match="__code__"):
        w(1)
