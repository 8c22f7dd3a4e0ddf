"""Case mappings and character classes against the host's str methods, over
every assigned code point and over mixed texts (final sigma, words, marks)."""
import numpy as np
import pytest

from code_points import assigned_code_points, mixed_texts
from expression import _internals as internals
from sweeps import sample

CHARS = assigned_code_points()
# Contexts where one character's mapping depends on its neighbours.
SIGMA_TEXTS = ["Σ", "ΑΣ", "ΑΣΑ", "Α'Σ", "Α'Σ'", "Α\u0345Σ", "ΣΑ", "ΑΣ.Α", "ΑΣ Α", "1Σ", "ΑΣ\u0301", "ΑΣ\u0301Β"]
TEXTS = mixed_texts() + SIGMA_TEXTS + ["they're", "ǆemal ǈubav", "ŉ ß ﬁ ﬃ", "ǅungla", "123hello 123world"]

METHODS = {
    "upper": str.upper, "lower": str.lower, "title": str.title, "capitalize": str.capitalize,
    "swapcase": str.swapcase, "str_len": len, "strip": str.strip, "lstrip": str.lstrip, "rstrip": str.rstrip,
    "is_alpha": str.isalpha, "is_alnum": str.isalnum, "is_decimal": str.isdecimal, "is_digit": str.isdigit,
    "is_numeric": str.isnumeric, "is_space": str.isspace, "is_lower": str.islower, "is_upper": str.isupper,
    "is_title": str.istitle,
}


@pytest.mark.parametrize("name", sorted(METHODS))
@pytest.mark.parametrize("texts", [CHARS, TEXTS], ids=["code points", "mixed texts"])
def test_agrees_with_the_host(name, texts):
    ours = internals.call_builtin_raw(name, np.array(texts, dtype=object)).tolist()
    expected = [METHODS[name](t) for t in texts]
    wrong = [(t, o, e) for t, o, e in zip(texts, ours, expected) if o != e]
    assert not wrong, wrong[:10]


@pytest.mark.parametrize("name,method", [("to_lower", str.lower), ("to_upper", str.upper)])
def test_superseded_mappings_agree_with_the_host(name, method):
    for text in SIGMA_TEXTS + ["straße", "ǅ"]:
        assert internals.call_builtin(name, text) == method(text)


def test_split_and_find_agree_with_the_host():
    for text in sample(TEXTS[:3000]):
        assert internals.call_builtin("split", text) == text.split()
        for target in ["", "a", " ", text[1:3]]:
            for start, end in [(0, None), (1, None), (-3, -1), (2, 1), (-100, 100)]:
                assert internals.call_builtin("find", text, target, start, end) == text.find(target, start, end)
                assert internals.call_builtin("rfind", text, target, start, end) == text.rfind(target, start, end)


@pytest.mark.parametrize("pattern", [r"\d", r"\D", r"\s", r"\S", r"\w", r"\W", r"[\s]", r"[\w]", r"[^\d]", r"\b",
                                     r"(?i)k", r"(?i)ß", r"[a-z]", r"."])
def test_match_classes_agree_with_the_host_re(pattern):
    import re
    ours = internals.call_builtin_raw("match", np.array(CHARS, dtype=object), pattern).tolist()
    compiled = re.compile(pattern)
    wrong = [c for c, o in zip(CHARS, ours) if o != (compiled.match(c) is not None)]
    assert not wrong, [hex(ord(c)) for c in wrong[:10]]
