"""Rows of the date built-ins: calendar fields and period boundaries over a column of compact date texts,
against numpy reading the same dates from ISO texts."""
import datetime

import numpy as np


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(17)
    days = [datetime.date(1990, 1, 1) + datetime.timedelta(days=int(k)) for k in rng.integers(0, 20_000, n)]
    compact = [d.strftime("%Y%m%d") for d in days]
    iso = [d.isoformat() for d in days]

    def numpy_reads_iso():
        return np.array(iso, dtype="datetime64[D]")

    for formula in ("get_year(d)", "get_last_day_of_month(d)"):
        yield (f"`{formula}` (1 000 000 compact date texts)", lambda f=formula: engine.solve(f, {"d": compact}),
               [('numpy.array(iso, dtype="datetime64[D]")', numpy_reads_iso)], 5, 1)
