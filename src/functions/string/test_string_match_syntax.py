"""match reads patterns in the host's `re` syntax: what re accepts, refuses and
matches, against re itself on listed and generated patterns."""
import random
import re
import warnings

import numpy as np
import pytest

from code_points import assigned_code_points, sanitized
from expression import Expression
from expression import _internals as internals

SUBJECTS = ["", "a", "A", "i", "I", "\u0130", "\u0131", "k", "K", "\u212a", "s", "S", "\u017f", "é", "É", "5",
            "\u0663", "_", " ", "\x1c", "\x0b", "\n", "ab", "aB", "a b", "ab\n", "ii", "Ii", "iI\u0130", "aa",
            "a\nb", "A.", "-", "z", "é1", "\x08", "#", "aab", "\u0130\u0131", "\U0001F600", "{", "}", "a{,2}"]


def host(pattern, subjects=SUBJECTS):
    """re's answers over the subjects, or its error message."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            compiled = re.compile(pattern)
    except re.error as error:
        return str(error)
    return [compiled.match(s) is not None for s in subjects]


def ours(pattern, subjects=SUBJECTS):
    try:
        return Expression().solve("match(s, p)", {"s": subjects, "p": pattern})
    except ValueError as error:
        return str(error)


@pytest.mark.parametrize("pattern", [
    # Escapes the host reads and PCRE2 spells otherwise.
    r"\u00e9", r"\U0001F600", r"\N{LATIN SMALL LETTER E WITH ACUTE}", r"\N{latin small letter e with acute}",
    r"\N{EM DASH}", r"\x41", r"[\u00e0-\u00ff]", r"\v", r"[\v]", r"\0", r"\07", r"\101", r"[\101]", r"[\1]", r"\a",
    r"[\b]", r"\é", r"\{", r"a{,2}$", r"a{,}$", r"a{}", r"{", r"x{",
    # The host's whitespace, also inside classes and negated there.
    r"\S", r"[\S]", r"[^\S]", r"[\s]", r"[^\s]", r"[a\S]",
    # Flags: the ASCII flag, "u", scoped and global forms, verbose patterns.
    r"(?a)\w", r"(?a)\d", r"(?a)\s", r"(?a)\S", r"(?a)[\S]", r"(?a)[^\w]", r"(?a)\bx", r"(?a)\W", r"(?a)\B",
    r"(?a:\w)", r"(?u:\w)", r"(?u)\w", r"(?ai)k", r"(?ai)s", r"(?ai)[a-z]", r"(?ai)[^a-z]", r"(?ai)é", r"(?ai)i",
    r"(?x) a b", "(?x) a # comment [x\n b", r"(?x)[ ]a", r"(?x)a\ b", r"(?x)\#a", r"(?x)[#]a", r"(?x: a )",
    r"(?i)(?m)a", r"(?s).", r"(?m)a$",
    # Case-insensitive "i": four forms of one letter.
    r"(?i)i", r"(?i)I", r"(?i)[a-z]", r"(?i)[h-j]", r"(?i)[^a-z]", r"(?i)[^I]", r"(?i)\u0130", r"(?i)\u0131",
    r"(?i)[\u0130]", r"(?i)\x49", r"(?i:i)", r"(?-i:i)", r"(?i)(?-i:i)I", r"(?i)k", r"(?i)s", r"(?i)é",
    # Groups, references, conditions, comments.
    r"(?P<n>a)(?P=n)", r"(a)\1", r"(a)(?(1)b|c)", r"(?(1)a|b)(a)", r"(?#comment)a", r"a(?#c)*", r"(?>a+)b", r"a*+",
    r"(?<=a)b", r"(?<!a)b", r"(?=a)*", r"\b", r"\B", r"a\B", r"\Ba",
    # Refused by the host, with its message and position.
    r"\h", r"\e", r"\p{L}", r"\Q", r"\c", r"\o", r"\g<1>", r"\K", r"\R", r"\X", r"\C", r"[\h]", r"[\e]", r"\8",
    r"\x4", r"\x{41}", r"\u12", r"\U00110000", r"\N", r"\N{}", r"\N{foo}", r"\N{EM DASH", r"\400", "\\",
    r"[a-\d]", r"[z-a]", r"[]", r"[a", r"(?L)a", r"(?au)a", r"(?i-i:a)", r"(?-i)a", r"(?i", r"(?z)", r"(?P",
    r"(?Px)", r"a(?a)b", r"(?i:a)(?m)b", r"(?<n>a)", r"(*FAIL)", r"(?|a)", r"(?R)", r"(?1)", r"(?&n)", r"(?#a",
    r"(", r")", r"a)", r"\1", r"(a)\2", r"(a\1)", r"(?P=g)(?P<g>a)", r"(?P<g>a(?P=g))", r"(?(g)a)", r"(?(1)a)",
    r"{2}", r"a|*", r"^*", r"\b{1,}", r"\A+", r"$?", r"(?i)*", r"a**", r"a*++", r"a{2}{3}",
])
def test_patterns_read_as_the_host_reads_them(pattern):
    assert ours(pattern) == host(pattern)


def test_generated_patterns_agree_with_the_host():
    tokens = ["a", "b", "i", "I", "\u0130", "\u0131", "k", "s", "é", "5", " ", ".", "^", "$", "*", "+", "?", "*?",
              "+?", "{2}", "{,2}", "{1,}", "{,}", "{", "}", "{}", "|", "(", ")", "(?:", "(?i)", "(?a)", "(?x)",
              "(?s)", "(?i:", "(?-i:", "(?a:", "(?u:", "(?x:", "(?P<g>", "(?P=g)", "(?=", "(?!", "(?<=a)", "(?>",
              "[", "]", "[^", "-", "a-z", r"\d", r"\D", r"\w", r"\W", r"\s", r"\S", r"\b", r"\B", r"\A", r"\Z",
              r"\1", r"\0", r"\x41", r"\u0130", r"\n", r"\v", r"\\", r"\.", "#", "\n", r"\h", "[\\S]", "[a\\s]",
              "[h-j]", "(a)", "(?#c)", "(?(1)a|b)", "\u212a", "\u017f", r"\N{EM DASH}"]
    rng = random.Random(11)
    wrong = []
    for _ in range(300 if sanitized() else 6000):
        pattern = "".join(rng.choice(tokens) for _ in range(rng.randint(1, 6)))
        expected, got = host(pattern), ours(pattern)
        # Both refuse, or both answer alike; PCRE2 words some refusals its own way.
        if isinstance(expected, str) != isinstance(got, str) or (isinstance(expected, list) and expected != got):
            wrong.append((pattern, expected, got))
    assert not wrong, wrong[:5]


@pytest.mark.parametrize("pattern", [r"(?i)i", r"(?i)[h-j]", r"(?i)[^a-z]", r"(?i)\u0131", r"(?a)\w", r"(?a)\s",
                                     r"(?ai)[a-z]", r"[\S]", r"[^\s]", r"\v", r"(?i)\w"])
def test_classes_agree_with_the_host_on_every_code_point(pattern):
    chars = assigned_code_points()
    ours_ = internals.call_builtin_raw("match", np.array(chars, dtype=object), pattern).tolist()
    compiled = re.compile(pattern)
    wrong = [c for c, o in zip(chars, ours_) if o != (compiled.match(c) is not None)]
    assert not wrong, [hex(ord(c)) for c in wrong[:10]]


# Texts a look-behind before the "x" tells apart.
BEHIND = ["ax", "$x", "abx", "a.x", "\\x", "(x", "()x", "x", "xy", "aax", "bax", "abcx", "a$x", "Ax", "5x", "\u00e9x",
          "a\nx", "$$x", "axy"]


@pytest.mark.parametrize("pattern", [
    # An escaped character is one character wide, as any other.
    r".(?<=\$|a)", r"..(?<=\$|aa)", r".*?(?<=\.|a)x", r".*?(?<=\\|a)x", r".*?(?<=\(|a)x", r".*?(?<=\(\)|ab)x",
    r".*?(?<=\$\.|a)x", r".*?(?<=\$\$|ab)x", r".*?(?<=\$\$|a)x", r".*?(?<=\x24|a)x", r".*?(?<=\044|\n)x",
    r".*?(?<=\N{DOLLAR SIGN}|\u00e9)x", r".*?(?<=[$.]|\d|\w|\s)x", r"(?i).*?(?<=\$|a)x", r"(?ai).*?(?<=\$|k)x",
    r".*?(?<=\$\w|[ab]\.)x", r".*?(?<=(?:\$|a)b)x", r".*?(?<=\${2}|ab)x",
    # An item repeated {0} is 0 wide, whatever it holds; its groups keep their numbers.
    r".*?(?<=(?:a|bc){0})x", r".*?(?<=(a|bc){0})x", r".*?(?<=a(?:b|cd){0})x", r".*?(?<=(?:a|bc){0,0})x",
    r".*?(?<=(?:a|bc){,0})x", r".*?(?<=(?:a*){0})x", r".*?(?<=(?:a|bc){0}?)x", r".*?(?<=(?:a|bc){0}+)x",
    r".*?(?<=(a|bc){0})x\1", r".*?(?<=(a|bc){0}(a))x(?(2)y)", r"(?P<n>a|bc)?.*?(?<=(?P=n){0})x",
    r".*?(?<=(?<=a|bc){0})x", r".*?(?<=(?:a|bc){0,1})x",
    # Items 0 wide are 0 wide however often repeated; a "?" tries them first, a "??" last.
    r".*?(?<=(?:){1,2})x", r".*?(?<=(?<=a)*)x", r".*?(?<=(?<=a){1,2})x", r".*?(?<=(?<=a)?)x", r".*?(?<=(?<=a)*+)x",
    r".*?(?<=()?)x(?(1)|y)", r".*?(?<=()??)x(?(1)|y)", r".*?(?<=()*?)x(?(1)|y)", r".*?(?<=a(?<=a)*)x",
    r".*?(?<=(?<=(a))?)x(?(1)y)", r".*?(?<=(?=a|bc)*)x", r".*?(?<=(?:)*a|b)x", r".*?(?<=(?:){2,}|a)x",
])
def test_look_behind_widths_as_in_re(pattern):
    assert ours(pattern, BEHIND) == host(pattern, BEHIND)


def test_generated_look_behinds_agree_with_the_host():
    tokens = ["a", "b", "x", r"\$", r"\.", r"\\", r"\(", r"\)", r"\[", r"\|", r"\*", r"\{", r"\x41", r"\101", r"\0",
              r"\n", r"\v", r"\t", r"\u00e9", r"\N{DOLLAR SIGN}", "[ab]", "[^a]", "[$.]", r"[\d.]", "[]a]", r"[\s\S]", ".",
              r"\d", r"\w", r"\s", r"\D", r"\W", r"\S", r"\b", r"\B", "^", "$", r"\A", r"\Z", "|", "|", "(?:", "(", ")", ")",
              "{0}", "{2}", "{1,2}", "{0,0}", "{,0}", "{2,2}", "{3}", "?", "*", "+", "{0}?", "(?=a|bc)", "(?!b)", "(?=)",
              "(?<=a)", "(?<=ab|c)", "(?<!ab|c)", "(?<!a(?<=b))", "(?i:a)", "(?a:\\w)", "(?s:.)", "(?x: a )", "(?>a|bc)",
              "()", "(?:)", "(?:a|b)", "(?:ab|cd)", "(?:a|bc)", "(?:a|bc){0}", "(a|bc){0}", "(?:(?:a){2}|bb)",
              r"\1", "(?P=n)", "(?(1)a|b)", "(?#c)", "(?i)"]
    forms = [".*?(?<=%s)x", ".*?(?<!%s)x", "(?P<n>a)?.*?(?<=%s)x", "(a)?..(?<=%s)", "(?i).*?(?<=%s)x"]
    rng = random.Random(13)
    wrong = []
    for _ in range(400 if sanitized() else 5000):
        pattern = rng.choice(forms) % "".join(rng.choice(tokens) for _ in range(rng.randint(1, 8)))
        expected, got = host(pattern, BEHIND), ours(pattern, BEHIND)
        if expected != got:
            wrong.append((pattern, expected, got))
    assert not wrong, wrong[:5]
