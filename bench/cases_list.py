"""Rows of the list built-ins: sorting, distinct values and grouping of a million floats,
and sorts of the object columns, None-holding lists and texts users pass."""
import numpy as np
import pandas as pd


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(19)
    a = rng.normal(0, 100, n)
    yield ("`sort(a)` (1 000 000 floats)", lambda: engine.solve("sort(a)", {"a": a}),
           [("numpy sort + tolist", lambda: np.sort(a).tolist())], 5, 1)
    d = np.round(rng.normal(0, 100, n), 1)
    yield ("`unique(d)` (1 000 000 floats, 8 000 distinct)", lambda: engine.solve("unique(d)", {"d": d}),
           [("pandas unique + tolist", lambda: pd.unique(d).tolist()),
            ("numpy unique + tolist", lambda: np.unique(d).tolist())], 5, 1)
    g = rng.choice([f"group {i}" for i in range(100)], n)
    yield ("`group_by(g, a, \"sum\")` (1 000 000 floats, 100 text labels)",
           lambda: engine.solve('group_by(g, a, "sum")', {"g": g, "a": a}),
           [("pandas groupby sum + tolist", lambda: pd.Series(a).groupby(g, sort=False).sum().tolist())], 5, 1)
    k = rng.integers(0, 100, n)
    yield ("`group_by(k, a, \"sum\")` (1 000 000 floats, 100 integer labels)",
           lambda: engine.solve('group_by(k, a, "sum")', {"k": k, "a": a}),
           [("pandas groupby sum + tolist", lambda: pd.Series(a).groupby(k, sort=False).sum().tolist())], 5, 1)
    yield ("`filter(a, a > 0)` (1 000 000 floats)", lambda: engine.solve("filter(a, a > 0)", {"a": a}),
           [("numpy mask + tolist", lambda: a[a > 0].tolist())], 5, 1)

    # Columns as users pass them: object arrays from pandas, lists with a None, texts.
    m = 100_000
    values = rng.normal(0, 100, m).tolist()
    as_objects = np.array(values, dtype=object)
    with_none = values[:-1] + [None]
    texts = [f"PETR{(i * 7919) % m}" for i in range(m)]
    yield ("`sort(a)` (100 000 floats, object ndarray)", lambda: engine.solve("sort(a)", {"a": as_objects}),
           [("sorted()", lambda: sorted(values))], 5, 3)
    yield ("`sort(a)` (100 000 floats, list with one None)", lambda: engine.solve("sort(a)", {"a": with_none}),
           [("sorted() of the others + [None]", lambda: sorted(with_none[:-1]) + [None])], 5, 3)
    yield ("`top(a, 5)` (100 000 floats, object ndarray)", lambda: engine.solve("top(a, 5)", {"a": as_objects}),
           [("sorted()[-5:]", lambda: sorted(values)[-5:][::-1])], 5, 3)
    yield ("`sort(s)` (100 000 texts)", lambda: engine.solve("sort(s)", {"s": texts}),
           [("sorted()", lambda: sorted(texts))], 5, 3)
    # Texts the host's sort finds in order already (or reversed), or in a few runs of order, or few distinct.
    tickers = ("PETR4", "VALE3", "ITUB4", "BBDC4", "ABEV3")
    few = [tickers[(i * 7) % 5] for i in range(m)]
    in_order = sorted(texts)
    two_runs = in_order[1::2] + in_order[::2]
    read = "the list is read into a text column (each text's bytes copied: solve converts every variable first)"
    notes = {
        "in order": read + ", found in order in one pass and handed back whole, each text checked to be still "
                    "where the caller's list holds it; sorted() of a list in order compares each text with the next "
                    "once and copies the caller's pointers",
        "reversed": read + ", turned round after one pass finds it a single run, and handed back back to front, "
                    "each text checked to be still where the caller's list holds it: each object is met twice, and "
                    "its bytes copied and compared; sorted() turns the caller's pointers round, meeting each object "
                    "once to count it",
        "5 distinct": read + " before the sort; sorted() compares the caller's five objects, each found equal to "
                      "itself by identity",
        "two sorted runs": read + ", and each text of the answer is found again among the caller's objects by where "
                           "its bytes lie; sorted() merges the two runs on the caller's pointers",
    }
    for form, column in (("5 distinct", few), ("in order", in_order), ("reversed", in_order[::-1]),
                         ("two sorted runs", two_runs)):
        yield (f"`sort(s)` (100 000 texts, {form})", lambda c=column: engine.solve("sort(s)", {"s": c}),
               [("sorted()", lambda c=column: sorted(c))], 5, 3, *([notes[form]] if form in notes else []))
