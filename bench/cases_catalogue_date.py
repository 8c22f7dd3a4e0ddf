"""The catalogue of the date built-ins: each built-in on a list of 100 000
compact date texts ("20240131"), and each family on the other forms a user
holds a date column in (a numpy U array, an object array as
`frame[name].to_numpy()` gives, a list with a None every tenth place, ISO
texts read through `from_iso_format`), against the one line a user would write
instead: the caller's values in, plain Python values out.

The line reads each text with `date.fromisoformat`, which takes compact texts
and checks the date as the engine does; business days go through numpy's
busday functions with the same holidays. `datetime.date` objects and pandas
Timestamps are no input of these built-ins (a column of them is refused), so
they have no row. A single call (the bizday positions, the clock) stands
against the same line for one value."""
import datetime as pydt
import logging
from calendar import day_name, month_name, monthrange, timegm
from datetime import date, datetime, timedelta
from zoneinfo import ZoneInfo

import numpy as np
from dateutil.relativedelta import relativedelta

from expression import _internals as internals

N = 100_000
NOTE_NONE = "each None logs the cast's warning: measured with logging switched off"


def compact(x):
    return x.isoformat().replace("-", "")


def cases(engine):
    rng = np.random.default_rng(23)
    days = [date(1990, 1, 1) + timedelta(days=int(k)) for k in rng.integers(0, 18_000, N)]
    ends = [date(1990, 1, 1) + timedelta(days=int(k)) for k in rng.integers(0, 18_000, N)]
    d = [x.strftime("%Y%m%d") for x in days]
    e = [x.strftime("%Y%m%d") for x in ends]
    iso = [x.isoformat() for x in days]
    stamps = [f"{t} {k % 24:02d}:{k % 60:02d}:{k * 7 % 60:02d}" for k, t in enumerate(d)]
    seconds = [float(timegm(x.timetuple())) + k % 86400 for k, x in enumerate(days)]
    ordinals = [x.toordinal() for x in days]
    slashed = [x.strftime("%d/%m/%Y") for x in days]
    hol = np.array([pydt.date(*h) for h in internals.dates_holidays("ANBIMA", list(range(1989, 2042)))],
                   dtype="datetime64[D]")

    def d64(texts):
        return np.array([date.fromisoformat(t) for t in texts], dtype="datetime64[D]")

    # formula, the line a user writes over a list of compact texts `c`, and for a family whose other forms get
    # rows, the line's work on one text (what the list with None places runs between its gaps).
    fromiso = date.fromisoformat
    table = [
        ("get_year(d)", lambda c: [fromiso(t).year for t in c], lambda t: fromiso(t).year),
        ("get_quarter(d)", lambda c: [(fromiso(t).month + 2) // 3 for t in c], None),
        ("get_month(d)", lambda c: [fromiso(t).month for t in c], None),
        ("get_month_name(d)", lambda c: [month_name[fromiso(t).month] for t in c],
         lambda t: month_name[fromiso(t).month]),
        ("get_week_of_year(d)",
         lambda c: [(x.timetuple().tm_yday - 1 + (x.replace(month=1, day=1).weekday() + 1) % 7) // 7 + 1
                    for x in map(fromiso, c)], None),
        ("get_week_of_month(d)", lambda c: [(fromiso(t).day - 1) // 7 + 1 for t in c], None),
        ("get_day(d)", lambda c: [fromiso(t).day for t in c], None),
        ("get_day_name(d)", lambda c: [day_name[fromiso(t).weekday()] for t in c], None),
        ("get_day_of_week(d)", lambda c: [fromiso(t).weekday() for t in c], lambda t: fromiso(t).weekday()),
        ("get_day_of_year(d)", lambda c: [fromiso(t).timetuple().tm_yday for t in c], None),
        ("get_first_day_of_month(d)", lambda c: [compact(fromiso(t).replace(day=1)) for t in c], None),
        ("get_last_day_of_month(d)",
         lambda c: [compact(x.replace(day=monthrange(x.year, x.month)[1])) for x in map(fromiso, c)],
         lambda t: compact((x := fromiso(t)).replace(day=monthrange(x.year, x.month)[1]))),
        ("get_first_day_of_quarter(d)",
         lambda c: [compact(x.replace(month=(x.month - 1) // 3 * 3 + 1, day=1)) for x in map(fromiso, c)], None),
        ("get_last_day_of_quarter(d)",
         lambda c: [compact(date(x.year, (m := (x.month + 2) // 3 * 3), monthrange(x.year, m)[1]))
                    for x in map(fromiso, c)], None),
        ("get_first_day_of_year(d)", lambda c: [compact(fromiso(t).replace(month=1, day=1)) for t in c], None),
        ("get_last_day_of_year(d)", lambda c: [compact(fromiso(t).replace(month=12, day=31)) for t in c], None),
        ("get_first_day_of_week(d)",
         lambda c: [compact(x - timedelta(days=(x.weekday() + 1) % 7)) for x in map(fromiso, c)], None),
        ("get_last_day_of_week(d)",
         lambda c: [compact(x + timedelta(days=(5 - x.weekday()) % 7)) for x in map(fromiso, c)], None),
        ("is_first_day_of_month(d)", lambda c: [fromiso(t).day == 1 for t in c], None),
        ("is_last_day_of_month(d)",
         lambda c: [x.day == monthrange(x.year, x.month)[1] for x in map(fromiso, c)],
         lambda t: (x := fromiso(t)).day == monthrange(x.year, x.month)[1]),
        ("is_first_day_of_quarter(d)", lambda c: [x.day == 1 and x.month % 3 == 1 for x in map(fromiso, c)], None),
        ("is_last_day_of_quarter(d)",
         lambda c: [x.month % 3 == 0 and x.day == monthrange(x.year, x.month)[1] for x in map(fromiso, c)], None),
        ("is_first_day_of_year(d)", lambda c: [x.month == 1 and x.day == 1 for x in map(fromiso, c)], None),
        ("is_last_day_of_year(d)", lambda c: [x.month == 12 and x.day == 31 for x in map(fromiso, c)], None),
        ("is_first_day_of_week(d)", lambda c: [fromiso(t).weekday() == 6 for t in c], None),
        ("is_last_day_of_week(d)", lambda c: [fromiso(t).weekday() == 5 for t in c], None),
        ("cast_date(d)", lambda c: [compact(fromiso(t)) for t in c], lambda t: compact(fromiso(t))),
        ("to_iso_format(d)", lambda c: [fromiso(t).isoformat() for t in c], lambda t: fromiso(t).isoformat()),
        ('to_date_format(d, "%d/%m/%Y")', lambda c: [fromiso(t).strftime("%d/%m/%Y") for t in c],
         lambda t: fromiso(t).strftime("%d/%m/%Y")),
        ("to_timestamp(d)", lambda c: [float(timegm(fromiso(t).timetuple())) for t in c], None),
        ("to_ordinal_days(d)", lambda c: [fromiso(t).toordinal() for t in c], lambda t: fromiso(t).toordinal()),
        ("date_delta(d, 5)", lambda c: [compact(fromiso(t) + timedelta(days=5)) for t in c],
         lambda t: compact(fromiso(t) + timedelta(days=5))),
        ('date_delta(d, 2, "W")', lambda c: [compact(fromiso(t) + timedelta(weeks=2)) for t in c], None),
        ('date_delta(d, 1, "M")', lambda c: [compact(fromiso(t) + relativedelta(months=1)) for t in c], None),
        ('date_delta(d, -1, "Y")', lambda c: [compact(fromiso(t) + relativedelta(years=-1)) for t in c], None),
    ]
    column_forms = [
        ("numpy U array", lambda col: np.array(col)),
        ("object array, `frame[c].to_numpy()`", lambda col: np.array(col, dtype=object)),
    ]
    gappy = [None if i % 10 == 0 else t for i, t in enumerate(d)]
    for formula, line, one_text in table:
        yield (f"`{formula}` (list of 100 000 compact date texts)", lambda f=formula: engine.solve(f, {"d": d}),
               [("comprehension of date.fromisoformat", lambda w=line: w(d))], 5, 1)
        if one_text is None:
            continue
        for form, make in column_forms:
            held = make(d)
            yield (f"`{formula}` ({form} of 100 000 compact date texts)",
                   lambda f=formula, h=held: engine.solve(f, {"d": h}),
                   [("comprehension of date.fromisoformat", lambda w=line, h=held: w(h))], 5, 1)
        logging.disable(logging.WARNING)
        try:
            yield (f"`{formula}` (list of 100 000 compact date texts, every 10th None; logging off)",
                   lambda f=formula: engine.solve(f, {"d": gappy}),
                   [("comprehension of date.fromisoformat",
                     lambda w=one_text, a=False if formula.startswith("is_") else None: [a if t is None else w(t)
                                                                                 for t in gappy])], 5, 1, NOTE_NONE)
        finally:
            logging.disable(logging.NOTSET)

    # Pairs of date columns.
    yield ("`dates_diff(a, b)` (lists of 100 000 compact date texts)",
           lambda: engine.solve("dates_diff(a, b)", {"a": d, "b": e}),
           [("comprehension of date.fromisoformat", lambda: [(fromiso(y) - fromiso(x)).days for x, y in zip(d, e)])],
           5, 1)
    yield ("`dates_diff(a, b)` (object arrays of 100 000 compact date texts)",
           lambda a=np.array(d, dtype=object), b=np.array(e, dtype=object): engine.solve("dates_diff(a, b)",
                                                                                         {"a": a, "b": b}),
           [("comprehension of date.fromisoformat", lambda: [(fromiso(y) - fromiso(x)).days for x, y in zip(d, e)])],
           5, 1)
    yield ('`dates_diff(a, b, "M")` (lists of 100 000 compact date texts)',
           lambda: engine.solve('dates_diff(a, b, "M")', {"a": d, "b": e}),
           [("comprehension of relativedelta",
             lambda: [(r := relativedelta(fromiso(y), fromiso(x))).years * 12 + r.months for x, y in zip(d, e)])],
           5, 1)
    yield ('`dates_diff(a, b, "Y")` (lists of 100 000 compact date texts)',
           lambda: engine.solve('dates_diff(a, b, "Y")', {"a": d, "b": e}),
           [("comprehension of relativedelta", lambda: [relativedelta(fromiso(y), fromiso(x)).years
                                                         for x, y in zip(d, e)])], 5, 1)
    yield ('`dates_diff(a, b, "B", "ANBIMA")` (lists of 100 000 compact date texts)',
           lambda: engine.solve('dates_diff(a, b, "B", "ANBIMA")', {"a": d, "b": e}),
           [("numpy busday_count", lambda: np.busday_count(d64(d) + 1, d64(e) + 1, holidays=hol).tolist())], 5, 1)

    # Business days over a column.
    def bizdays(arr):
        return [compact(x) for x in arr.tolist()]

    for formula, line in [
            ('is_bday(d, "ANBIMA")', lambda: np.is_busday(d64(d), holidays=hol).tolist()),
            ('next_bizday(d, "ANBIMA")', lambda: bizdays(np.busday_offset(d64(d), 1, roll="backward", holidays=hol))),
            ('previous_bizday(d, "ANBIMA")',
             lambda: bizdays(np.busday_offset(d64(d), -1, roll="forward", holidays=hol))),
            ('date_delta(d, 2, "B", "ANBIMA")',
             lambda: bizdays(np.busday_offset(d64(d), 2, roll="backward", holidays=hol))),
            ('get_last_day_of_month(d, True, "ANBIMA")',
             lambda: bizdays(np.busday_offset((d64(d).astype("datetime64[M]") + 1).astype("datetime64[D]") - 1, 0,
                                              roll="backward", holidays=hol))),
            ('is_first_day_of_month(d, True, "ANBIMA")',
             lambda: ((x := d64(d)) == np.busday_offset(x.astype("datetime64[M]").astype("datetime64[D]"), 0,
                                                         roll="forward", holidays=hol)).tolist())]:
        yield (f"`{formula}` (list of 100 000 compact date texts)", lambda f=formula: engine.solve(f, {"d": d}),
               [("numpy busday functions", line)], 5, 1)

    # Other date texts and numbers read into dates.
    yield ("`from_iso_format(d)` (list of 100 000 ISO date texts)",
           lambda: engine.solve("from_iso_format(d)", {"d": iso}),
           [("comprehension of date.fromisoformat", lambda: [compact(fromiso(t)) for t in iso])], 5, 1)
    yield ("`get_year(from_iso_format(d))` (list of 100 000 ISO date texts)",
           lambda: engine.solve("get_year(from_iso_format(d))", {"d": iso}),
           [("comprehension of date.fromisoformat", lambda: [fromiso(t).year for t in iso])], 5, 1)
    yield ('`from_date_format(d, "%d/%m/%Y")` (list of 100 000 texts)',
           lambda: engine.solve('from_date_format(d, "%d/%m/%Y")', {"d": slashed}),
           [("comprehension of datetime.strptime", lambda: [datetime.strptime(t, "%d/%m/%Y").strftime("%Y%m%d")
                                                            for t in slashed]),
            ("comprehension of slices", lambda: [t[6:] + t[3:5] + t[:2] for t in slashed])], 5, 1)
    yield ("`from_timestamp(t)` (list of 100 000 floats)", lambda: engine.solve("from_timestamp(t)", {"t": seconds}),
           [("comprehension of datetime.utcfromtimestamp",
             lambda: [compact(datetime.utcfromtimestamp(x).date()) for x in seconds])], 5, 1)
    yield ("`from_ordinal_days(k)` (list of 100 000 ints)",
           lambda: engine.solve("from_ordinal_days(k)", {"k": ordinals}),
           [("comprehension of date.fromordinal", lambda: [compact(date.fromordinal(k)) for k in ordinals])], 5, 1)

    # Date-time texts.
    for field in ("hour", "minute", "second"):
        yield (f"`get_{field}(d)` (list of 100 000 compact date-time texts)",
               lambda f=field: engine.solve(f"get_{f}(d)", {"d": stamps}),
               [("comprehension of datetime.fromisoformat",
                 lambda f=field: [getattr(datetime.fromisoformat(t), f) for t in stamps])], 5, 1)
    yield ("`to_timestamp(d)` (list of 100 000 compact date-time texts)",
           lambda: engine.solve("to_timestamp(d)", {"d": stamps}),
           [("comprehension of datetime.fromisoformat",
             lambda: [datetime.fromisoformat(t).replace(tzinfo=pydt.timezone.utc).timestamp() for t in stamps])], 5, 1)

    # Single values: the bizday positions, the superseded day count and the clock.
    one = "20240105"
    singles = [
        ('nth_bizday("5th", 3, 2024, "ANBIMA")',
         lambda: compact(np.busday_offset("2024-03-01", 4, roll="forward", holidays=hol).item())),
        ('nth_normal_day("15th", 3, 2024)', lambda: compact(date(2024, 3, 15))),
        ('bizday_after_specific_day("second", d, "ANBIMA")',
         lambda: compact(np.busday_offset(fromiso(one), 2, roll="backward", holidays=hol).item())),
        ('bizday_before_specific_day("first", d, "ANBIMA")',
         lambda: compact(np.busday_offset(fromiso(one), -1, roll="forward", holidays=hol).item())),
        ('bizday_after_specific_weekday("first", "Mon", d, "ANBIMA")',
         lambda: compact(np.busday_offset(fromiso(one), 0, roll="forward", weekmask="Mon", holidays=hol).item())),
        ('bizday_before_specific_weekday("first", "Mon", d, "ANBIMA")',
         lambda: compact(np.busday_offset(fromiso(one) - timedelta(days=1), 0, roll="backward", weekmask="Mon",
                                          holidays=hol).item())),
        ("today()", lambda: date.today().strftime("%Y%m%d")),
        ("now()", lambda: datetime.now().strftime("%Y%m%d %H:%M:%S")),
        ('now("America/Sao_Paulo")', lambda: datetime.now(ZoneInfo("America/Sao_Paulo")).strftime("%Y%m%d %H:%M:%S")),
        ("time()", lambda: datetime.now().strftime("%H:%M:%S")),
    ]
    for formula, line in singles:
        yield (f"`{formula}` (one value)", lambda f=formula: engine.solve(f, {"d": one}),
               [("the same line for one value", line)], 5, 300,
               "one solve's fixed cost (parse cache, variables, answer) against one Python expression")
    logging.disable(logging.WARNING)
    try:
        yield ("`days_range(a, b)` (one pair; logging off)",
               lambda: engine.solve("days_range(a, b)", {"a": one, "b": "20240301"}),
               [("date subtraction", lambda: float((fromiso("20240301") - fromiso(one)).days))], 5, 300,
               "superseded: each call logs a deprecation")
    finally:
        logging.disable(logging.NOTSET)
