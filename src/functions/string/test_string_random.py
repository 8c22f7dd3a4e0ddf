"""Random texts (`str_random`) from the system's secure generator."""
import collections
import os
import string
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from expression import Expression
from expression import _internals as internals
from tolvara.config import settings

ENGINE = Expression()
ALPHANUMERIC = set(string.ascii_letters + string.digits)


def test_str_random_defaults_to_the_configured_length_of_letters_and_digits():
    first, second = ENGINE.solve("str_random()", {}), ENGINE.solve("str_random()", {})
    for text in (first, second):
        assert type(text) is str and len(text) == settings.SIMPLE_UNIQUE_ID_LENGTH
        assert set(text) <= ALPHANUMERIC
    assert first != second


@pytest.mark.parametrize("length,characters,alphabet", [
    (1, (), ALPHANUMERIC),
    (8, (), ALPHANUMERIC),
    (16, (), ALPHANUMERIC),
    (32, (), ALPHANUMERIC),
    (64, (), ALPHANUMERIC),
    (100, (), ALPHANUMERIC),
    (1, ("0123456789",), set(string.digits)),
    (8, ("0123456789",), set(string.digits)),
    (32, ("0123456789",), set(string.digits)),
    (50, ("\U0001f600é\u0301",), {"\U0001f600", "é", "\u0301"}),
    (20, ("x",), {"x"}),
    (0, ("abc",), set()),
    (0, ("",), set()),
    (np.int64(5), (np.str_("ab"),), {"a", "b"}),
    (True, ("ab",), {"a", "b"}),
])
def test_str_random_draws_the_length_from_the_characters(length, characters, alphabet):
    text = internals.call_builtin_raw("str_random", length, *characters)
    assert type(text) is str and len(text) == int(length) and set(text) <= alphabet


def test_str_random_through_a_formula_with_variables():
    text = ENGINE.solve("str_random(length, characters)", {"length": 100, "characters": "012-abc"})
    assert len(text) == 100 and set(text) <= set("012-abc")


def test_str_random_draws_every_character_alike():
    # A repeated character is drawn as often as it is written: "aab" gives "a" two times in three.
    counts = collections.Counter(internals.call_builtin("str_random", 300_000, "aab"))
    assert set(counts) == {"a", "b"}
    assert abs(counts["a"] / 300_000 - 2 / 3) < 0.01
    assert set(internals.call_builtin("str_random", 20_000)) == ALPHANUMERIC


@pytest.mark.parametrize("args,error,message", [
    ((2.0,), TypeError, r"^'float' object cannot be interpreted as an integer$"),
    (("8",), TypeError, r"^'str' object cannot be interpreted as an integer$"),
    ((None,), TypeError, r"^'NoneType' object cannot be interpreted as an integer$"),
    ((np.array([3]),), TypeError, r"^'numpy\.ndarray' object cannot be interpreted as an integer$"),
    ((-1,), ValueError, r"^length must not be negative, got -1$"),
    ((-10**30,), ValueError, r"^length must not be negative, got -1000000000000000000000000000000$"),
    ((3, 5), TypeError, r"^characters must be a text, not 'int'$"),
    ((3, ["a", "b"]), TypeError, r"^characters must be a text, not 'list'$"),
    ((3, np.array(["a"])), TypeError, r"^characters must be a text, not 'numpy\.ndarray'$"),
    ((3, ""), ValueError, r"^Cannot choose from an empty set of characters$"),
    ((10**12,), MemoryError, r"^Unable to make a text of 1000000000000 characters: the limit is 67108864$"),
    ((10**30,), MemoryError, r"^Unable to make a text of more than 67108864 characters: the limit is 67108864$"),
])
def test_str_random_refuses_what_it_cannot_draw(args, error, message):
    with pytest.raises(error, match=message):
        internals.call_builtin("str_random", *args)


def test_str_random_reads_the_setting_once_when_the_module_loads():
    script = textwrap.dedent("""
        from expression import Expression
        from tolvara.config import settings
        settings.SIMPLE_UNIQUE_ID_LENGTH = 20
        engine = Expression()
        first = engine.solve("str_random()", {})
        settings.SIMPLE_UNIQUE_ID_LENGTH = 30
        print(len(first), len(engine.solve("str_random()", {})))
    """)
    out = subprocess.run([sys.executable, "-c", script], env=dict(os.environ), capture_output=True, text=True,
                         check=True)
    assert out.stdout.split() == ["20", "20"]
