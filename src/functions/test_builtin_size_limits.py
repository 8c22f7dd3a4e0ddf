"""A result beyond a size limit is refused before anything is allocated, with
a MemoryError that names the size asked for and the limit: a caller who typed
one zero too many sees which number to change."""
import pytest

from expression import Expression

ENGINE = Expression()
VARIABLES = {"a": [1.0, 2.0, 3.0], "t": ["a"] * 1000, "s": "a" * 1000, "b": "b" * 10**6, "tab": "a\tb",
             "n": ["a", "\xe9", None, ""] * 8, "u": ["a", "b"]}

ARRAY_LIMIT = "the limit is 1073741824"  # 2**30 elements
BYTES_LIMIT = "the limit is 8589934592"  # 8 GiB to make one array
TEXT_LIMIT = "the limit is 67108864"  # 2**26 code points in one text
# 70 texts of 10**6 characters: one text of 70 000 000, whichever built-in makes it.
B70 = ", ".join(["b"] * 70)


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
    # One text has one limit, whichever built-in or operator makes it.
    ('join(t, b + b)', f"Unable to make a text of 1998001000 characters: {TEXT_LIMIT}"),
    ("str_random(1000000000)", f"Unable to make a text of 1000000000 characters: {TEXT_LIMIT}"),
    (f"str_concat({B70})", f"Unable to make a text of 70000000 characters: {TEXT_LIMIT}"),
    (f"str_concat(u, {B70})", f"Unable to make a text of 70000001 characters: {TEXT_LIMIT}"),
    ('"ab" * 40000000', f"Unable to make a text of 80000000 characters: {TEXT_LIMIT}"),
    ("str_concat(t, b)", "Unable to make texts of 1000001000 characters in all: the limit is 268435456"),
    # Under 2**30 elements, an array is bounded by the memory it takes: 8 bytes
    # of each element's position, and 16 of a text's view and 1 of its None
    # mark, or 8 of a number.
    ("repeat(n, 20240105)", f"Unable to make an array of 16192084000 bytes: {BYTES_LIMIT}"),
    ("tile(n, 20240105)", f"Unable to make an array of 16192084000 bytes: {BYTES_LIMIT}"),
    ("resize(n, 400000000)", f"Unable to make an array of 10000000000 bytes: {BYTES_LIMIT}"),
    ("repeat(a, 300000000)", f"Unable to make an array of 14400000000 bytes: {BYTES_LIMIT}"),
])
def test_a_refused_size_names_what_was_asked_for_and_the_limit(formula, message):
    with pytest.raises(MemoryError) as e:
        ENGINE.solve(formula, VARIABLES)
    assert str(e.value) == message
