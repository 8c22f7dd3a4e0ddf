"""Rows of the date built-ins: calendar fields and period boundaries over a column of compact date texts.

The target contender is numpy reading the same dates from ISO texts (no Python values out); beside
it, numpy doing solve's whole work (the texts in, plain Python values out)."""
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

    def numpy_years():
        return (np.array(iso, dtype="datetime64[Y]").astype(np.int64) + 1970).tolist()

    def numpy_last_days():
        months = np.array(iso, dtype="datetime64[M]")
        last = (months + 1).astype("datetime64[D]") - 1
        return np.char.replace(np.datetime_as_string(last), "-", "").tolist()

    reads = 'numpy.array(iso, dtype="datetime64[D]")'
    yield ("`get_year(d)` (1 000 000 compact date texts)", lambda: engine.solve("get_year(d)", {"d": compact}),
           [(reads, numpy_reads_iso), ("numpy years + tolist", numpy_years)], 5, 1)
    yield ("`get_last_day_of_month(d)` (1 000 000 compact date texts)",
           lambda: engine.solve("get_last_day_of_month(d)", {"d": compact}),
           [(reads, numpy_reads_iso), ("numpy month ends as compact texts + tolist", numpy_last_days)], 5, 1)
