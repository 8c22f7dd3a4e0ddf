"""Lookups, membership, distinct values and None removal on 100 000-row
columns, against the line of Python a user would write instead: `in` over the
list, a comprehension over a set(), dict.fromkeys, filtering comprehensions."""
import numpy as np

from catalogue_forms import FLOATS_MADE, HASH_KEPT, ONE_TEXT_READ, TEXTS_HASHED


def cases(engine):
    n = 100_000
    tickers = [f"{('PETR', 'VALE', 'ITUB')[i % 3]}{i}" for i in range(n)]
    half = tickers[::2]
    prices = [100.0 + i * 0.01 for i in range(n)]
    tickers_np = np.array(tickers)
    tickers_obj = np.array(tickers, dtype=object)
    label = "100 000 texts"
    # contains of such texts in a list: the logic catalogue's row.
    yield (f'`contains(s, "ZZZZ9")` ({label}, numpy str array)',
           lambda: engine.solve('contains(s, "ZZZZ9")', {"s": tickers_np}),
           [("numpy (s == x).any()", lambda: bool((tickers_np == "ZZZZ9").any()))], 7, 5,
           "each fixed-width text of the array is read into a text of its own length before the lookup; numpy "
           "compares the array's fixed-width block in place")
    yield ("`-1.5 in b` (100 000 floats, absent)", lambda: engine.solve("-1.5 in b", {"b": prices}),
           [("Python in over the list", lambda: -1.5 in prices)], 7, 5)
    floats = np.array(prices)
    ints = np.arange(n)
    for x, column, label_b in (("99", floats, "float64 array"), ("99.0", floats, "float64 array"),
                               ("-1", ints, "int64 array")):
        yield (f"`{x} in b` (100 000, {label_b}, absent)", lambda x=x, c=column: engine.solve(f"{x} in b", {"b": c}),
               [("numpy (b == x).any()", lambda x=x, c=column: bool((c == float(x)).any()))], 7, 5)
    for name, column in (("list", tickers), ("object ndarray", tickers_obj)):
        yield (f"`is_in(s, t)` ({label}, 50 000 targets, {name})",
               lambda c=column: engine.solve("is_in(s, t)", {"s": c, "t": half}),
               [("comprehension over set()", lambda c=column: (lambda st: [x in st for x in c])(set(half)))], 5, 3)
    yield (f"`s in t` ({label}, 50 000 targets)", lambda: engine.solve("s in t", {"s": tickers, "t": half}),
           [("comprehension over set()", lambda: (lambda st: [x in st for x in tickers])(set(half)))], 5, 3)
    yield (f'`has_substring(s, "99")` ({label})', lambda: engine.solve('has_substring(s, "99")', {"s": tickers}),
           [("comprehension", lambda: ["99" in x for x in tickers])], 5, 3)
    yield (f'`is_substring(s, "PETR199")` ({label})',
           lambda: engine.solve('is_substring(s, "PETR199")', {"s": tickers}),
           [("comprehension", lambda: [x in "PETR199" for x in tickers])], 5, 3)
    # Texts beyond Latin-1 on either side: searched in their own forms.
    wide_tickers = [f"{t} €" if i % 10 == 0 else t for i, t in enumerate(tickers)]
    for formula, source, form, python in (
            ('is_substring(s, "PETR199 € VALE")', tickers, "100 000 texts, the other beyond Latin-1",
             lambda: [x in "PETR199 € VALE" for x in tickers]),
            ('is_substring(s, "PETR199 € VALE")', wide_tickers, "100 000 texts, every 10th beyond Latin-1",
             lambda: [x in "PETR199 € VALE" for x in wide_tickers]),
            ('has_substring(s, "99 €")', wide_tickers, "100 000 texts, every 10th beyond Latin-1",
             lambda: ["99 €" in x for x in wide_tickers])):
        yield (f"`{formula}` ({form})", lambda f=formula, c=source: engine.solve(f, {"s": c}),
               [("comprehension", python)], 5, 3)
    million = [f"{('PETR', 'VALE', 'ITUB')[i % 3]}{i % 10}" for i in range(1_000_000)]
    yield ('`s == "PETR4"` (1 000 000 texts)', lambda: engine.solve('s == "PETR4"', {"s": million}),
           [("comprehension", lambda: [x == "PETR4" for x in million])], 5, 1)
    yield (f"`exists(s)` ({label})", lambda: engine.solve("exists(s)", {"s": tickers}),
           [("comprehension", lambda: [x is not None for x in tickers])], 5, 3)
    yield (f"`is_empty(s)` ({label})", lambda: engine.solve("is_empty(s)", {"s": tickers}),
           [("comprehension", lambda: [x is None or x == "" for x in tickers])], 5, 3)

    repeated = [f"{('PETR', 'VALE', 'ITUB')[i % 3]}{i % 5000}" for i in range(n)]
    yield ("`multiple_text(s)` (100 000 texts, 5 000 distinct)", lambda: engine.solve("multiple_text(s)", {"s": repeated}),
           [("str.join of dict.fromkeys", lambda: ", ".join(dict.fromkeys(repeated)))], 5, 3,
           f"{TEXTS_HASHED}; {HASH_KEPT}")
    same = ["PETR4"] * n
    yield ("`port_attribute(s)` (100 000 equal texts)", lambda: engine.solve("port_attribute(s)", {"s": same}),
           [("set()", lambda: set(same))], 5, 3, ONE_TEXT_READ)

    gappy = [None if i % 100 == 0 else i * 0.25 for i in range(n)]
    yield ("`drop_none(f)` (100 000 floats, 1% None)", lambda: engine.solve("drop_none(f)", {"f": gappy}),
           [("comprehension", lambda: [x for x in gappy if x is not None])], 5, 3, FLOATS_MADE)
    yield (f"`drop_nas(s)` ({label})", lambda: engine.solve("drop_nas(s)", {"s": tickers}),
           [("comprehension", lambda: [x for x in tickers if isinstance(x, str)])], 5, 3)
