"""Text built-ins on 100 000 texts from a list, against the host's own str
methods and a compiled pattern, and against numpy.char."""
import itertools
import re
import time

import numpy as np


def cases(engine):
    texts = [f"ROWS{i % 10}x row {i} ß " for i in range(100_000)]
    pattern = re.compile("[A-Z]{4}[0-9]")
    rows = [
        ("upper(s)", lambda: [t.upper() for t in texts], lambda: np.char.upper(np.array(texts)).tolist()),
        ("strip(s)", lambda: [t.strip() for t in texts], lambda: np.char.strip(np.array(texts)).tolist()),
        ('find(s, "4")', lambda: [t.find("4") for t in texts], lambda: np.char.find(np.array(texts), "4").tolist()),
        ('match(s, "[A-Z]{4}[0-9]")', lambda: [pattern.match(t) is not None for t in texts], None),
    ]
    for formula, comprehension, numpy_char in rows:
        others = [("list comprehension", comprehension)]
        if numpy_char is not None:
            others.append(("numpy.char + tolist", numpy_char))
        yield (f"`{formula}` (100 000 texts)", lambda f=formula: engine.solve(f, {"s": texts}), others, 5, 3)

    # Built-ins with a one-byte form beside the case mappings and strip.
    for formula, method in [("title(s)", str.title), ("is_digit(s)", str.isdigit),
                            ('replace(s, "row", "line")', lambda t: t.replace("row", "line")),
                            ('startswith(s, "ROWS1")', lambda t: t.startswith("ROWS1"))]:
        yield (f"`{formula}` (100 000 texts)", lambda f=formula: engine.solve(f, {"s": texts}),
               [("list comprehension", lambda m=method: [m(t) for t in texts])], 5, 3)

    # One long text, one character for another: a pass over the text, as str.replace makes it.
    csv = "".join(f"{i},{i * 0.5}," for i in range(1_000_000))[:10_000_000]
    yield ('`replace(x, ",", ";")` (one text of 10**7 characters)',
           lambda: engine.solve('replace(x, ",", ";")', {"x": csv}),
           [("str.replace", lambda: csv.replace(",", ";"))], 5, 1)

    # A catastrophic pattern must end with its error within 100 ms.
    def catastrophic():
        try:
            engine.solve('match(s, "(a+)+$")', {"s": "a" * 40 + "!"})
        except RuntimeError:
            pass
    yield ('`match(s, "(a+)+$")` (40 "a" and "!")', catastrophic, [("budget of 100 ms", lambda: time.sleep(0.1))], 5, 1)

    # So must one whose every backtracking step tries 10 000 alternatives.
    alternatives = "(?:" + "|".join("a" * (i % 7 + 1) for i in range(10_000)) + ")+$"
    def catastrophic_alternatives():
        try:
            engine.solve("match(s, p)", {"s": "a" * 30 + "!", "p": alternatives})
        except RuntimeError:
            pass
    yield ('`match(s, p)` (10 000 alternatives, 30 "a" and "!")', catastrophic_alternatives,
           [("budget of 100 ms", lambda: time.sleep(0.1))], 5, 1)

    # A pattern that walks a long text once answers as re does, in about its time.
    long_text = "ab" * 500_000
    yield ('`match(s, "(a|b)*$")` (10**6 characters)', lambda: engine.solve('match(s, "(a|b)*$")', {"s": long_text}),
           [("re.match", lambda: re.match("(a|b)*$", long_text) is not None)], 3, 1)

    # 65 535 groups, a new pattern each call (nothing cached), within 100 ms.
    counter = itertools.count()
    many = "a" * 65535
    def many_groups():
        engine.solve("match(s, p)", {"s": many, "p": "(a)" * 65535 + "|x%d" % next(counter)})
    yield ('`match(s, p)` (65 535 groups, a new pattern each call)', many_groups,
           [("budget of 100 ms", lambda: time.sleep(0.1))], 3, 1)

    # One long ASCII text, read in place at one byte a character.
    one_text = "  " + "petr4 vale3 " * 833_333 + "ab  "
    for formula, method in [("upper(s)", str.upper), ("strip(s)", str.strip), ('find(s, "x")', lambda t: t.find("x"))]:
        yield (f"`{formula}` (one 10**7-character ASCII text)", lambda f=formula: engine.solve(f, {"s": one_text}),
               [("str method", lambda m=method: m(one_text))], 5, 5)

    # Short texts with nothing to strip: handed back as the caller's objects.
    clean = ["petr4" + str(i) for i in range(100_000)]
    for formula, method in [("strip(s)", str.strip), ("upper(s)", str.upper)]:
        yield (f"`{formula}` (100 000 short clean texts)", lambda f=formula: engine.solve(f, {"s": clean}),
               [("list comprehension", lambda m=method: [m(t) for t in clean])], 5, 3)
