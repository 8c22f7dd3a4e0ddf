"""The function framework seen from Python: pandas' numeric conversion as the
oracle of ours, int() as the oracle of the integer cast, the logger's route to
Python's logging, and the settings object."""
import logging
import random

import numpy as np
import pandas as pd
import pytest
from expected_values import same

from expression import Expression
from expression import _internals as internals
from tolvara.config import settings

BASE_LOGGER = "tolvara.sdk.engines.expression.functions.base"

ALPHABET = "0123456789" * 3 + " .eE+-_\t\x00xinfINFty,"


def random_text(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 9)))


def random_scalar(rng):
    kind = rng.randrange(9)
    if kind == 8:
        return rng.choice([np.int64(-3), np.float64(2.5), np.float64("nan"), np.bool_(True), np.str_("12")])
    if kind < 4:
        return random_text(rng)
    if kind == 4:
        return rng.randint(-(2**63), 2**63 - 1)
    if kind == 5:
        return rng.choice([0.0, -1.5, 2.0, 1e300, float("nan"), float("inf"), rng.uniform(-1e6, 1e6)])
    if kind == 6:
        return rng.choice([True, False])
    return None


def test_to_numeric_matches_pandas_on_scalars():
    rng = random.Random(1234)
    for _ in range(4000):
        value = random_scalar(rng)
        theirs = pd.to_numeric(value, errors="coerce")
        ours = internals.to_numeric(value)
        same(ours, theirs, text_width=True)


def test_to_numeric_matches_pandas_on_arrays():
    rng = random.Random(99)
    for _ in range(1500):
        items = [random_scalar(rng) for _ in range(rng.randint(0, 5))]
        if rng.random() < 0.3:
            items = [random_text(rng) for _ in range(rng.randint(1, 4))]
            array = np.array(items)
        else:
            array = np.array(items, dtype=object)
        theirs = pd.to_numeric(array, errors="coerce")
        if theirs.dtype == np.uint64:
            continue  # no uint64 arrays in the engine
        ours = internals.to_numeric(array)
        same(ours, theirs, text_width=True)


def test_to_numeric_of_integers_beyond_int64():
    assert internals.to_numeric(np.array([2**63, -1], dtype=object)).tolist() == [2.0**63, -1.0]
    assert internals.to_numeric(np.array([2**64], dtype=object)).dtype == np.float64


def python_int_or(value, default):
    try:
        return int(value)
    except Exception:
        return default


def test_cast_int_matches_python_int():
    rng = random.Random(7)
    samples = ["1", " 3 ", "2.9", "-0", "+12", "1_000", "", "x", "٣", None, True, 10.5, -10.5, 6.1, 1e20,
               float("nan"), float("inf"), 2**80]
    samples += [random_text(rng) for _ in range(2000)]
    for value in samples:
        assert internals.cast_int(value, -999) == python_int_or(value, -999), value
    assert internals.cast_int(None) is None


def test_date_cast_warning_reaches_python_logging(caplog):
    with caplog.at_level(logging.WARNING, logger=BASE_LOGGER):
        assert internals.cast_date("invalid") is None
        assert internals.cast_date("20230704").isoformat() == "2023-07-04"
    records = [r for r in caplog.records if r.name == BASE_LOGGER]
    assert [(r.levelno, r.getMessage()) for r in records] == [
        (logging.WARNING, "Datetime to_date forced to default: invalid, <class 'str'> -> None, <class 'NoneType'>")
    ]


def test_deprecations_are_logged_as_warnings_with_their_text(caplog):
    name = "tolvara.sdk.engines.expression.functions.math"
    text = "Expression Engine 'round_up' is deprecated use 'ceil' instead."
    with caplog.at_level(logging.WARNING, logger=name):
        internals.log_deprecated(name, text)
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [(name, logging.WARNING, text)]


def test_a_failing_logger_ends_the_call():
    class Boom(Exception):
        pass

    def refuse(record):
        raise Boom(record.getMessage())

    logger = logging.getLogger(BASE_LOGGER)
    logger.addFilter(refuse)
    try:
        with pytest.raises(Boom):
            internals.cast_date(141212)
    finally:
        logger.removeFilter(refuse)


def test_settings_are_attributes_of_the_config_object():
    assert settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES == {"cpp_var", "str_var"}
    assert "cpp_var" in settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES
    assert settings.SIMPLE_UNIQUE_ID_LENGTH == 12
    try:
        settings.SIMPLE_UNIQUE_ID_LENGTH = 20
        settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = ["cpp_var"]
        assert settings.SIMPLE_UNIQUE_ID_LENGTH == 20
        assert settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES == {"cpp_var"}
    finally:
        settings.SIMPLE_UNIQUE_ID_LENGTH = 12
        settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES = {"cpp_var", "str_var"}
    with pytest.raises(AttributeError):
        settings.NO_SUCH_KEY
    with pytest.raises(TypeError):
        settings.SIMPLE_UNIQUE_ID_LENGTH = "12"


# Every superseded built-in, a call of each with too few and one with too many
# arguments, and a call its declaration accepts.
SUPERSEDED_CALLS = [
    ("to_upper", ["to_upper()", "to_upper(1, 2)"], 'to_upper("a")'),
    ("to_lower", ["to_lower()", "to_lower(1, 2)"], 'to_lower("A")'),
    ("to_float_fixed", ["to_float_fixed(1.5)", "to_float_fixed(1.5, 1, 2)"], "to_float_fixed(1.25, 1)"),
    ("round_down", ["round_down()", "round_down(1.5, 1, 2)"], "round_down(1.5)"),
    ("round_up", ["round_up()", "round_up(1.5, 1, 2)"], "round_up(1.5)"),
    ("display", ["display()", "display(1, 2)"], "display(1)"),
    ("days_range", ["days_range()", 'days_range("20230101", "20230105", "D", None, 1)'],
     'days_range("20230101", "20230105")'),
    ("substring", ['substring("abc")', 'substring("abc", 0, 1, 2)'], 'substring("abc", 0, 1)'),
    ("where", ['where(x, ">")', 'where(x, ">", 1, 0, 5)'], 'where(x, ">", 1)'),
    ("sum_where", ['sum_where(x, ">")', 'sum_where(x, ">", 1, 0, 5)'], 'sum_where(x, ">", 1)'),
    ("count_where", ['count_where(x, ">")', 'count_where(x, ">", 1, 0)'], 'count_where(x, ">", 1)'),
]


@pytest.mark.parametrize("name, refused, accepted", SUPERSEDED_CALLS, ids=[c[0] for c in SUPERSEDED_CALLS])
def test_superseded_builtins_log_only_calls_their_declaration_accepts(caplog, name, refused, accepted):
    engine = Expression()
    values = {"x": [1, 2, 3]}
    with caplog.at_level(logging.WARNING):
        for formula in refused:
            with pytest.raises(TypeError):
                engine.solve(formula, values)
        assert [r.getMessage() for r in caplog.records] == []
        engine.solve(accepted, values)
    notices = [r.getMessage() for r in caplog.records]
    assert len(notices) == 1 and f"'{name}' is deprecated" in notices[0]
