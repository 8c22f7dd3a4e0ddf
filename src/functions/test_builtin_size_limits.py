"""A result beyond a size limit is refused before anything is allocated, with
a MemoryError that names the size asked for and the limit: a caller who typed
one zero too many sees which number to change."""
import pytest

from expression import Expression

ENGINE = Expression()
VARIABLES = {"a": [1.0, 2.0, 3.0], "t": ["a"] * 1000, "s": "a" * 1000, "b": "b" * 10**6, "tab": "a\tb"}

ARRAY_LIMIT = "the limit is 1073741824"  # 2**30 elements
TEXT_LIMIT = "the limit is 67108864"  # 2**26 code points in one text


@pytest.mark.parametrize("formula,message", [
    ("tile(a, 1000000000)", f"Unable to make an array of 3000000000 elements: {ARRAY_LIMIT}"),
    ("repeat(a, 10000000000)", f"Unable to make an array of 30000000000 elements: {ARRAY_LIMIT}"),
    ("resize(a, 1000000000000)", f"Unable to make an array of 1000000000000 elements: {ARRAY_LIMIT}"),
    # A product past 64 bits is not counted, only said to be beyond the limit.
    ("repeat(a, 9223372036854775807)", f"Unable to make an array of more than 1073741824 elements: {ARRAY_LIMIT}"),
    ('zfill("1", 1000000000)', f"Unable to make a text of 1000000000 characters: {TEXT_LIMIT}"),
    ('center("hello", 1000000000000)', f"Unable to make a text of 1000000000000 characters: {TEXT_LIMIT}"),
    ("expand_tabs(tab, 100000000)", f"Unable to make a text of 100000001 characters: {TEXT_LIMIT}"),
    ('replace(s, "a", b)', f"Unable to make a text of 1000000000 characters: {TEXT_LIMIT}"),
    ("rjust(t, 1000000)", "Unable to make texts of 1000000000 characters in all: the limit is 268435456"),
    ('join(t, b + b)', "Unable to make a result of 1998001000 characters: the limit is 1073741824"),
])
def test_a_refused_size_names_what_was_asked_for_and_the_limit(formula, message):
    with pytest.raises(MemoryError) as e:
        ENGINE.solve(formula, VARIABLES)
    assert str(e.value) == message
