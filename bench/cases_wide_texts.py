"""Text built-ins on 100 000 texts of which one lies beyond Latin-1 (a "€"),
against the same call on the column without it and the line of Python a user
would write instead. One wide text must not cost the other 99 999 their
one-byte form nor their own objects."""


def cases(engine):
    n = 100_000
    # Mostly nothing to strip or to put in upper case, as tickers are.
    clean = [f"PETR{(i * 7919) % n} X{i % 10}" + " " * (i % 10 == 0) for i in range(n)]
    wide = clean[:-1] + ["PETR€ X9 "]
    mask = [i % 2 == 0 for i in range(n)]
    targets = wide[::2]
    rows = [
        ("s", lambda t: list(t)),
        ("strip(s)", lambda t: [x.strip() for x in t]),
        ("upper(s)", lambda t: [x.upper() for x in t]),
        ("filter(s, m)", lambda t: [x for x, keep in zip(t, mask) if keep]),
        ("is_in(s, t)", lambda t: (lambda st: [x in st for x in t])(set(targets))),
        ("sort(s)", sorted),
        ("unique(s)", lambda t: list(dict.fromkeys(t))),
        ("str_len(s)", lambda t: [len(x) for x in t]),
        ("len(s)", len),
    ]
    for formula, python in rows:
        yield (f"`{formula}` (100 000 texts, one \"€\")",
               lambda f=formula: engine.solve(f, {"s": wide, "m": mask, "t": targets}),
               [("the same on the column without \"€\"",
                 lambda f=formula: engine.solve(f, {"s": clean, "m": mask, "t": targets})),
                ("list comprehension", lambda p=python: p(wide))], 5, 3)
