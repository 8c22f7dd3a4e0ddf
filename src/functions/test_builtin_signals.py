"""Ctrl-C ends a long built-in early, whatever kind of loop it runs, and the
engine answers formulas afterwards.

Each case runs in a child interpreter (see src/testing/interrupting.py): once
to warm up, then five times to its end under a SIGINT every few milliseconds
of its processor time, which a handler only notes, so that the longest stretch
without an answer (of the best run) is the longest the call went without
polling; then with one SIGINT a fifth into the call, which must end it with
KeyboardInterrupt well before its end. Both are measured against the same
call's own time (the time the process ran its own code), which a loaded
machine stretches alike: a loop that does not poll fails them, the machine's
load does not, and a stall of the host's fails one child, not three in a row
(`interrupting.judged`). How soon Ctrl-C is answered in seconds is measured by
`bench/sigint_latency.py`.
"""
import os
import textwrap

import pytest

import interrupting

# The sanitizer build runs the engine about ten times slower: smaller inputs
# keep its calls as long.
SANITIZED = bool(os.environ.get("EXPR_SANITIZED"))

CHILD = textwrap.dedent("""
    import sys
    import interrupting
    interrupting.install()
    import numpy as np
    from expression import Expression, _internals

    case, scale = sys.argv[1], float(sys.argv[2])
    n = lambda count: int(count * scale)
    root = lambda count: int(count * scale ** 0.5)  # for work that grows as the square
    rng = np.random.default_rng(7)
    engine = Expression()
    solve = lambda formula, **args: lambda: engine.solve(formula, args)
    # Inputs that cost little to take in and to drop: the time goes to the loops.
    if case == "set":
        a = rng.random(n(2_000_000))
        work = solve("is_in(a, b)", a=a, b=a)
    elif case == "window":
        work = solve("ma(a, w)", a=rng.random(root(200_000)), w=root(100_000))
    elif case == "correlate":
        work = solve('correlate(a, a, "full")', a=rng.random(root(20_000)))
    elif case == "generate":
        work = solve("str_random(k)", k=n(50_000_000))
    elif case == "sort of integers":
        work = solve("sort(a)", a=rng.integers(0, 2**62, n(4_000_000)))
    elif case == "sort of floats":
        work = solve("sort(a)", a=rng.random(n(8_000_000)))
    elif case == "unique":
        work = solve("unique(a)", a=rng.random(n(2_000_000)))
    elif case == "repeat":
        work = solve("repeat(a, k)", a=[1, 2], k=n(8_000_000))
    elif case == "percentile":
        work = solve("percentile(a, 90)", a=rng.random(n(20_000_000)))
    elif case == "median":
        work = solve("median(a)", a=rng.random(n(20_000_000)))
    elif case == "group median":
        work = solve('group_by(k, a, "median")', k=np.zeros(n(10_000_000), dtype=np.int64),
                     a=rng.random(n(10_000_000)))
    elif case == "upper of one ASCII text":
        work = solve("upper(s)", s="a" * n(200_000_000))
    elif case == "lower of one Latin-1 text":
        work = solve("lower(s)", s="\\xc9b" * n(50_000_000))
    elif case == "upper of one wide text":
        work = solve("upper(s)", s="\\u0101" * n(30_000_000))
    elif case == "title of one text":
        work = solve("title(s)", s="ab\\xe9 " * n(25_000_000))
    elif case == "swapcase of one wide text":
        work = solve("swapcase(s)", s="a\\u0101" * n(10_000_000))
    elif case == "replace in one text":
        work = solve('replace(s, "a", "bc")', s="ab cd " * n(8_000_000))
    elif case == "replace one character for another in one text":
        work = solve('replace(s, ",", ";")', s="ab,cd " * n(25_000_000))
    elif case == "replace two characters for two in one wide text":
        work = solve('replace(s, "a,", "b;")', s="a,\u0101 " * n(8_000_000))
    elif case == "normalize one text":
        # Texts that are already normal are told apart quickly: a long one
        # keeps the sanitizer build's call running long enough.
        work = solve("str_normalize(s)", s="\\u0100" * n(10_000_000))
    elif case == "date":
        work = solve('date_delta(d, 1, "B", "ANBIMA")', d=np.array(["20240105"] * n(8_000_000)))
    elif case == "regex compile":
        # Reading a pattern of a million named groups.
        work = solve("match(s, p)", s="b", p="".join("(?P<g%d>a)" % i for i in range(n(1_000_000))))
    elif case == "numpy text scalar":
        # Most of each call is numpy making its text scalar of the result.
        s = "a" * n(10_000_000)
        work = lambda: [_internals.call_builtin_raw("upper", s) for _ in range(10)]

    polls = interrupting.polls(work)
    stopped = interrupting.stopped(work, 0.2 * polls["processor"])
    assert engine.solve("a * 2 + 1", {"a": [1, 2]}) == [3, 5]
    interrupting.report(polls=polls, stopped=stopped)
""")

CASES = ["set", "window", "correlate", "generate", "sort of integers", "sort of floats", "unique", "repeat",
         "percentile", "median", "group median", "upper of one ASCII text", "lower of one Latin-1 text",
         "upper of one wide text", "title of one text", "swapcase of one wide text", "replace in one text",
         "replace one character for another in one text", "replace two characters for two in one wide text",
         "normalize one text", "date", "regex compile", "numpy text scalar"]

# numpy's making of one text scalar is not ours to interrupt: that case only
# has to deliver the signal rather than drop it.
NOT_OURS = {"numpy text scalar"}


@pytest.mark.parametrize("case", CASES)
def test_sigint_ends_a_long_builtin_early(case):
    def judge(ran):
        polls, stopped = ran["polls"], ran["stopped"]
        assert stopped["outcome"] == "KeyboardInterrupt"
        # How soon is judged in the release build: under the sanitizers the
        # engine's loops run several times slower and the C library's and the
        # host's steps do not, so a stretch's share of the call is not the one
        # users meet. There the signal has only to end the call.
        if SANITIZED:
            return
        assert stopped["took"] < 0.5 * polls["total"], ran
        # A poll every block of elements: the signal every few milliseconds is
        # answered at once, and no stretch of the call goes unanswered for long.
        if case not in NOT_OURS:
            assert polls["longest"] < interrupting.longest_allowed(polls), ran

    interrupting.judged(judge, CHILD, case, 0.1 if SANITIZED else 1)
