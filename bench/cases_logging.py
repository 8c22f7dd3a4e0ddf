"""Built-ins that report once per element: `get_year` of a date column with
None places (each None logs the cast's warning) and the superseded `substring`
(each element logs its deprecation), with logging switched off and with a
handler that keeps every record.

Switched off (or the level above warnings), a report costs nothing: the rows stand against the column
without reports (`get_year` of the full column, `str_slice`) and the Python a
user would write. Kept, the contender writes the same records through the same
module logger, one `log.warning(text)` per record, as a Python loop would."""
import logging
import random

import pandas as pd

from tolvara.sdk.engines.expression.functions import base, string

CAST_TEXT = "Datetime to_date forced to default: None, <class 'NoneType'> -> None, <class 'NoneType'>"
SUBSTRING_TEXT = "Expression Engine 'substring' is deprecated. Use 'str_slice' function instead."


class Keep(logging.Handler):
    """Takes every record and does nothing with it: what is measured is the record."""

    def emit(self, record):
        pass


def cases(engine):
    n = 100_000
    rng = random.Random(5)
    full = [f"{rng.randrange(1990, 2030)}{rng.randrange(1, 13):02d}{rng.randrange(1, 29):02d}" for _ in range(n)]
    half = [d if i % 2 else None for i, d in enumerate(full)]
    texts = [f"ROW{i:06d}" for i in range(n)]
    cast_log = base.log
    string_log = string.log

    def years(dates):
        return [int(d[:4]) if d is not None else None for d in dates]

    def years_logged(dates):
        out = []
        for d in dates:
            if d is None:
                cast_log.warning(CAST_TEXT)
                out.append(None)
            else:
                out.append(int(d[:4]))
        return out

    def pandas_years(dates):
        y = pd.to_datetime(pd.Series(dates), format="%Y%m%d").dt.year
        return [None if v != v else int(v) for v in y.tolist()]

    def slices_logged(values):
        out = []
        for s in values:
            string_log.deprecated(SUBSTRING_TEXT)
            out.append(s[1:4])
        return out

    get_year_half = ("`get_year(d)` (100 000 date texts, half None, logging {})",
                     lambda: engine.solve("get_year(d)", {"d": half}))
    substring = ("`substring(s, 1, 4)` (100 000 texts, logging {})",
                 lambda: engine.solve("substring(s, 1, 4)", {"s": texts}))

    root = logging.getLogger()
    level = root.level
    try:
        logging.disable(logging.WARNING)
        yield (get_year_half[0].format("off"), get_year_half[1],
               [("solve, the full column", lambda: engine.solve("get_year(d)", {"d": full})),
                ("comprehension d[:4]", lambda: years(half)),
                ("pandas to_datetime .dt.year + tolist", lambda: pandas_years(half))], 7, 5)
        yield (substring[0].format("off"), substring[1],
               [("solve `str_slice(s, 1, 4)`", lambda: engine.solve("str_slice(s, 1, 4)", {"s": texts})),
                ("comprehension s[1:4]", lambda: [s[1:4] for s in texts])], 7, 5)
        logging.disable(logging.NOTSET)
        keep = Keep()
        root.addHandler(keep)
        try:
            # A handler is there, the level drops the reports: decided once a call.
            root.setLevel(logging.ERROR)
            yield (get_year_half[0].format("at ERROR"), get_year_half[1],
                   [("solve, the full column", lambda: engine.solve("get_year(d)", {"d": full})),
                    ("comprehension d[:4]", lambda: years(half))], 7, 5)
            root.setLevel(logging.WARNING)
            yield (get_year_half[0].format("on, records kept"), get_year_half[1],
                   [("loop of d[:4] and log.warning per None", lambda: years_logged(half))], 5, 1)
            yield (substring[0].format("on, records kept"), substring[1],
                   [("loop of s[1:4] and log.deprecated per element", lambda: slices_logged(texts))], 5, 1)
        finally:
            root.removeHandler(keep)
    finally:
        logging.disable(logging.NOTSET)
        root.setLevel(level)
