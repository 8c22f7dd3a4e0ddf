"""Case mapping through the text wrapper, against Python's str methods."""
import sys

import numpy as np
import pytest

from expected_values import typed
from expression import Expression
from expression import _internals as internals

ENGINE = Expression()


@pytest.mark.parametrize("value,expected", [
    ("straße", "STRASSE"),
    ("ﬁx", "FIX"),
    (None, None),
    (12.5, "12.5"),
    (["ab", None, "ß"], ["AB", None, "SS"]),
    ([], []),
])
def test_upper(value, expected):
    assert typed(ENGINE.solve("upper(a)", {"a": value})) == typed(expected)


def test_upper_of_a_date_is_its_compact_text():
    assert ENGINE.solve("upper(get_year(\"20230101\"))", {}) == "2023"


def test_upper_never_cuts_to_a_width():
    # A text that grows under the mapping keeps every character, whatever its neighbours.
    out = internals.call_builtin_raw("upper", np.array(["ß" * 3, "a"]))
    assert out.tolist() == ["SSSSSS", "A"]


def test_upper_agrees_with_python_on_every_code_point():
    # Code points the host's Unicode database knows; surrogates cannot be texts here.
    chars = [chr(c) for c in range(sys.maxunicode + 1) if not 0xD800 <= c <= 0xDFFF]
    ours = internals.call_builtin("upper", np.array(chars, dtype=object))
    for c, got in zip(chars, ours):
        import unicodedata
        if unicodedata.category(c) == "Cn":
            continue
        assert got == c.upper(), (hex(ord(c)), got, c.upper())
