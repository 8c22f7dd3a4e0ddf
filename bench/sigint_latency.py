"""How soon Ctrl-C ends a long built-in: `python3 bench/sigint_latency.py [case ...]`.

Each call runs once to its end, then once for each of five moments spread over
its length (a tenth, three tenths, ... nine tenths in) with SIGINT sent at that
moment by a timer on the process's processor clock, answered by Python's own
handler. The latency is the processor time from the signal to the
KeyboardInterrupt reaching the caller, undoing included (freeing what the call
had made): on a quiet machine it is the time on the clock, and on a loaded one
it is still what the engine answers for. Prints a Markdown table: the call's
length, the median and the longest latency of its five.
"""
import os
import signal
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "testing"))

from expression import Expression
from interrupting import Timer

MOMENTS = (0.1, 0.3, 0.5, 0.7, 0.9)


def cases(engine):
    rng = np.random.default_rng(7)
    solve = lambda formula, **args: lambda: engine.solve(formula, args)
    floats = rng.random(50_000_000)
    yield "`upper(s)` (one 2*10**8-character ASCII text)", solve("upper(s)", s="a" * 200_000_000)
    yield "`lower(s)` (one 10**8-character Latin-1 text)", solve("lower(s)", s="\xc9b" * 50_000_000)
    yield "`upper(s)` (one 3*10**7-character wide text)", solve("upper(s)", s="\u0101" * 30_000_000)
    yield "`title(s)` (one 10**8-character text)", solve("title(s)", s="ab\xe9 " * 25_000_000)
    yield ('`replace(s, "a", "bc")` (one 4.8*10**7-character text)',
           solve('replace(s, "a", "bc")', s="ab cd " * 8_000_000))
    yield "`str_normalize(s)` (one 3*10**7-character text)", solve("str_normalize(s)", s="\u0100" * 30_000_000)
    yield "`percentile(a, 90)` (5*10**7 floats)", solve("percentile(a, 90)", a=floats)
    yield "`median(a)` (5*10**7 floats)", solve("median(a)", a=floats)
    yield "`sort(a)` (3*10**7 integers)", solve("sort(a)", a=rng.integers(0, 2**62, 30_000_000))
    yield "`sort(a)` (3*10**7 floats)", solve("sort(a)", a=floats[:30_000_000])
    yield "`unique(a)` (2*10**7 floats)", solve("unique(a)", a=floats[:20_000_000])
    yield "`repeat(a, k)` (2 elements, 5*10**7 times)", solve("repeat(a, k)", a=[1, 2], k=50_000_000)
    yield "`is_in(a, b)` (10**7 floats)", solve("is_in(a, b)", a=floats[:10_000_000], b=floats[:10_000_000])
    yield "`ma(a, w)` (4*10**5 floats, window 2*10**5)", solve("ma(a, w)", a=floats[:400_000], w=200_000)
    yield "`str_random(k)` (6*10**7 characters, near the longest text there is)", solve("str_random(k)", k=60_000_000)
    yield ('`date_delta(d, 1, "B", "ANBIMA")` (10**7 date texts)',
           solve('date_delta(d, 1, "B", "ANBIMA")', d=np.array(["20240105"] * 10_000_000)))


def latency(work, after):
    """Processor seconds from a SIGINT `after` processor seconds into `work` to
    its KeyboardInterrupt."""
    timer = Timer()
    start = time.process_time()
    timer.set(after)
    ended = False
    try:
        work()
        ended = True
        timer.stop()
    except KeyboardInterrupt:
        # A call that ran faster than its first run ends before the moment,
        # and the signal may then come before the timer is stopped: Python
        # answers it at the call to stop().
        if not ended:
            return time.process_time() - (start + after)
    return float("nan")  # the call ended before the signal


def fmt(seconds):
    return f"{seconds * 1e3:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    only = sys.argv[1:]
    # A shell starts a background job (`make bench &`) with SIGINT ignored,
    # and Python then leaves it ignored: every call would run to its end.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    engine = Expression()
    print("| case | call | latency (median) | latency (longest) |")
    print("|---|---|---|---|")
    for label, work in cases(engine):
        if only and not any(word in label for word in only):
            continue
        start = time.process_time()
        work()
        length = time.process_time() - start
        latencies = [t for t in (latency(work, moment * length) for moment in MOMENTS) if t == t] or [float("nan")]
        print(f"| {label} | {fmt(length)} | {fmt(statistics.median(latencies))} | {fmt(max(latencies))} |",
              flush=True)


if __name__ == "__main__":
    main()
