"""match against re: the pattern cache under churn, long texts, many groups,
lone surrogates, case-insensitive letters and refusals worded as re words them;
work bounded whatever the pattern's size."""
import os
import random
import re
import subprocess
import sys
import textwrap
import warnings

import pytest

from code_points import sanitized
from expression import Expression
from expression import _internals as internals


def host(subject, pattern):
    """re's answer, or its refusal as our ValueError words it."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            compiled = re.compile(pattern)
    except (re.error, ValueError) as error:
        return ValueError, str(error)
    return compiled.match(subject) is not None


def ours(subject, pattern):
    try:
        return internals.call_builtin("match", subject, pattern)
    except ValueError as error:
        return ValueError, str(error)


def test_a_refused_pattern_leaves_the_full_cache_sound():
    engine = Expression()
    m = lambda s, p: engine.solve("match(s, p)", {"s": s, "p": p})
    for i in range(127):
        assert m("x%d" % i, "x%d" % i) is True
    assert m("aab", "(a+)+b") is True
    with pytest.raises(ValueError, match="missing \\), unterminated subpattern at position 0"):
        m("a", "(")
    assert m("aab", "(a+)+b") is True
    assert m("x5", "x5") is True


def test_patterns_churning_through_the_cache_answer_as_re():
    rng = random.Random(5)
    pieces = ["a", "b", "(", ")", "|", "*", "+", "?", "[ab]", "{2}", "{3,1}", "\\1", "(?<=a|bc)", "(?i)", "."]
    for k in range(600 if sanitized() else 3000):
        pattern = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 5))) + str(k % 300)
        subject = "".join(rng.choice("ab") for _ in range(rng.randint(0, 6))) + str(k % 300)
        assert ours(subject, pattern) == host(subject, pattern), (subject, pattern)


LENGTH = 10**5 if sanitized() else 10**6


@pytest.mark.parametrize("pattern, subject", [
    ("(.)*", "x" * LENGTH),
    ("(a)*$", "a" * LENGTH),
    ("(a|b)*$", "ab" * (LENGTH // 2)),
    ("(?:a|b)*c", "ab" * (LENGTH // 2) + "c"),
    ("(?:a|b)*c", "ab" * (LENGTH // 2) + "d"),
    (r"(?:\w\s?)*$", "a " * (LENGTH // 2)),
    (r"(\w+\s?)*$", "ab " * (LENGTH // 3)),
    ("(.)*x", "y" * LENGTH),
], ids=range(8))
def test_long_texts_answer_as_re(pattern, subject):
    assert internals.call_builtin("match", subject, pattern) is (re.match(pattern, subject) is not None)


HUGE = 10**6 if sanitized() else 10**7


@pytest.mark.parametrize("pattern, period, tail", [
    ("(a|b)*$", "ab", ""),
    ("(?:a|b)*c", "ab", "c"),
    ("(?:a|b)*c", "ab", "d"),
    ("(?:.|\n)*$", "x\n", ""),
    ("(.)*", "x", ""),
    ("(.)*x", "y", ""),
    ("(a|b)*\\1$", "ab", "b"),
], ids=range(7))
def test_texts_of_ten_million_characters_answer_as_re(pattern, period, tail):
    # The backtracking memory grows with the text beyond the thread's own JIT
    # stack. re takes seconds and a gigabyte over such a text: it answers for
    # the same period repeated a thousand times.
    subject = period * (HUGE // len(period)) + tail
    expected = re.match(pattern, period * 1000 + tail) is not None
    assert internals.call_builtin("match", subject, pattern) is expected


@pytest.mark.parametrize("pattern, subject", [
    ("(a+)+$", "a" * 40 + "!"),
    ("(a+)+$", "a" * 10**5 + "!"),
    ("(a|aa)+$", "a" * 100 + "!"),
], ids=["short", "long", "alternatives"])
def test_catastrophic_backtracking_ends_with_an_error(pattern, subject):
    with pytest.raises(RuntimeError, match="needs too much backtracking"):
        internals.call_builtin("match", subject, pattern)


@pytest.mark.parametrize("pattern, subject", [
    ("(a)" * 10000, "a" * 10000),
    ("(a)" * 65535, "a" * 65535),
    ("(a)" * 70000, "a" * 70000),
    ("(a)" * 10000, "a" * 9999),
    ("(?P<g%d>a)" % 1 + "".join("(?P<g%d>a)" % i for i in range(2, 10000)) + "(?P=g9999)", "a" * 10000),
    ("(a)" * 10000 + r"\1\10000", "a" * 10002),
    ("(a)" * 300 + "".join(r"\%d" % i for i in range(1, 99)), "a" * 398),
    ("(?:(a)|b)" * 5000 + r"(?(5000)c|d)", "a" * 5000 + "c"),
], ids=range(8))
def test_many_groups_answer_as_re(pattern, subject):
    assert internals.call_builtin("match", subject, pattern) is (re.match(pattern, subject) is not None)


def test_four_thousand_groups_named_by_references_answer_as_re():
    # Too many for the JIT: the interpreter copies every group into each of
    # its frames, and may keep more of them.
    n = 1000 if sanitized() else 4000
    pattern = "".join("(?P<g%d>a)" % i for i in range(n)) + "".join("(?P=g%d)" % i for i in range(n))
    for subject in ["a" * (2 * n), "a" * (2 * n - 1) + "b"]:
        assert internals.call_builtin("match", subject, pattern) is (re.match(pattern, subject) is not None)


@pytest.mark.parametrize("subject, pattern", [
    ("abc\ud800X", "X"), ("\ud800", "."), ("\ud800X", ".X"), ("\udfff", r"\W"), ("\udfff", r"\w"),
    ("\ud800", r"\S"), ("\ud800", "[^a]"), ("\ud800", r"[\ud800-\udfff]"), ("\ud800", "\ud800"),
    ("\ud83d\ude00", "..$"), ("a\udc00b", "a.b$"), ("\ud800", r"(?i)\ud800"), ("x\ud800", r"x\b"),
    ("\ud800\ud800", r"(.)\1$"), ("\ud800", "$"), ("\ud800a", "(?<=\ud800)a"), ("\ud800", r"\D"),
])
def test_lone_surrogates_are_characters_as_in_re(subject, pattern):
    assert internals.call_builtin("match", subject, pattern) is (re.match(pattern, subject) is not None)


@pytest.mark.parametrize("a, b", [("\u0390", "\u1fd3"), ("\u03b0", "\u1fe3"), ("\ufb05", "\ufb06"),
                                  ("\u0130", "i"), ("\u0131", "I"), ("k", "\u212a"), ("s", "\u017f")])
@pytest.mark.parametrize("form", ["(?i){}", "(?i)[{}]", "(?i)[^{}]", "(?i)[x{}]", "(?i:{})$", "{}", "(?ai){}"])
def test_case_insensitive_letters_as_in_re(a, b, form):
    for x, y in [(a, b), (b, a)]:
        pattern = form.format(x)
        assert internals.call_builtin("match", y, pattern) is (re.match(pattern, y) is not None), pattern


@pytest.mark.parametrize("pattern", [
    "(?<=a|bc)x", "(?<!a|bc)x", "(?<=a*)x", "(?<=a{1,2})x", "(?<=(?(1)a|bc))(a)", "(a)(?<=(?(1)a|bc))",
    "(?<=(a|bc))", "(?<=a(?<=b|cd))", "(?<=(?:a|b)c)x", "(?<=a|b)x", "(?<=a{2}|bb)x", "(?<=(a)\\1)",
    "(a)(?<=\\1)x", "(ab)(?<=\\1|c)x", "(?<=\\b|a)", "(?<=a(?=bc|d))", "(?<=a)(?<=b|cd", "(?<=a|bc))",
    "(?u)(?a)x", "(?a)(?u)x", "(?a)(?u:x)", "(?u)(?a)x)", "(?u)(?a)(", "(?au)x",
    "a{3,2}", "{3,2}", "a{3,2}{", "(?t)(?<=bc|){2}", "(?t)(?<=bc|)a{2}", "(?t)(?<=b{2})a*?", "(?t)a{2}+\\",
    "a\n(", "a\nb\n[", "\n)", "(?x)\n  a{3,2}", "(?x)\n# c\n(?<=a|bc)",
    "(?P<1a>x)", "(?P<a-b>x)", "(?P<>x)", "(?P<a>x)(?P<a>y)", "(?P=)", "(?P=a-b)", "(?P<é>x)(?P=é)",
    "(?(a-b)x)", "(?(0)x)", "(?()x)", "(?(1)a|b|c)(x)", "(?(-1)x)", "(?(2000000000)x)",
    "(a)(?<=(?P=x))", "(?P<x>a)(?<=(?P=x))", "(?<=(a)(?(1)b))", "(?<=(?P<x>a)(?P=x))", "(a(?<=\\1))",
    "(?t)a", "(?t:a)", "(?-t:a)", "(?i-t:a)", "(?x", "(?i", "(?i-", "(?i-m", "(?iq)", "(?i-q:", "(?i-1:",
    "(?-:a)", "(?a-i:a)", "(?i-i:a)", "(?i-ii:a)", "(?ia-i:a)", "(?i+)", "(?L)", "(?-L:a)",
    "(?P<%s>a)(?P=%s)" % ("g" * 40, "g" * 40), "(" * 250 + "a" + ")" * 250, "(?<=a{65535})", "a{65535}",
    "a#(\n(?x)", "(?x)a#\\", "(?x)a*#c\n?", "a*(?#c)?", "(?<\\", "(?P\\", "(?i\\", "{1,2}\\", "(?<=a\\",
    # A NUL in the pattern stays in the message.
    "(?\x00)", "a(?<\x00b", "(?P\x00", "(?i\x00)", "[b-\x00]", "(?i-\x00:a)",
])
def test_refusals_are_worded_as_in_re(pattern):
    for subject in ["x", "ax", "bcx", "aa"]:
        assert ours(subject, pattern) == host(subject, pattern)


def test_refusals_of_generated_patterns_are_worded_as_in_re():
    tokens = ["a", "b", "é", "\u0390", ".", "^", "$", "*", "+", "?", "*?", "{2}", "{2,1}", "{,2}", "{1,}", "{", "}",
              "|", "(", ")", "(?:", "(?i)", "(?a)", "(?u)", "(?x)", "(?s:", "(?-i:", "(?a:", "(?t)", "(?P<g>",
              "(?P<h>", "(?P=g)", "(?P=h)", "(?P<1>", "(?=", "(?!", "(?<=", "(?<!", "(?>", "(?#c)", "(?(1)",
              "(?(g)", "(?(0)", "(?(x-)", "[", "]", "[^", "-", "a-z", "z-a", r"\d", r"\w", r"\s", r"\b", r"\A",
              r"\Z", r"\1", r"\2", r"\0", r"\x4", r"\u0130", r"\N{EM DASH}", r"\q", r"\\", "\n", "#", " "]
    rng = random.Random(23)
    wrong = []
    for _ in range(400 if sanitized() else 6000):
        pattern = "".join(rng.choice(tokens) for _ in range(rng.randint(1, 8)))
        expected, got = host("ab", pattern), ours("ab", pattern)
        if expected != got:
            wrong.append((pattern, expected, got))
    assert not wrong, wrong[:5]


@pytest.mark.parametrize("pattern, message", [
    ("x{65536}", "number too big in {} quantifier at position 1"),
    ("a\n(?:b{1,70000})", "number too big in {} quantifier at position 6 (line 2, column 5)"),
    ("(" * 251 + ")" * 251, "parentheses are too deeply nested at position 251"),
    ("(?<=a{65535}b)", "lookbehind assertion is too long at position 0"),
    ("(?:" + "|".join("a" * 20) + ")x{65536}", "number too big in {} quantifier at position 44"),
    ("".join("(a)(?(%d)b)" % i for i in range(1, 65537)), "too many capturing groups (maximum 65535) at position 906385"),
], ids=["repeat", "repeat on a second line", "nesting", "look-behind", "repeat after many alternatives", "groups"])
def test_refusals_of_pcre2_where_re_accepts(pattern, message):
    if len(pattern) < 10**4:  # re takes seconds over the longest
        re.compile(pattern)
    with pytest.raises(ValueError) as error:
        internals.call_builtin("match", "a", pattern)
    assert str(error.value) == message


# Each case in a child process that a regression to unbounded work would keep
# running past the timeout: catastrophic backtracking behind parts PCRE2 works
# through without counting a step (alternatives of a group, characters between
# two groups or repeats), and the translation of many group names.
BOUNDED = textwrap.dedent("""
    import sys
    from expression import _internals
    case, k = sys.argv[1], int(sys.argv[2])
    head = "(?:a|aa)*"
    patterns = {
        "alternatives": ("(?:" + "|".join("a" * (i % 7 + 1) for i in range(k)) + ")+$", "a" * 30 + "!"),
        "characters": (head + "b" * k + "(?:!|%)", "a" * 40 + "b" * k + "#"),
        "classes": (head + "[bc]" * k + "(?:!|%)", "a" * 40 + "b" * k + "#"),
        "bounded repeats": (head + "b{65535}" * (k // 65535) + "(?:!|%)", "a" * 40 + "b" * k + "#"),
        "alternatives in a look-ahead": (head + "(?=" + "|".join("bc"[i % 2] * (i % 5 + 1) for i in range(k)) + ")",
                                         "a" * 40 + "!"),
        "named groups": ("".join("(?P<g%d>a)" % i for i in range(k)), "a" * k),
    }
    pattern, subject = patterns[case]
    try:
        print(_internals.call_builtin("match", subject, pattern))
    except RuntimeError as error:
        print(error)
""")


@pytest.mark.parametrize("case, k, outcome", [
    ("alternatives", 100_000, "regular expression needs too much backtracking: match limit exceeded"),
    ("characters", 1_000_000, "regular expression needs too much backtracking: match limit exceeded"),
    ("classes", 300_000, "regular expression needs too much backtracking: match limit exceeded"),
    ("bounded repeats", 983_025, "regular expression needs too much backtracking: match limit exceeded"),
    ("alternatives in a look-ahead", 50_000, "regular expression needs too much backtracking: match limit exceeded"),
    ("named groups", 200_000, "True"),
])
def test_work_is_bounded_whatever_the_pattern_size(case, k, outcome):
    child = subprocess.run([sys.executable, "-c", BOUNDED, case, str(k)], capture_output=True, text=True, timeout=90,
                           env=os.environ.copy())
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == outcome
