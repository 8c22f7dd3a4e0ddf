"""Text built-ins on 100 000 texts of which one lies beyond Latin-1 (a "€"),
against the same call on the column without it and the line of Python a user
would write instead. One wide text must not cost the other 99 999 their
one-byte form nor their own objects. Then columns with some wide texts (one in
fifty, one in ten), against the comprehension of the str method."""
import numpy as np


# Where the contender touches no text at all.
NOTES = {
    "s": "the list is read into a text column and handed back as a new list of the caller's objects; list() copies "
         "the pointers",
    "len(s)": "reads the caller's whole list into a column before counting it; len() reads the list's size",
    'join(s, ",")': "the caller's whole list is read into a text column (each text's characters copied: solve "
                    "converts every variable first) before the join; str.join reads each text once",
}
# The rows of the column with one text in three beyond Latin-1 (read as one-byte texts with the wide ones beside).
THIRD_NOTES = {
    'join(s, ",")': NOTES['join(s, ",")'],
    'replace(s, "AB", "X")': "the list is read into a column (each text's characters copied), the two texts in "
                             "three replaced are written into a block of the answer's own, and each is then copied "
                             "into a new str on the way back; the comprehension reads each text once and writes each "
                             "new str once",
}


def cases(engine):
    n = 100_000
    # Mostly nothing to strip or to put in upper case, as tickers are.
    clean = [f"PETR{(i * 7919) % n} X{i % 10}" + " " * (i % 10 == 0) for i in range(n)]
    wide = clean[:-1] + ["PETR€ X9 "]
    mask = [i % 2 == 0 for i in range(n)]
    targets = wide[::2]
    rows = [
        ("s", "list()", lambda t: list(t)),
        ("strip(s)", "list comprehension", lambda t: [x.strip() for x in t]),
        ("upper(s)", "list comprehension", lambda t: [x.upper() for x in t]),
        ("filter(s, m)", "list comprehension", lambda t: [x for x, keep in zip(t, mask) if keep]),
        ("is_in(s, t)", "comprehension over set()", lambda t: (lambda st: [x in st for x in t])(set(targets))),
        ("sort(s)", "sorted()", sorted),
        ("unique(s)", "dict.fromkeys", lambda t: list(dict.fromkeys(t))),
        ("str_len(s)", "list comprehension", lambda t: [len(x) for x in t]),
        ("len(s)", "len()", len),
        # Text answers written beside the texts read: the wide one's answer
        # beside the others' one-byte ones.
        ("center(s, 30)", "list comprehension", lambda t: [x.center(30) for x in t]),
        ("ljust(s, 30)", "list comprehension", lambda t: [x.ljust(30) for x in t]),
        ("rjust(s, 30)", "list comprehension", lambda t: [x.rjust(30) for x in t]),
        ("zfill(s, 14)", "list comprehension", lambda t: [x.zfill(14) for x in t]),
        ("str_slice(s, 1, 6)", "list comprehension", lambda t: [x[1:6] for x in t]),
        ('str_concat(s, "!")', "list comprehension", lambda t: [x + "!" for x in t]),
        ('join(s, ",")', "str.join", lambda t: ",".join(t)),
    ]
    for formula, name, python in rows:
        yield (f"`{formula}` (100 000 texts, one \"€\")",
               lambda f=formula: engine.solve(f, {"s": wide, "m": mask, "t": targets}),
               [("the same on the column without \"€\"",
                 lambda f=formula: engine.solve(f, {"s": clean, "m": mask, "t": targets})),
                (name, lambda p=python: p(wide))], 5, 3, NOTES.get(formula, ""))

    # The same column as pandas hands it over (an object ndarray).
    wide_objects, clean_objects = np.array(wide, dtype=object), np.array(clean, dtype=object)
    for formula, name, python in [rows[0], rows[1], rows[5]]:
        yield (f"`{formula}` (100 000 texts, one \"€\", object ndarray)",
               lambda f=formula: engine.solve(f, {"s": wide_objects}),
               [("the same on the column without \"€\"", lambda f=formula: engine.solve(f, {"s": clean_objects})),
                (name, lambda p=python: p(wide))], 5, 3, NOTES.get(formula, ""))

    # Some texts beyond Latin-1 (one in fifty, one in ten): still one-byte
    # texts with the wide ones beside them.
    codes = [str(i * 7919 % 1_000_000) for i in range(n)]
    for every, share in [(50, "one in 50"), (10, "one in 10")]:
        some_wide = [t + " €" if i % every == 7 else t for i, t in enumerate(clean)]
        some_wide_codes = ["\u0663\u0664" + c if i % every == 7 else c for i, c in enumerate(codes)]
        for formula, texts, name, python in [
                ("is_upper(s)", some_wide, "list comprehension", lambda t: [x.isupper() for x in t]),
                ('join(s, ",")', some_wide, "str.join", lambda t: ",".join(t)),
                ("is_decimal(s)", some_wide_codes, "list comprehension", lambda t: [x.isdecimal() for x in t]),
                ("is_numeric(s)", some_wide_codes, "list comprehension", lambda t: [x.isnumeric() for x in t]),
                ("is_digit(s)", some_wide_codes, "list comprehension", lambda t: [x.isdigit() for x in t]),
                ("str_len(s)", some_wide, "list comprehension", lambda t: [len(x) for x in t])]:
            yield (f"`{formula}` (100 000 texts, {share} beyond Latin-1)",
                   lambda f=formula, t=texts: engine.solve(f, {"s": t}),
                   [(name, lambda p=python, t=texts: p(t))], 5, 3, NOTES.get(formula, ""))

    # A text body over one-byte texts (`is_valid_isin`'s) serves a mixed
    # column's one-byte texts too: only its wide ones go the general way.
    isins = [f"BR{(i * 7919) % 10**9:09d}X{i % 10}" for i in range(n)]
    isins_wide = ["BR€" + c[3:] if i % 10_000 == 7 else c for i, c in enumerate(isins)]
    yield ("`is_valid_isin(c)` (100 000 codes, one in 10 000 beyond Latin-1)",
           lambda: engine.solve("is_valid_isin(c)", {"c": isins_wide}),
           [("the same on the codes without \"€\"", lambda: engine.solve("is_valid_isin(c)", {"c": isins}))], 5, 3)

    # One text in three beyond Latin-1: still one-byte texts with the wide
    # ones beside them (past one in two the column is read as code points).
    third = [f"\u0101B{i * 7919 % n:07d}" if i % 3 == 0 else f"AB{i * 7919 % n:07d}" for i in range(n)]
    third_targets = third[::50]
    for formula, name, python in [
            ('contains(s, "ZZ")', "list comprehension", lambda t: ["ZZ" in x for x in t]),
            ("unique(s)", "dict.fromkeys", lambda t: list(dict.fromkeys(t))),
            ("str_len(s)", "list comprehension", lambda t: [len(x) for x in t]),
            ('join(s, ",")', "str.join", lambda t: ",".join(t)),
            ('replace(s, "AB", "X")', "list comprehension", lambda t: [x.replace("AB", "X") for x in t]),
            ("is_upper(s)", "list comprehension", lambda t: [x.isupper() for x in t]),
            ("is_in(s, t)", "comprehension over set()", lambda t: (lambda st: [x in st for x in t])(set(third_targets)))]:
        yield (f"`{formula}` (100 000 texts, one in 3 beyond Latin-1)",
               lambda f=formula: engine.solve(f, {"s": third, "t": third_targets}),
               [(name, lambda p=python: p(third))], 5, 3, THIRD_NOTES.get(formula, ""))

    # Names beyond Latin-1 as a desk holds them: a CJK family name beside an
    # ASCII given name, all CJK, and CJK beyond U+FFFF (read as code points:
    # every text is wide). Characters without case map to themselves with no
    # call into ICU.
    def cjk(i, base=0x4E00):
        return chr(base + i * 7919 % 20_000) + chr(base + i * 104_729 % 20_000)
    half = [f"{cjk(i)} Taro{i % 1000}" for i in range(n)]
    whole = [cjk(i) + cjk(i + 1) for i in range(n)]
    astral = [cjk(i, 0x20000) + f" x{i % 100}" for i in range(n)]
    alternating = [cjk(i) + cjk(i + 3) if i % 2 else f"Taro{i % 1000} Sato" for i in range(n)]
    for label, texts in [("half CJK, half ASCII", half), ("all CJK", whole), ("CJK beyond U+FFFF", astral),
                         ("every other one CJK", alternating)]:
        for formula, python in [("upper(s)", lambda t: [x.upper() for x in t]),
                                ("lower(s)", lambda t: [x.lower() for x in t]),
                                ("title(s)", lambda t: [x.title() for x in t]),
                                ("capitalize(s)", lambda t: [x.capitalize() for x in t]),
                                ("swapcase(s)", lambda t: [x.swapcase() for x in t])]:
            yield (f"`{formula}` (100 000 names, {label})", lambda f=formula, t=texts: engine.solve(f, {"s": t}),
                   [("list comprehension", lambda p=python, t=texts: p(t))], 5, 3)
    yield ('`replace(s, "Taro", "Jiro")` (100 000 names, half CJK, half ASCII)',
           lambda: engine.solve('replace(s, "Taro", "Jiro")', {"s": half}),
           [("list comprehension", lambda: [x.replace("Taro", "Jiro") for x in half])], 5, 3)
