"""The documentation texts the package shows, character for character: of the
evaluator's operator methods, the engine class, the grammar module, and the
built-ins (an element-wise built-in's text is on the function its wrapper
applies; the wrapper has none of its own)."""
import functools
import importlib

import pytest

import expression


def resolve(path):
    """The object a dotted path names: the longest importable module, then attributes."""
    parts = path.split(".")
    for i in range(len(parts), 0, -1):
        try:
            obj = importlib.import_module(".".join(parts[:i]))
        except ImportError:
            continue
        for name in parts[i:]:
            obj = getattr(obj, name)
        return obj
    raise ImportError(path)


PACKAGE = "tolvara.sdk.engines.expression"

# Object path -> its whole documentation text (None: it has none).
DOCS = {
    f"{PACKAGE}.interpreter.Eval.add": "Evaluates an addition operation.",
    f"{PACKAGE}.interpreter.Eval.sub": "Evaluates a subtraction operation.",
    f"{PACKAGE}.interpreter.Eval.mul": "Evaluates a multiplication operation.",
    f"{PACKAGE}.grammar": None,
    f"{PACKAGE}.base.ExpressionEngine": None,
    f"{PACKAGE}.base.ExpressionEngine.solve": "Solves the given expression using the provided arguments.",
    f"{PACKAGE}.base.ExpressionEngine.get_tokens":
        "Retrieves the values of tokens in the given expression that match the specified data types.",
    f"{PACKAGE}.base.ExpressionEngine.tokenize": "Tokenizes the given expression and returns a list of Tree objects.",
    f"{PACKAGE}.base.ExpressionEngine.is_valid_expression": "Checks if the given expression is valid.",
    f"{PACKAGE}.functions.miscellaneous": None,
}


@pytest.mark.parametrize("path, text", DOCS.items(), ids=list(DOCS))
def test_whole_documentation_texts(path, text):
    assert resolve(path).__doc__ == text


class Within(str):
    """A quoted piece that stands within a line of the text, not as a whole line."""


def example(call, answer):
    return [f">>> {call}", answer]


def date_getter(name, summary, returns, date, answer, what, *more_summary):
    return [summary, *more_summary, "Args:", f"string_date (Any): The date string from which to extract {what}.", "Returns:",
            f"{returns}. If the date is invalid, returns None.", "Example:", *example(f"{name}('{date}')", answer)]


def clock_getter(name, summary, field, last, answer):
    return [summary, "Args:", f"string_date (Any): The DateTime from which to extract the {field}.", "Returns:",
            f"int | None: The {field}, from 0 to {last}. If the value is not a DateTime instance, returns None.",
            "Example:", *example(f"{name}('20240521 14:54:23')", answer)]


FORMAT_NOTE = " extracted from a date string in the format: 'YYYYMMDD'."
INPUT_DATE = "input_date (Any): The date to be converted."
ZONE = "tzinfo (str | None, optional): The name of the timezone, such as 'America/New_York'. Defaults to None, the " \
       "time in UTC."
ARR = "arr (np.ndarray): The input array."

# Built-in -> the lines its documentation holds, in this order (a Within need
# only stand within a line); the first is the whole first line. None: the
# built-in carries no documentation.
BUILTIN_DOCS = {
    "cast_date": [
        "Cast the given value to a Date.", "Args:",
        "value (Any): The value to be cast: a date string in the format 'YYYYMMDD' or 'YYYYMMDD HH:MM:SS', a Date "
        "or a DateTime.",
        "default (Any, optional): The value returned when the value cannot be cast. Defaults to None.",
        "only_date (bool, optional): Whether a DateTime is reduced to its Date. Defaults to False.", "Returns:",
        "Date | DateTime | None: The value cast to a Date or DateTime, or the default if it is not a date.",
        "Example:", *example("func_cast_date('20230704')", "Date(2023, 7, 4)")],
    "now": [
        "Returns the current date and time as a DateTime object for a specific timezone.", "Args:", ZONE, "Returns:",
        "DateTime: The current date and time in the timezone.", "Example:",
        *example("func_now('America/New_York')", "DateTime(2023, 6, 30, 8, 30, 45)")],
    "today": [
        "Returns the current local date.", "Returns:", "Date: The current date.", "Example:",
        *example("func_today()", "Date(2023, 6, 30)")],
    "time": [
        "Returns the current hours, minutes, and seconds as a datetime.time object for a specific timezone.", "Args:",
        ZONE, "Returns:", "time: The current time of day in the timezone.", "Example:",
        *example("func_time('America/New_York')", "datetime.time(8, 30, 45)")],
    "to_iso_format": [
        "Converts a date string in the format 'YYYYMMDD' to the ISO format 'YYYY-MM-DD'.", "Args:", INPUT_DATE,
        "Returns:", "str | None: The converted date to the ISO format. If the date is invalid, returns None.",
        "Example:", *example("func_to_iso_format('20230630')", "'2023-06-30'")],
    "to_date_format": [
        "Takes a date and formats it according to the specified format.", Within("'%Y%m%d'"), "Args:", INPUT_DATE,
        "output_format (str, optional): The desired output format of the date. Defaults to DEFAULT_DATE_FORMAT.",
        "Returns:",
        "str | None: The date formatted as a string in the specified format, or None if the input date is invalid.",
        "Example:", *example("func_to_date_format('20230630', '%Y/%m/%d')", "'2023/06/30'")],
    "to_timestamp": [
        "Converts a date string in the format 'YYYYMMDD' to a timestamp.", "Args:", INPUT_DATE, "Returns:",
        "int | None: The converted date to a timestamp. If the date is invalid, returns None.", "Example:",
        *example("func_to_timestamp('20230630')", "1688083200")],
    "to_ordinal_days": [
        "Converts a date string in the format 'YYYYMMDD' to an ordinal day number.", "Args:", INPUT_DATE,
        "Returns:", "int | None: The converted date to an ordinal day number. If the date is invalid, returns None.",
        "Example:", *example("func_to_ordinal_days('00010101')", "1")],
    "from_iso_format": [
        "Returns a Date or DateTime object converted from an ISO format string.", "Args:", INPUT_DATE,
        "with_time (bool, optional): Indicate whether the return value should contain the time or not. Defaults to "
        "False.", "Returns:",
        "Date | DateTime | None: The date converted to a Date or DateTime object. If the date is invalid, returns "
        "None.", "Example:", *example("func_from_iso_format('2023-06-30T00:00:00')", "Date(2023, 6, 30)"),
        *example("func_from_iso_format('2023-06-30T12:30:45', with_time=True)", "DateTime(2023, 6, 30, 12, 30, 45)")],
    "from_timestamp": [
        "Converts a timestamp to a Date or DateTime.", "Args:", "input_date (Any): The timestamp to be converted.",
        "with_time (bool, optional): If True, returns the date with the time as well. Defaults to False.",
        "Returns:",
        "Date | DateTime | None: The date converted to a Date or DateTime. If the date is invalid, returns None.",
        "Example:", *example("func_from_timestamp(1677776000)", "Date(2023, 3, 2)"),
        *example("func_from_timestamp(1677776015, with_time=True)", "DateTime(2023, 3, 2, 16, 53, 35)")],
    "from_date_format": [
        "Converts a date from a given format.", "Args:", "input_date (Any): The date input as a string.",
        "input_format (Any): The format of the input date string.",
        "with_time (bool, optional): Whether to include the time in the output. Defaults to False.", "Returns:",
        "Date or DateTime: The formatted date object, or None if the input date is invalid.", "Example:",
        *example("func_from_date_format('2023-06-30', '%Y-%m-%d')", "Date(2023, 6, 30)"),
        *example("func_from_date_format('2023/06/30 12:30:45', '%Y/%m/%d %H:%M:%S', with_time=True)",
                 "DateTime(2023, 6, 30, 12, 30, 45)")],
    "from_ordinal_days": [
        "Converts an ordinal day number to a formatted date string.", "Args:",
        "input_date (Any): The ordinal number to be converted.", "Returns:",
        "str | None: A string representing the date in 'YYYYMMDD' format. If the date is invalid, returns None.",
        "Example:", *example("func_from_ordinal_days(365)", "'00011231'")],
    "get_year": date_getter("func_get_year", "Returns the year" + FORMAT_NOTE, "int | None: The year of the date",
                            "20240204", "2024", "the year"),
    "get_quarter": date_getter("func_get_quarter", "Returns the current quarter of the year" + FORMAT_NOTE,
                               "int | None: The quarter of the year, from 1 to 4", "20230731", "3", "the quarter"),
    "get_month": date_getter("func_get_month", "Returns the month number" + FORMAT_NOTE,
                             "int | None: The month number, from 1 to 12", "20230731", "7", "the month number"),
    "get_month_name": date_getter("func_get_month_name", "Returns the name of the month" + FORMAT_NOTE,
                                  "str | None: The name of the month, such as 'January'", "20230731", "'July'",
                                  "the name of the month"),
    "get_week_of_year": date_getter("func_get_week_of_year", "Returns the week of the year" + FORMAT_NOTE,
                                    "int | None: The week of the year, weeks starting on Sunday", "20230731", "31",
                                    "the week of the year"),
    "get_week_of_month": date_getter("func_get_week_of_month",
                                     "Returns the number of the week in the month" + FORMAT_NOTE,
                                     "int | None: The number of the week in the month, from 1 to 5", "20230731", "5",
                                     "the week of the month"),
    "get_day": date_getter("func_get_day", "Returns the day" + FORMAT_NOTE,
                           "int | None: The day of the month, from 1 to 31", "20230731", "31", "the day"),
    "get_day_name": date_getter("func_get_day_name", "Returns the name of the day" + FORMAT_NOTE,
                                "str | None: The name of the day, such as 'Sunday'", "20230731", "'Monday'",
                                "the name of the day"),
    "get_day_of_week": date_getter("func_get_day_of_week", "Return the number of the day in the week" + FORMAT_NOTE,
                                   "int | None: The number of the day, from 0 to 6", "20240521", "1",
                                   "the number of the day in the week",
                                   "0 represents Monday, 1 represents Tuesday, and so on."),
    "get_day_of_year": date_getter("func_get_day_of_year", "Returns the current day of the year" + FORMAT_NOTE,
                                   "int | None: The day of the year, from 1 to 366", "20240521", "142",
                                   "the day of the year"),
    "get_hour": clock_getter("func_get_hour", "Returns the hour extracted from a DateTime object.", "hour", 23, "14"),
    "get_minute": clock_getter("func_get_minute", "Returns the minute extracted from a DateTime object.", "minute", 59,
                               "54"),
    "get_second": clock_getter("func_get_second", "Return the seconds extracted from a DateTime object.", "seconds",
                               59, "23"),
    "len": [
        "Calculate the length of the input array.", "Args:", ARR, "Returns:", "int: The length of the array.",
        "Example:", *example("func_len(np.array([1, 2, 3]))", "3")],
    "count": ["Alias to func_len(arr)."],
    "at": [
        "Returns the element at the specified index of the input array.", "Args:", ARR,
        "index_row (int): The index of the row.",
        "index_col (int, optional): The index of the column in the row. Defaults to None.", "Returns:",
        "The element at the specified index or None if the index is out of bounds.", "Example:",
        *example("func_at(np.array([1, 2, 3]), 1)", "2"), *example("func_at(np.array([[1, 2], [3, 4]]), 1, 0)", "3")],
    "first": [
        "Returns the first element of the input array.", "Args:", ARR, "Returns:",
        "np.ndarray: The first element of the array, or None if it is empty.", "Example:",
        *example("func_first(np.array([1, 2, 3]))", "1")],
    "last": [
        "Returns the last element of the input array.", "Args:", ARR, "Returns:",
        "np.ndarray: The last element of the array, or None if it is empty.", "Example:",
        *example("func_last(np.array([1, 2, 3]))", "3")],
    "str_normalize": [
        "Normalizes a Unicode string to a specified form and removes all non-spacing marks (diacritics).",
        Within("Angstrom sign (U+212B) is normalized to 'A'"), "Args:", Within("Defaults to 'NFKD'."), "Returns:",
        Within("Returns None if input is invalid or if the normalization form is invalid."), "Example:",
        *example("func_str_normalize('Crème Brûlée')", "'Creme Brulee'")],
    "is_valid_cnpj": None,
    "sanitize_cnpj": None,
    "normalize_cnpj": None,
    "format_cnpj": None,
    "generate_cnpj": None,
    "is_valid_isin": None,
}


@functools.cache
def registry():
    return dict(expression._functions.registry())


def builtin_doc(name):
    """The built-in's documentation: its own, or that of the function its element-wise wrapper applies."""
    entry = registry()[name]
    return (entry.wrapped or entry).doc


def holds_in_order(lines, quoted):
    """Whether the quoted pieces stand in `lines` in their order, each on its own line."""
    rest = iter(lines)
    return all(any(piece in line if isinstance(piece, Within) else piece == line for line in rest) for piece in quoted)


@pytest.mark.parametrize("name, quoted", BUILTIN_DOCS.items(), ids=list(BUILTIN_DOCS))
def test_built_in_documentation_lines(name, quoted):
    text = builtin_doc(name)
    if quoted is None:
        assert text is None
        return
    lines = [line.strip() for line in text.splitlines()]
    assert lines[0] == quoted[0]
    assert holds_in_order(lines[1:], quoted[1:]), text
    assert text == text.strip() and "\t" not in text


@pytest.mark.parametrize("module, name", [
    ("date", "now"), ("date", "today"), ("date", "time"), ("list", "len"), ("list", "at"), ("list", "first"),
])
def test_a_plain_built_in_shows_its_text_through_its_module_and_help(module, name):
    import pydoc

    f = resolve(f"{PACKAGE}.functions.{module}.func_{name}")
    assert f.__doc__ == builtin_doc(name)
    shown = pydoc.plain(pydoc.render_doc(f))
    assert all(line.strip() in shown for line in f.__doc__.splitlines())


def test_an_element_wise_built_in_keeps_its_text_on_the_function_its_wrapper_applies():
    f = resolve(f"{PACKAGE}.functions.date.func_to_iso_format")
    assert f.__doc__ is None
    assert builtin_doc("to_iso_format").startswith("Converts a date string")
