"""Rows of the date library's Python face (`tolvara.core.datetime`): `Date` against
`datetime.date` in what they share (comparisons, sorting, sets), its fields, day
arithmetic and readers against the one-liner a user would write with `datetime`,
its business-day test against a weekday test and a set of holidays, and
`calendar.get_holidays` against a dict comprehension over a kept table.

The last rows are a firm's holidays (the README's recipe): `is_bday` with
`get_holidays` replaced by a function answering from a kept dict, against the
engine's own calendar, and for one date against what the call cannot avoid
(the lookup's own Python call and `is_bday` without a calendar)."""
import datetime
import random

from tolvara.core.datetime import Date, calendar

N = 10_000
ROWS = f"{N:,}".replace(",", " ")


def cases(engine):
    rng = random.Random(7)
    plain = [datetime.date(1990, 1, 1) + datetime.timedelta(days=rng.randrange(20_000)) for _ in range(N)]
    ours = [Date(d.year, d.month, d.day) for d in plain]
    ends = [d + datetime.timedelta(days=rng.randrange(-500, 500)) for d in plain]
    our_ends = [Date(d.year, d.month, d.day) for d in ends]
    pairs, our_pairs = list(zip(plain, ends)), list(zip(ours, our_ends))
    iso = [d.isoformat() for d in plain]
    compact = [d.strftime("%Y%m%d") for d in plain]
    own = calendar.get_holidays
    years = list(range(1990, 2045))
    kept = own("ANBIMA", years)
    holidays = set(kept)

    yield (f"`Date == Date`, `<` ({ROWS} pairs)", lambda: [(a == b, a < b) for a, b in our_pairs],
           [("datetime.date", lambda: [(a == b, a < b) for a, b in pairs])], 7, 5)
    yield (f"`sorted()` of {ROWS} `Date`", lambda: sorted(ours), [("of datetime.date", lambda: sorted(plain))], 7, 5)
    yield (f"`set()` of {ROWS} `Date`", lambda: set(ours), [("of datetime.date", lambda: set(plain))], 7, 5)
    yield (f"`d.quarter` ({ROWS} `Date`)", lambda: [d.quarter for d in ours],
           [("(d.month - 1) // 3 + 1", lambda: [(d.month - 1) // 3 + 1 for d in plain])], 7, 5)
    yield (f"`d.day_of_year` ({ROWS} `Date`)", lambda: [d.day_of_year for d in ours],
           [("d.timetuple().tm_yday", lambda: [d.timetuple().tm_yday for d in plain])], 7, 5)
    yield (f"`d.diff(end, \"D\")` ({ROWS} `Date`)", lambda: [a.diff(b, "D") for a, b in our_pairs],
           [("(end - d).days", lambda: [(b - a).days for a, b in pairs])], 7, 5)
    yield (f"`d.delta(10, \"D\")` ({ROWS} `Date`)", lambda: [d.delta(10, "D") for d in ours],
           [("d + timedelta(10)", lambda: [d + datetime.timedelta(10) for d in plain])], 7, 5)
    yield (f"`Date.fromisoformat` ({ROWS} texts)", lambda: [Date.fromisoformat(t) for t in iso],
           [("date.fromisoformat", lambda: [datetime.date.fromisoformat(t) for t in iso])], 7, 5)
    yield (f"`Date.strptime` of compact texts ({ROWS})", lambda: [Date.strptime(t) for t in compact],
           [("date(int(t[:4]), int(t[4:6]), int(t[6:]))",
             lambda: [datetime.date(int(t[:4]), int(t[4:6]), int(t[6:])) for t in compact])], 7, 5)
    yield (f"`d.is_business_day(\"ANBIMA\")` ({ROWS} `Date`)", lambda: [d.is_business_day("ANBIMA") for d in ours],
           [("d.weekday() < 5 and d not in holidays",
             lambda: [d.weekday() < 5 and d not in holidays for d in plain])], 7, 5)
    table = {y: {d: n for d, n in kept.items() if d.year == y} for y in years}
    asked = list(range(2000, 2031))
    yield ("`calendar.get_holidays(\"ANBIMA\", 31 years)`", lambda: own("ANBIMA", asked),
           [("dict comprehension over a kept table", lambda: {d: n for y in asked for d, n in table[y].items()})],
           7, 200)

    def firm(name, years):
        return {d: n for y in years for d, n in table.get(y, {}).items()}

    def replaced(formula, variables):
        calendar.get_holidays = firm
        try:
            return engine.solve(formula, variables)
        finally:
            calendar.get_holidays = own

    one = {"d": "20240315"}
    yield ("`is_bday(d, \"ANBIMA\")` of one date, `get_holidays` replaced",
           lambda: replaced('is_bday(d, "ANBIMA")', one),
           [("the lookup's call + `is_bday(d)` + rebinding twice",
             lambda: (firm("ANBIMA", years=[2024]), engine.solve("is_bday(d)", one),
                      setattr(calendar, "get_holidays", own), setattr(calendar, "get_holidays", own))),
            ("the engine's calendar", lambda: engine.solve('is_bday(d, "ANBIMA")', one))], 7, 500)
    column = {"d": compact * 10}
    count = f"{N * 10:,}".replace(",", " ")
    yield (f"`is_bday(d, \"ANBIMA\")` ({count} compact texts), `get_holidays` replaced",
           lambda: replaced('is_bday(d, "ANBIMA")', column),
           [("the engine's calendar", lambda: engine.solve('is_bday(d, "ANBIMA")', column))], 7, 1)
