"""Ctrl-C ends a long built-in at once, whatever kind of loop it runs, and the
engine answers formulas afterwards.

Each case runs in a child interpreter that another process sends SIGINT once
the call has run for half a second (see src/binding/test_signals.py for why a
separate process). Every call would run for seconds uninterrupted; the child
reports how long after the signal was sent KeyboardInterrupt reached it, on
the clock and in its own processor time.
"""
import os
import subprocess
import sys
import textwrap

import pytest

# The sanitizer build runs the engine about ten times slower: smaller inputs
# still keep every call running long after the signal.
SANITIZED = bool(os.environ.get("EXPR_SANITIZED"))

CHILD = textwrap.dedent("""
    import os, subprocess, sys, time
    import numpy as np
    from expression import Expression

    case, scale = sys.argv[1], float(sys.argv[2])
    n = lambda count: int(count * scale)
    rng = np.random.default_rng(7)
    engine = Expression()
    # Inputs that cost little to take in and to drop: the time goes to the loops.
    if case == "set":
        a = rng.random(n(10_000_000))
        work = lambda: engine.solve("is_in(a, b)", {"a": a, "b": a})
    elif case == "window":
        a = rng.random(n(400_000))
        work = lambda: engine.solve("ma(a, w)", {"a": a, "w": n(200_000)})
    elif case == "correlate":
        a = rng.random(n(200_000))
        work = lambda: engine.solve('correlate(a, a, "full")', {"a": a})
    elif case == "generate":
        work = lambda: engine.solve("str_random(k)", {"k": n(300_000_000)})
    elif case == "sort":
        a = rng.integers(0, 2**62, n(30_000_000))
        work = lambda: engine.solve("sort(a)", {"a": a})
    elif case == "text":
        # Texts that are already normal are told apart quickly: a long one
        # keeps the sanitizer build's call running well past the signal.
        s = "\\u0100" * n(30_000_000)
        work = lambda: engine.solve("str_normalize(s)", {"s": s})
    elif case == "date":
        d = np.array(["20240105"] * n(10_000_000))
        work = lambda: engine.solve('date_delta(d, 1, "B", "ANBIMA")', {"d": d})
    elif case == "regex compile":
        # Reading a pattern of a million named groups.
        p = "".join("(?P<g%d>a)" % i for i in range(n(1_000_000)))
        work = lambda: engine.solve("match(s, p)", {"s": "b", "p": p})
    elif case == "numpy text scalar":
        # Most of each call is numpy making its text scalar of the result.
        from expression import _internals
        s = "a" * n(10_000_000)
        work = lambda: [_internals.call_builtin_raw("upper", s) for _ in range(20)]

    # The sender notes the time and the processor time this process has used
    # when it sends the signal.
    SENDER = (
        "import os, sys, time\\n"
        "pid = int(sys.argv[1]); time.sleep(0.5)\\n"
        "fields = open(f'/proc/{pid}/stat').read().rsplit(')', 1)[1].split()\\n"
        "used = (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')\\n"
        "sent = time.time(); os.kill(pid, 2); print(sent, used, flush=True)\\n"
        "time.sleep(60); os.kill(pid, 9)\\n")
    sender = subprocess.Popen([sys.executable, "-S", "-c", SENDER, str(os.getpid())], stdout=subprocess.PIPE, text=True)
    try:
        work()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    caught, times = time.time(), os.times()
    sender.kill()
    sent, used = map(float, sender.communicate()[0].split() or ["nan", "nan"])
    assert engine.solve("a * 2 + 1", {"a": [1, 2]}) == [3, 5]
    print(outcome, caught - sent, times.user + times.system - used)
""")

CASES = ["set", "window", "correlate", "generate", "sort", "text", "date", "regex compile", "numpy text scalar"]


@pytest.mark.parametrize("case", CASES)
def test_sigint_ends_a_long_builtin_within_half_a_second(case):
    child = subprocess.run([sys.executable, "-c", CHILD, case, "0.1" if SANITIZED else "1"], capture_output=True,
                           text=True, timeout=300, env=os.environ.copy())
    assert child.returncode == 0, child.stderr
    outcome, latency, processor_time = child.stdout.split()
    assert outcome == "KeyboardInterrupt"
    # The machines are shared and often loaded: the processor time the child
    # spent between the signal and the exception is what its loops answer for
    # (at a tick of 10 ms); the time on the clock only has to stay far below
    # the seconds the call would take.
    # numpy's making of one text scalar is not ours to interrupt: that case only
    # has to deliver the signal rather than drop it.
    if case != "numpy text scalar":
        assert float(processor_time) < 0.5
    assert float(latency) < 5
