"""The date layer against Python's own datetime, zoneinfo and dateutil, on
deterministically generated dates, times, formats and texts."""
import contextlib
import datetime as pydt
import math
import os
import random
import time
import zoneinfo

import pytest
from dateutil.easter import easter as py_easter

from expression import _internals as I

UTC = pydt.timezone.utc
N = 3000


def rnd(seed):
    return random.Random(seed)


def random_datetime(r, lo=1, hi=9999):
    o = r.randint(pydt.date(lo, 1, 1).toordinal(), pydt.date(hi, 12, 31).toordinal())
    d = pydt.date.fromordinal(o)
    return pydt.datetime(d.year, d.month, d.day, r.randrange(24), r.randrange(60), r.randrange(60),
                         r.choice([0, r.randrange(1000000)]))


def t7(dt):
    return (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.microsecond)


def t3(d):
    return (d.year, d.month, d.day)


def outcome(f, *args):
    try:
        return ("ok", f(*args))
    except (ValueError, OverflowError) as e:
        return (type(e).__name__, None)


# ---- strftime ----

DIRECTIVES = list("aAbBcdfHIjmMpSUwWxXyYzZ%CDeFgGhkPrRTuVs") + ["-d", "-m", "-H", "_d", "^a", "^B", "5m", "3e", "10A",
                                                                  "_5d", "-5d", "012Y"]
LITERALS = ["", " ", "-", "/", ":", "T", "x", "  ", "é", "%%"]


def random_format(r):
    parts = []
    for _ in range(r.randint(1, 6)):
        parts.append(r.choice(LITERALS))
        parts.append("%" + r.choice(DIRECTIVES))
    return "".join(parts)


@contextlib.contextmanager
def local_zone_utc():
    """Python's %s is the C library's: the seconds since the epoch of the fields read
    in the machine's local zone (TZ). Ours reads them in UTC, whatever the machine's
    zone, so the oracle is asked in UTC."""
    before = os.environ.get("TZ")
    os.environ["TZ"] = "UTC"
    time.tzset()
    try:
        yield
    finally:
        if before is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = before
        time.tzset()


def test_strftime_matches_python_for_dates_and_utc_datetimes():
    r = rnd(1)
    for _ in range(N):
        dt = random_datetime(r, 1000, 9999)
        fmt = random_format(r)
        d = dt.date()
        with local_zone_utc():
            expected = dt.replace(tzinfo=UTC).strftime(fmt), d.strftime(fmt)
        assert I.dates_strftime_datetime(t7(dt), fmt) == expected[0], fmt
        assert I.dates_strftime_date(t3(d), fmt) == expected[1], fmt


def test_strftime_always_writes_four_digit_years():
    for y in (1, 9, 99, 999):
        assert I.dates_strftime_date((y, 3, 1), "%Y") == "%04d" % y
        assert I.dates_strftime_date((y, 3, 1), "%d/%m/%Y %y") == "01/03/%04d %02d" % (y, y % 100)
    assert I.dates_strftime_date((2025, 7, 4), "%Y%m%d") == "20250704"
    assert I.dates_strftime_datetime((2025, 7, 4, 12, 30, 0, 0), "%Y%m%d %H:%M:%S") == "20250704 12:30:00"
    # A lone percent sign at the end and unknown directives stand as written.
    assert I.dates_strftime_date((2025, 7, 4), "%Q 100%") == "%Q 100%"


def test_strftime_in_a_zone_matches_zoneinfo():
    r = rnd(2)
    for _ in range(300):
        dt = random_datetime(r, 1900, 2100).replace(tzinfo=UTC)
        zone = r.choice(["America/New_York", "America/Sao_Paulo", "Asia/Kolkata", "Australia/Sydney"])
        local = dt.astimezone(zoneinfo.ZoneInfo(zone))
        assert I.dates_strftime_zoned(t7(dt), zone, "%Y-%m-%d %H:%M:%S %z %Z") == local.strftime(
            "%Y-%m-%d %H:%M:%S %z %Z")


# ---- strptime ----

PARSE_DIRECTIVES = list("dmYyHMSfIpaAbBjzZ") + ["%"]


def test_strptime_round_trips_and_errors_match_python():
    r = rnd(3)
    for i in range(N):
        dt = random_datetime(r, 1900, 2100)
        if r.random() < 0.3:
            dt = dt.replace(tzinfo=pydt.timezone(pydt.timedelta(minutes=r.randint(-23 * 60, 23 * 60))))
        picks = r.sample(PARSE_DIRECTIVES, r.randint(1, 6))
        fmt = r.choice(["", " ", "-"]).join("%" + p for p in picks)
        text = dt.strftime(fmt)
        roll = r.random()
        if roll < 0.2:
            text = text.upper() if r.random() < 0.5 else text.lower()
        elif roll < 0.3:
            text = text.replace(" ", r.choice(["  ", "\t", " \n "]))
        elif roll < 0.4:
            text = text.replace("0", "", 1)
        elif roll < 0.5 and text:
            k = r.randrange(len(text))
            text = text[:k] + r.choice("0123456789x: ") + text[k + 1:]
        elif roll < 0.55:
            text += r.choice(["x", "1", " "])
        check_strptime(text, fmt)


def check_strptime(text, fmt):
    try:
        want = pydt.datetime.strptime(text, fmt)
    except ValueError as e:
        with pytest.raises(ValueError) as got:
            I.dates_strptime(text, fmt)
        if "unconverted data remains" in str(e) or "does not match format" in str(e):
            assert str(got.value) == str(e), (text, fmt)
        return
    except OverflowError:
        return
    if want.tzinfo is not None:
        try:
            want = want.astimezone(UTC)
        except OverflowError:
            return
    assert I.dates_strptime(text, fmt) == t7(want), (text, fmt)


@pytest.mark.parametrize("text, fmt", [
    ("2023/06/30", "%Y/%m/%d"), ("1/2/2023", "%d/%m/%Y"), ("  7 july   2023", " %d %B %Y"),
    ("MONDAY 2023 01", "%A %Y %W"), ("sun 2023 00", "%a %Y %U"), ("2023 366", "%Y %j"), ("2024 366", "%Y %j"),
    ("12 AM", "%I %p"), ("12 pm", "%I %p"), ("29 Feb", "%d %b"), ("29 Feb 2024", "%d %b %Y"),
    ("2023-06-30T12:30:45.5Z", "%Y-%m-%dT%H:%M:%S.%f%z"), ("2023 +05:30", "%Y %z"), ("2023 -0530", "%Y %z"),
    ("2023 +05:3015", "%Y %z"), ("2023 +053015.123", "%Y %z"), ("123", "%d"), ("1 2", "%d%m"), ("111", "%d%m"),
    ("20230630", "%Y%m%d"), ("2023630", "%Y%m%d"), ("60", "%S"), ("utc 2023", "%Z %Y"), ("2023", "%"),
    ("2023", "%Y%"), ("2023", "%Q"), ("2023", "%.Y"), ("Mon Jul  3 10:00:00 2023", "%c"), ("07/03/23", "%x"),
    ("2023 100%", "%Y 100%%"), ("2023 01 1", "%G %V %u"), ("2020 53 7", "%G %V %u"), ("2023 01", "%G %V"),
    ("2023 01 1", "%Y %V %u"), ("", ""), ("x", ""), ("ab", "A%%B"), ("d15W15", "d%UW%V"), ("m307u", "m%u%Vu"),
    ("296207/28/62u", "%G%xu"), ("2023 3", "%Y %j %"), ("\xa02023", "%Y"), ("2023", "%Y\u2028"),
    ("2023\U000e0001", "%Y"),
])
def test_strptime_cases(text, fmt):
    # (A field given twice makes Python's pattern compiler fail; ours raises ValueError.)
    try:
        pydt.datetime.strptime(text, fmt)
    except ValueError as e:
        with pytest.raises(ValueError) as got:
            I.dates_strptime(text, fmt)
        assert str(got.value) == str(e)
        return
    check_strptime(text, fmt)


# ---- fromisoformat / isoformat ----

def iso_variants(r, dt):
    d = dt.date()
    iy, iw, iwd = d.isocalendar()
    dates = [d.strftime("%Y-%m-%d"), d.strftime("%Y%m%d"), "%04d-W%02d" % (iy, iw), "%04dW%02d" % (iy, iw),
             "%04d-W%02d-%d" % (iy, iw, iwd), "%04dW%02d%d" % (iy, iw, iwd)]
    times = ["", "%02d" % dt.hour, "%02d:%02d" % (dt.hour, dt.minute), "%02d%02d" % (dt.hour, dt.minute),
             "%02d:%02d:%02d" % (dt.hour, dt.minute, dt.second), "%02d%02d%02d" % (dt.hour, dt.minute, dt.second),
             "%02d:%02d:%02d.%s" % (dt.hour, dt.minute, dt.second, str(dt.microsecond).zfill(6)[:r.randint(1, 6)]),
             "%02d:%02d:%02d,%06d123" % (dt.hour, dt.minute, dt.second, dt.microsecond)]
    zones = ["", "Z", "+00:00", "-03:00", "+05:30", "+0530", "-1159", "+01:02:03", "+01:02:03.5", "+24:00"]
    date = r.choice(dates)
    time = r.choice(times)
    if not time:
        return date
    return date + r.choice("T T-x5") + time + r.choice(zones)


def mutate(r, s):
    roll = r.random()
    if roll < 0.6 or not s:
        return s
    k = r.randrange(len(s))
    if roll < 0.75:
        return s[:k] + s[k + 1:]
    if roll < 0.9:
        return s[:k] + r.choice("0123456789-:TWZ+. é") + s[k:]
    return s[:k] + r.choice("0123456789-:TWZ+. ") + s[k + 1:]


def test_fromisoformat_matches_python_311():
    r = rnd(4)
    for _ in range(N * 2):
        text = mutate(r, iso_variants(r, random_datetime(r, 2, 9998)))
        try:
            want = pydt.datetime.fromisoformat(text)
        except ValueError:
            with pytest.raises(ValueError):
                I.dates_fromisoformat(text)
            continue
        want = want.replace(tzinfo=UTC) if want.tzinfo is None else want.astimezone(UTC)
        assert I.dates_fromisoformat(text) == t7(want), text


def test_fromisoformat_edges():
    assert I.dates_fromisoformat("00010101") == (1, 1, 1, 0, 0, 0, 0)
    assert I.dates_fromisoformat("2023-06-30T12:30:45") == (2023, 6, 30, 12, 30, 45, 0)
    assert I.dates_fromisoformat("2023-06-30T12:30:45-03:00") == (2023, 6, 30, 15, 30, 45, 0)
    with pytest.raises(ValueError, match=r"^Invalid isoformat string: 'Invalid'$"):
        I.dates_fromisoformat("Invalid")
    with pytest.raises(OverflowError):
        I.dates_fromisoformat("0001-01-01T00:00+01:00")
    assert I.dates_date_fromisoformat("00010101") == (1, 1, 1)
    assert I.dates_date_fromisoformat("2020-W53-7") == t3(pydt.date.fromisoformat("2020-W53-7"))


def test_isoformat_and_timestamps_match_python():
    r = rnd(5)
    for _ in range(N):
        dt = random_datetime(r)
        aware = dt.replace(tzinfo=UTC)
        assert I.dates_isoformat_datetime(t7(dt)) == aware.isoformat()
        assert I.dates_isoformat_date(t3(dt)) == dt.date().isoformat()
        ts = aware.timestamp()
        assert I.dates_timestamp(t7(dt)) == ts
        assert I.dates_from_timestamp(ts) == t7(pydt.datetime.fromtimestamp(ts, UTC))
        f = r.uniform(-62135596800.0, 253402300799.0)
        assert I.dates_from_timestamp(f) == t7(pydt.datetime.fromtimestamp(f, UTC)), f
    assert I.dates_timestamp((2023, 6, 30, 0, 0, 0, 0)) == 1688083200.0
    assert I.dates_timestamp((1, 1, 1, 0, 0, 0, 0)) == -62135596800.0
    assert I.dates_from_timestamp(1677776015) == (2023, 3, 2, 16, 53, 35, 0)
    for bad, exc in [(math.nan, ValueError), (math.inf, OverflowError), (1e20, OverflowError),
                     (-62135596801.0, OverflowError), (253402300800.0, OverflowError)]:
        with pytest.raises(exc):
            I.dates_from_timestamp(bad)


def test_fields_and_ordinals_match_python():
    r = rnd(6)
    for _ in range(N):
        d = random_datetime(r).date()
        f = I.dates_fields(t3(d))
        jan1 = d.replace(month=1, day=1)
        assert f == {
            "year": d.year, "quarter": (d.month - 1) // 3 + 1, "month": d.month, "month_name": d.strftime("%B"),
            "week_of_year": (d.timetuple().tm_yday - 1 + (jan1.weekday() + 1) % 7) // 7 + 1,
            "week_of_month": (d.day - 1) // 7 + 1, "day": d.day, "day_name": d.strftime("%A"),
            "weekday": d.weekday(), "day_of_year": d.timetuple().tm_yday, "ordinal": d.toordinal(),
        }
        assert I.dates_from_ordinal(d.toordinal()) == t3(d)
    assert I.dates_fields((2023, 1, 1))["week_of_year"] == 1
    assert I.dates_fields((2023, 7, 31))["week_of_year"] == 31
    assert I.dates_fields((2023, 12, 31))["week_of_year"] == 53
    assert I.dates_fields((2023, 7, 31))["week_of_month"] == 5
    assert I.dates_fields((2024, 5, 21))["day_of_year"] == 142
    assert I.dates_fields((2023, 7, 1))["ordinal"] == 738702
    for bad in (0, -1, 3652060):
        with pytest.raises(OverflowError):
            I.dates_from_ordinal(bad)


def test_zones_match_zoneinfo():
    r = rnd(7)
    zones = ["America/New_York", "America/Sao_Paulo", "Europe/London", "Australia/Sydney", "Asia/Tokyo",
             "Pacific/Chatham", "Africa/Casablanca", "UTC"]
    for _ in range(N):
        dt = random_datetime(r, 1850, 2200).replace(tzinfo=UTC)
        zone = r.choice(zones)
        local = dt.astimezone(zoneinfo.ZoneInfo(zone))
        assert I.dates_to_zone(t7(dt), zone) == (t7(local), int(local.utcoffset().total_seconds()),
                                                 local.tzname()), (dt, zone)


def test_unknown_zones_are_key_errors():
    for bad in ["Nowhere/City", "../etc/passwd", "/etc/passwd", "America/../UTC", "", "America/New York"]:
        with pytest.raises(KeyError):
            I.dates_to_zone((2023, 1, 1, 0, 0, 0, 0), bad)


def test_now_and_today_read_one_utc_clock():
    before = pydt.datetime.now(UTC).replace(tzinfo=None)
    got = pydt.datetime(*I.dates_now())
    after = pydt.datetime.now(UTC).replace(tzinfo=None)
    assert before <= got <= after
    ny = pydt.datetime(*I.dates_now("America/New_York"))
    want = pydt.datetime.now(zoneinfo.ZoneInfo("America/New_York")).replace(tzinfo=None)
    assert abs((want - ny).total_seconds()) < 5
    assert I.dates_today() in {t3(before.date()), t3(after.date())}


# ---- holidays and business days, against plain walks ----

def br_holidays(year):
    e = py_easter(year)
    days = [(1, 1), (4, 21), (5, 1), (9, 7), (10, 12), (11, 2), (11, 15), (12, 25)] + ([(11, 20)] if year >= 2024 else [])
    out = {pydt.date(year, m, d) for m, d in days}
    out |= {e - pydt.timedelta(days=48), e - pydt.timedelta(days=47), e - pydt.timedelta(days=2),
            e + pydt.timedelta(days=60)}
    return out


def test_holiday_tables_follow_the_rules():
    for year in list(range(1990, 2060)) + [1, 1583, 9999]:
        for cal in ("BR", "ANBIMA"):
            got = {pydt.date(*k) for k in I.dates_holidays(cal, [year])}
            assert got == br_holidays(year), (cal, year)
    assert len(I.dates_bizdays_range((2024, 1, 1), (2024, 12, 31), "BR")) == 252
    with pytest.raises(ValueError, match="^Unknown holiday calendar: XX \\(known calendars: ANBIMA, BR\\)$"):
        I.dates_is_business_day((2024, 1, 1), "XX")


def is_biz(d, hols):
    return d.weekday() < 5 and d not in hols


def walk(d, n, hols):
    step = 1 if n > 0 else -1
    left = abs(n)
    while left:
        d += pydt.timedelta(days=step)
        if is_biz(d, hols):
            left -= 1
    return d


def test_business_day_offsets_counts_and_expressions_agree_with_walks():
    r = rnd(8)
    hols = set()
    for y in range(1995, 2056):
        hols |= br_holidays(y)
    for _ in range(N):
        d = pydt.date.fromordinal(r.randint(pydt.date(2000, 1, 1).toordinal(), pydt.date(2050, 1, 1).toordinal()))
        n = r.randint(-300, 300)
        want = walk(d, n, hols)
        assert I.dates_delta(t3(d), n, "B", "BR") == t3(want), (d, n)
        e = pydt.date.fromordinal(d.toordinal() + r.randint(-400, 400))
        lo, hi = min(d, e), max(d, e)
        count = sum(1 for k in range(lo.toordinal() + 1, hi.toordinal() + 1) if is_biz(pydt.date.fromordinal(k), hols))
        assert I.dates_diff(t3(d), t3(e), "B", "BR") == (count if e >= d else -count)
        assert I.dates_is_business_day(t3(d), "BR") == is_biz(d, hols)
        assert I.dates_expression("next bizday", d.year, d.month, d.day, "BR") == t3(walk(d, 1, hols))
        assert I.dates_expression("previous bizday", d.year, d.month, d.day, "BR") == t3(walk(d, -1, hols))


def test_holiday_hook_is_seen_at_once():
    day = (2031, 6, 18)
    assert I.dates_is_business_day(day, "ANBIMA")
    I.dates_add_holiday("ANBIMA", day)
    try:
        assert not I.dates_is_business_day(day, "ANBIMA")
        assert I.dates_delta((2031, 6, 17), 1, "B", "ANBIMA") == (2031, 6, 19)
        assert pydt.date(*day) in {pydt.date(*k) for k in I.dates_holidays("ANBIMA", [2031])}
        assert I.dates_is_business_day(day, "BR")
    finally:
        I.dates_reset_holidays("ANBIMA")
    assert I.dates_is_business_day(day, "ANBIMA")
    I.dates_remove_holiday("BR", (2024, 12, 25))
    try:
        assert I.dates_is_business_day((2024, 12, 25), "BR")
    finally:
        I.dates_reset_holidays("BR")
    assert not I.dates_is_business_day((2024, 12, 25), "BR")


def test_deltas_and_differences_by_period():
    r = rnd(9)
    for _ in range(N):
        d = random_datetime(r, 1900, 2100).date()
        n = r.randint(-500, 500)
        y, m = divmod(d.year * 12 + d.month - 1 + n, 12)
        import calendar
        want = pydt.date(y, m + 1, min(d.day, calendar.monthrange(y, m + 1)[1]))
        assert I.dates_delta(t3(d), n, "M", None) == t3(want)
        assert I.dates_delta(t3(d), n, "D", None) == t3(d + pydt.timedelta(days=n))
        assert I.dates_delta(t3(d), n, "W", None) == t3(d + pydt.timedelta(weeks=n))
        e = random_datetime(r, 1900, 2100).date()
        days = (e - d).days
        assert I.dates_diff(t3(d), t3(e), "D", None) == days
        assert I.dates_diff(t3(d), t3(e), "W", None) == int(days / 7)
        months = I.dates_diff(t3(d), t3(e), "M", "BR")
        # The most whole months whose delta does not pass the end.
        step = 1 if e >= d else -1
        assert (I.dates_delta(t3(d), months, "M", None) <= t3(e)) if step > 0 else (I.dates_delta(t3(d), months, "M", None) >= t3(e))
        if months + step != 0 and abs(months + step) <= 2400:
            nxt = I.dates_delta(t3(d), months + step, "M", None)
            assert (nxt > t3(e)) if step > 0 else (nxt < t3(e))
    with pytest.raises(ValueError, match=r"^Invalid periodicity\. Please choose one of the following: D, B, W, M, Y\.$"):
        I.dates_diff((2023, 7, 31), (2023, 8, 5), "INVALID", None)
