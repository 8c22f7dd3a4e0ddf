"""Catalogue of the logic built-ins on 100 000 values: membership of one value and of a column,
and the existence tests, each against the one line of Python a user would write."""
from catalogue_forms import N, Forms, rng, row


def cases(engine):
    r = rng(38)
    f = Forms(r.normal(0, 100, N))
    texts = [f"PETR{(i * 7919) % N}" for i in range(N)]
    targets = texts[::1000]
    target_set = set(targets)
    blanks = [None if i % 10 == 0 else "" if i % 10 == 1 else t for i, t in enumerate(texts)]
    yield row(engine, 'contains(s, "ZZZZ9")', "texts", {"s": texts}, "in", lambda: "ZZZZ9" in texts,
              note="solve converts every variable first: each of the 100 000 objects is read (its bytes copied into "
              "a text column) where `in` reads each object's identity and length only; the read alone takes longer "
              "than `in`")
    yield row(engine, "contains(a, 101.25)", "list of floats", {"a": f.floats}, "in", lambda: 101.25 in f.floats)
    yield row(engine, "contains(a, 101.25)", "float64 array", {"a": f.array}, "numpy any of ==",
              lambda: bool((f.array == 101.25).any()))
    yield row(engine, "is_in(s, t)", "texts, 100 targets", {"s": texts, "t": targets}, "comprehension over a set",
              lambda: [x in target_set for x in texts])
    yield row(engine, "exists(a)", "list with one None", {"a": f.with_none}, "comprehension is not None",
              lambda: [x is not None for x in f.with_none])
    yield row(engine, "is_empty(s)", "texts with None and empty texts", {"s": blanks},
              "comprehension is None or == ''", lambda: [x is None or x == "" for x in blanks])
