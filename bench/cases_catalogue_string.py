"""The catalogue of the string built-ins: each built-in on a list of 100 000
texts, and each family on the other forms a user holds a text column in (a
numpy U array, an object array as `frame[name].to_numpy()` gives, a list with
a None every tenth place), against the one line of Python or numpy a user
would write instead: the caller's values in, plain Python values out.

Where the engine's defined behaviour makes it do more than that line (a
record logged, a check), the row says so in its note."""
import logging
import re
import secrets
import unicodedata

import numpy as np

N = 100_000
ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def strip_marks(text):
    """`str_normalize`'s work as a user writes it: NFKD, then the non-spacing marks dropped."""
    return "".join(c for c in unicodedata.normalize("NFKD", text) if unicodedata.category(c) != "Mn")


def cases(engine):
    texts = [f"petr{i % 10} Row {i} ab" for i in range(N)]
    codes = [str(i * 7919 % 1_000_000) for i in range(N)]
    padded = [f" \t{t}  " for t in texts]
    accented = [f"Ação {i} Crème" for i in range(N)]
    suffixes = [f"x{i % 7}" for i in range(N)]
    pattern = re.compile("[a-z]{4}[0-9] Row 1")
    haystack = "petr3 Row 12 ab, petr5 Row 7 ab, petr1 Row 40000 ab, petr9 Row 99999 ab"

    # formula, the column it reads, the comprehension's work per text, numpy.char's line on a U array (or None),
    # its answer for None (the engine's), and whether the family's other forms get rows.
    table = [
        ("upper(s)", texts, str.upper, lambda a: np.char.upper(a), None, True),
        ("lower(s)", texts, str.lower, lambda a: np.char.lower(a), None, False),
        ("capitalize(s)", texts, str.capitalize, lambda a: np.char.capitalize(a), None, False),
        ("swapcase(s)", texts, str.swapcase, lambda a: np.char.swapcase(a), None, False),
        ("title(s)", texts, str.title, lambda a: np.char.title(a), None, False),
        ("str_len(s)", texts, len, lambda a: np.char.str_len(a), None, True),
        ("cast_string(s)", texts, str, lambda a: a, None, True),
        ("strip(s)", padded, str.strip, lambda a: np.char.strip(a), None, True),
        ("lstrip(s)", padded, str.lstrip, lambda a: np.char.lstrip(a), None, False),
        ("rstrip(s)", padded, str.rstrip, lambda a: np.char.rstrip(a), None, False),
        ("center(s, 30)", texts, lambda t: t.center(30), lambda a: np.char.center(a, 30), None, False),
        ("ljust(s, 30)", texts, lambda t: t.ljust(30), lambda a: np.char.ljust(a, 30), None, False),
        ("rjust(s, 30)", texts, lambda t: t.rjust(30), lambda a: np.char.rjust(a, 30), None, False),
        ("zfill(s, 8)", codes, lambda t: t.zfill(8), lambda a: np.char.zfill(a, 8), None, True),
        ("expand_tabs(s)", padded, lambda t: t.expandtabs(4), lambda a: np.char.expandtabs(a, 4), None, False),
        ('replace(s, "Row", "line")', texts, lambda t: t.replace("Row", "line"),
         lambda a: np.char.replace(a, "Row", "line"), None, True),
        ("is_alpha(s)", texts, str.isalpha, lambda a: np.char.isalpha(a), None, False),
        ("is_alnum(s)", codes, str.isalnum, lambda a: np.char.isalnum(a), None, False),
        ("is_decimal(s)", codes, str.isdecimal, lambda a: np.char.isdecimal(a), None, False),
        ("is_digit(s)", codes, str.isdigit, lambda a: np.char.isdigit(a), None, True),
        ("is_lower(s)", texts, str.islower, lambda a: np.char.islower(a), None, False),
        ("is_numeric(s)", codes, str.isnumeric, lambda a: np.char.isnumeric(a), None, False),
        ("is_space(s)", texts, str.isspace, lambda a: np.char.isspace(a), None, False),
        ("is_title(s)", texts, str.istitle, lambda a: np.char.istitle(a), None, False),
        ("is_upper(s)", texts, str.isupper, lambda a: np.char.isupper(a), None, False),
        ('startswith(s, "petr1")', texts, lambda t: t.startswith("petr1"),
         lambda a: np.char.startswith(a, "petr1"), None, True),
        ('endswith(s, "9 ab")', texts, lambda t: t.endswith("9 ab"), lambda a: np.char.endswith(a, "9 ab"), None,
         False),
        ('match(s, "[a-z]{4}[0-9] Row 1")', texts, lambda t: pattern.match(t) is not None, None, False, True),
        ('find(s, "9")', texts, lambda t: t.find("9"), lambda a: np.char.find(a, "9"), None, True),
        ('rfind(s, "9")', texts, lambda t: t.rfind("9"), lambda a: np.char.rfind(a, "9"), None, False),
        ('index(s, "Row")', texts, lambda t: t.index("Row"), lambda a: np.char.index(a, "Row"), None, False),
        ('rindex(s, "Row")', texts, lambda t: t.rindex("Row"), lambda a: np.char.rindex(a, "Row"), None, False),
        ("str_slice(s, 1, 6)", texts, lambda t: t[1:6], None, None, True),
        ('has_substring(s, "Row 9")', texts, lambda t: "Row 9" in t, None, False, True),
        ("is_substring(s, h)", texts, lambda t: t in haystack, None, False, True),
        ("str_normalize(s)", accented, strip_marks, None, None, True),
    ]
    column_forms = [
        ("numpy U array", lambda col: np.array(col)),
        ("object array, `frame[c].to_numpy()`", lambda col: np.array(col, dtype=object)),
    ]
    for formula, column, work, numpy_char, none_answer, forms in table:
        solve = lambda f=formula, c=column: engine.solve(f, {"s": c, "h": haystack})
        yield (f"`{formula}` (list of 100 000 texts)", solve,
               [("list comprehension", lambda w=work, c=column: [w(t) for t in c])], 5, 1)
        if not forms:
            continue
        for form, make in column_forms:
            held = make(column)
            others = [("list comprehension", lambda w=work, h=held: [w(t) for t in h])]
            if numpy_char is not None and form == "numpy U array":
                others.append(("numpy.char + tolist", lambda fn=numpy_char, h=held: fn(h).tolist()))
            yield (f"`{formula}` ({form} of 100 000 texts)",
                   lambda f=formula, h=held: engine.solve(f, {"s": h, "h": haystack}), others, 5, 1)
        gappy = [None if i % 10 == 0 else t for i, t in enumerate(column)]
        yield (f"`{formula}` (list of 100 000 texts, every 10th None)",
               lambda f=formula, g=gappy: engine.solve(f, {"s": g, "h": haystack}),
               [("list comprehension", lambda w=work, g=gappy, a=none_answer: [a if t is None else w(t) for t in g])],
               5, 1)

    # The texts of a column: None dropped.
    gappy = [None if i % 10 == 0 else t for i, t in enumerate(texts)]
    for form, held in [("list", texts), ("list, every 10th None", gappy),
                       ("object array, `frame[c].to_numpy()`", np.array(gappy, dtype=object))]:
        yield (f"`drop_nas(s)` ({form} of 100 000 texts)", lambda h=held: engine.solve("drop_nas(s)", {"s": h}),
               [("list comprehension", lambda h=held: [t for t in h if isinstance(t, str)])], 5, 1)

    # Composition: two columns row by row, a column into one text.
    for form, a, b in [("lists", texts, suffixes),
                       ("object arrays", np.array(texts, dtype=object), np.array(suffixes, dtype=object)),
                       ("lists, every 10th None", gappy, suffixes)]:
        yield (f'`str_concat(a, b, "!")` ({form} of 100 000 texts)',
               lambda a=a, b=b: engine.solve('str_concat(a, b, "!")', {"a": a, "b": b}),
               [("list comprehension", lambda a=a, b=b: [(x or "") + (y or "") + "!" for x, y in zip(a, b)])], 5, 1)
    for form, held, contender in [
            ("list", texts, lambda: ",".join(texts)),
            ("numpy U array", np.array(texts), None),
            ("object array, `frame[c].to_numpy()`", np.array(texts, dtype=object), None),
            ("list, every 10th None", gappy, lambda: ",".join(t or "" for t in gappy))]:
        yield (f'`join(s, ",")` ({form} of 100 000 texts)', lambda h=held: engine.solve('join(s, ",")', {"s": h}),
               [('",".join', contender or (lambda h=held: ",".join(h)))], 5, 3,
               *(["the caller's whole list is read into a text column (each text's bytes copied: solve converts "
                  "every variable first) before the join; str.join reads each text once"] if form == "list" else []))

    # Built-ins of one text.
    words = " ".join(texts)
    line = ",".join(codes)
    yield ("`split(s)` (one text of 400 000 words)", lambda: engine.solve("split(s)", {"s": words}),
           [("str.split", lambda: words.split())], 5, 1)
    yield ('`split(s, ",")` (one line of 100 000 fields)', lambda: engine.solve('split(s, ",")', {"s": line}),
           [("str.split", lambda: line.split(","))], 5, 1)
    yield ("`str_random(100000)` (one text)", lambda: engine.solve("str_random(100000)", {}),
           [("secrets.choice comprehension", lambda: "".join(secrets.choice(ALNUM) for _ in range(N)))], 5, 1)
    yield ("`str_random()` (12 characters)", lambda: engine.solve("str_random()", {}),
           [("secrets.choice comprehension", lambda: "".join(secrets.choice(ALNUM) for _ in range(12)))], 5, 300)

    # Superseded built-ins: each call (to_lower, to_upper) or each element (substring) logs a deprecation;
    # measured with logging switched off (cases_logging has them with the records kept).
    logging.disable(logging.WARNING)
    try:
        column = np.array(texts)
        yield ("`to_lower(s)` (list of 100 000 texts; logging off)", lambda: engine.solve("to_lower(s)", {"s": texts}),
               [("str(numpy.array(s)).lower()", lambda: str(np.array(texts)).lower())], 5, 3,
               "superseded: the text of the whole array, lower-cased; each call logs a deprecation")
        yield ("`to_upper(s)` (numpy U array of 100 000 texts; logging off)",
               lambda: engine.solve("to_upper(s)", {"s": column}),
               [("str(s).upper()", lambda: str(column).upper())], 5, 3,
               "superseded: the text of the whole array, upper-cased; each call logs a deprecation")
        yield ("`substring(s, 1, 6)` (list of 100 000 texts; logging off)",
               lambda: engine.solve("substring(s, 1, 6)", {"s": texts}),
               [("list comprehension", lambda: [t[1:6] for t in texts])], 5, 1,
               "superseded: each element logs a deprecation")
    finally:
        logging.disable(logging.NOTSET)
