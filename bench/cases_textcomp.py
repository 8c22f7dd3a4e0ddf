"""Rows of text composition, normalisation and random text."""
import secrets
import string
import unicodedata

import numpy as np


def strip_marks(text, form="NFKD"):
    text = unicodedata.normalize(form, text).replace("\u00c5", "A")
    return "".join(c for c in text if unicodedata.category(c) != "Mn")


def cases(engine):
    n = 100_000
    words = [f"Crème Brûlée {i} Ångström ñoño" for i in range(n)]
    yield ("`str_normalize(s)` (100 000 accented texts)", lambda: engine.solve("str_normalize(s)", {"s": words}),
           [("unicodedata comprehension", lambda: [strip_marks(w) for w in words])], 5, 1)

    marks = "a" + "\u0301" * 1_000_000
    yield ("`str_normalize(s, \"NFC\")` (1 letter + 10**6 marks)",
           lambda: engine.solve('str_normalize(s, "NFC")', {"s": marks}),
           [("unicodedata", lambda: strip_marks(marks, "NFC"))], 5, 1)

    ligatures = "\ufdfa" * 1_000_000
    yield ("`str_normalize(s, \"NFKC\")` (\"\\ufdfa\" * 10**6)",
           lambda: engine.solve('str_normalize(s, "NFKC")', {"s": ligatures}),
           [("unicodedata", lambda: strip_marks(ligatures, "NFKC"))], 3, 1)

    mixed = "a" + "\u0301\u0316" * 20_000
    yield ("`str_normalize(s)` (1 letter + 40 000 marks of two classes)",
           lambda: engine.solve("str_normalize(s)", {"s": mixed}),
           [("unicodedata", lambda: strip_marks(mixed))], 3, 1)

    first = [f"name{i}" for i in range(n)]
    second = [f"  surname {i}" for i in range(n)]
    yield ("`str_concat(a, b, \"!\")` (100 000 rows)",
           lambda: engine.solve('str_concat(a, b, "!")', {"a": first, "b": second}),
           [("list comprehension", lambda: [a + b + "!" for a, b in zip(first, second)]),
            ("numpy.char.add + tolist", lambda: np.char.add(np.char.add(first, second), "!").tolist())], 5, 1)

    numbers = list(range(n))
    yield ("`join(a, \",\")` (100 000 ints)", lambda: engine.solve('join(a, ",")', {"a": numbers}),
           [("str.join of str()", lambda: ",".join(str(x) for x in numbers))], 5, 3)

    alphabet = string.ascii_letters + string.digits
    yield ("`str_random(1000000)`", lambda: engine.solve("str_random(1000000)", {}),
           [("secrets.choice comprehension", lambda: "".join(secrets.choice(alphabet) for _ in range(1_000_000)))],
           3, 1)
