"""Rows of the business-day built-ins: one million compact date texts through
`solve`, against numpy's busday functions on the same days already converted to
datetime64, with the same holidays (answers as plain Python values for both)."""
import datetime as pydt

import numpy as np

from expression import _internals as internals


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(17)
    first = np.datetime64("2001-01-01")
    days = (first + rng.integers(0, 36_500, n)).astype("datetime64[D]")
    ends = (first + rng.integers(0, 36_500, n)).astype("datetime64[D]")
    texts = np.char.replace(np.datetime_as_string(days), "-", "")
    end_texts = np.char.replace(np.datetime_as_string(ends), "-", "")
    hol = np.array([pydt.date(*d) for d in internals.dates_holidays("ANBIMA", list(range(2000, 2102)))],
                   dtype="datetime64[D]")
    yield ("`next_bizday(d, \"ANBIMA\")` (1 000 000 date texts)",
           lambda: engine.solve('next_bizday(d, "ANBIMA")', {"d": texts}),
           [("numpy busday_offset + tolist",
             lambda: np.busday_offset(days, 1, roll="backward", holidays=hol).tolist())], 3, 1)
    yield ("`is_bday(d, \"ANBIMA\")` (1 000 000 date texts)",
           lambda: engine.solve('is_bday(d, "ANBIMA")', {"d": texts}),
           [("numpy is_busday + tolist", lambda: np.is_busday(days, holidays=hol).tolist())], 3, 1)
    yield ("`dates_diff(a, b, \"B\", \"ANBIMA\")` (1 000 000 date-text pairs)",
           lambda: engine.solve('dates_diff(a, b, "B", "ANBIMA")', {"a": texts, "b": end_texts}),
           [("numpy busday_count + tolist",
             lambda: np.busday_count(days + 1, ends + 1, holidays=hol).tolist())], 3, 1)
    yield ("`date_delta(d, 2, \"B\", \"ANBIMA\")` (1 000 000 date texts)",
           lambda: engine.solve('date_delta(d, 2, "B", "ANBIMA")', {"d": texts}),
           [("solve `next_bizday(d, \"ANBIMA\")`", lambda: engine.solve('next_bizday(d, "ANBIMA")', {"d": texts})),
            ("numpy busday_offset + tolist",
             lambda: np.busday_offset(days, 2, roll="backward", holidays=hol).tolist())], 3, 1)
