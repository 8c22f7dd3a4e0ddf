"""Rows of the date built-ins on the date columns users really pass: half the dates None (a list,
and the object ndarray pandas' `df[c].to_numpy()` gives), and half of them unreadable
("2024-13-45"), with logging switched off.

Each row stands against `solve` on the full column of the same dates (a column with gaps should
cost no more than twice as much) and the comprehension a user would write for the same answers:
slicing the compact texts where that reads the field, `datetime` otherwise, and for unreadable
dates a `strptime` that fails into None. The last rows are the built-ins with text results on the
full column, against the `strptime(...).strftime(...)` comprehension and pandas' `.dt.strftime`
(`.dt.month_name()`) a user would write instead."""
import datetime
import logging
import random

import pandas as pd

N = 100_000
ROWS = f"{N:,}".replace(",", " ")
BAD = "2024-13-45"
END = datetime.date(2030, 1, 1)


def day(x):
    """The date of a compact text, as a user's comprehension reads it."""
    return datetime.date(int(x[:4]), int(x[4:6]), int(x[6:8]))


def parsed(x):
    """The date of a compact text, None for None or an unreadable one."""
    try:
        return datetime.datetime.strptime(x, "%Y%m%d").date()
    except (TypeError, ValueError):
        return None


def next_bizday(d):
    d += datetime.timedelta(days=1)
    while d.weekday() >= 5:
        d += datetime.timedelta(days=1)
    return d


def compact(d):
    return d.strftime("%Y%m%d")


# Each built-in: its formula (d the dates, e a full column of other dates), the comprehension
# over compact texts or None, and the same answer from a date already read.
BUILTINS = [
    ("get_year(d)", lambda x: int(x[:4]), lambda d: d.year),
    ("get_month(d)", lambda x: int(x[4:6]), lambda d: d.month),
    ("next_bizday(d)", lambda x: compact(next_bizday(day(x))), lambda d: compact(next_bizday(d))),
    ("is_bday(d)", lambda x: day(x).weekday() < 5, lambda d: d.weekday() < 5),
    ("dates_diff(d, e)", None, None),
    ("date_delta(d, 3)", lambda x: compact(day(x) + datetime.timedelta(days=3)),
     lambda d: compact(d + datetime.timedelta(days=3))),
    ('to_date_format(d, "%d/%m/%Y")', lambda x: f"{x[6:8]}/{x[4:6]}/{x[:4]}", lambda d: d.strftime("%d/%m/%Y")),
    ("get_month_name(d)", lambda x: day(x).strftime("%B"), lambda d: d.strftime("%B")),
]


UNREADABLE = ("each unreadable text goes to the date cast, which tries every form of date it reads before "
              "it answers None and warns (the warning dropped here); a None needs no cast")


def cases(engine):
    rng = random.Random(11)
    full = [f"{rng.randrange(1990, 2030)}{rng.randrange(1, 13):02d}{rng.randrange(1, 29):02d}" for _ in range(N)]
    other = [f"{rng.randrange(1990, 2030)}{rng.randrange(1, 13):02d}{rng.randrange(1, 29):02d}" for _ in range(N)]
    half = [x if i % 2 else None for i, x in enumerate(full)]
    gaps = {
        "list, half None": half,
        "object ndarray (pandas to_numpy), half None": pd.DataFrame({"d": half})["d"].to_numpy(),
        f'half unreadable ("{BAD}")': [x if i % 2 else BAD for i, x in enumerate(full)],
    }

    def comprehension(formula, on_text, on_date, dates):
        if formula.startswith("dates_diff"):
            if dates is half or dates is gaps["object ndarray (pandas to_numpy), half None"]:
                return lambda: [(day(b) - day(a)).days if a is not None else None for a, b in zip(dates, other)]
            return lambda: [(day(b) - a).days if (a := parsed(x)) else None for x, b in zip(dates, other)]
        if dates is half or dates is gaps["object ndarray (pandas to_numpy), half None"]:
            return lambda: [on_text(x) if x is not None else None for x in dates]
        return lambda: [on_date(d) if (d := parsed(x)) else None for x in dates]

    root = logging.getLogger()
    level = root.level
    try:
        logging.disable(logging.WARNING)
        for formula, on_text, on_date in BUILTINS:
            for form, dates in gaps.items():
                written = "`" + formula + "`"
                yield (f"{written} ({ROWS} dates, {form}, logging off)",
                       lambda formula=formula, dates=dates: engine.solve(formula, {"d": dates, "e": other}),
                       [("solve, the full column",
                         lambda formula=formula: engine.solve(formula, {"d": full, "e": other})),
                        ("comprehension", comprehension(formula, on_text, on_date, dates))], 5, 1,
                       UNREADABLE if dates is gaps[f'half unreadable ("{BAD}")'] else "")
    finally:
        logging.disable(logging.NOTSET)
        root.setLevel(level)

    def pandas_dates():
        return pd.to_datetime(pd.Series(full), format="%Y%m%d")

    yield (f'`to_date_format(d, "%d/%m/%Y")` ({ROWS} compact date texts)',
           lambda: engine.solve('to_date_format(d, "%d/%m/%Y")', {"d": full}),
           [('comprehension datetime.strptime(x, "%Y%m%d").strftime("%d/%m/%Y")',
             lambda: [datetime.datetime.strptime(x, "%Y%m%d").strftime("%d/%m/%Y") for x in full]),
            ('pandas to_datetime .dt.strftime("%d/%m/%Y") + tolist',
             lambda: pandas_dates().dt.strftime("%d/%m/%Y").tolist()),
            ('comprehension of slices f"{x[6:8]}/{x[4:6]}/{x[:4]}"',
             lambda: [f"{x[6:8]}/{x[4:6]}/{x[:4]}" for x in full])], 5, 1)
    yield (f"`get_month_name(d)` ({ROWS} compact date texts)",
           lambda: engine.solve("get_month_name(d)", {"d": full}),
           [('comprehension datetime.strptime(x, "%Y%m%d").strftime("%B")',
             lambda: [datetime.datetime.strptime(x, "%Y%m%d").strftime("%B") for x in full]),
            ("pandas to_datetime .dt.month_name() + tolist", lambda: pandas_dates().dt.month_name().tolist())], 5, 1)
