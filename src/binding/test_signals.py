"""Ctrl-C ends long operations at once: endless caller sequences and mappings,
and long element-wise evaluations with or without the GIL.

Each case runs in a child interpreter that another process sends SIGINT: a
thread of the child could not send it while a loop in C holds the GIL, and a
broken case must not take the test run with it (the sender kills the child
should the signal go unanswered).
"""
import os
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent("""
    import itertools, os, subprocess, sys, time
    import numpy as np
    from expression import Expression

    Endless = type("Endless", (list,), {"__iter__": lambda self: itertools.repeat(1.5)})
    EndlessItems = type("EndlessItems", (dict,), {"items": lambda self: itertools.repeat(("a", 1.5))})
    Subclass = type("Subclass", (Expression,), {})
    CHAIN = "a" + " + a" * 300
    COLUMN = np.ones(20_000_000)
    work = {
        "endless sequence": lambda: Expression().solve("a + 1", {"a": Endless([1])}),
        "endless sequence, subclassed engine": lambda: Subclass().solve("a + 1", {"a": Endless([1])}),
        "endless mapping": lambda: Expression().solve("a + 1", EndlessItems()),
        "evaluation without the GIL": lambda: Expression().solve(CHAIN, {"a": COLUMN}),
        "evaluation holding the GIL": lambda: Subclass().solve(CHAIN, {"a": COLUMN}),
        "Python code after an evaluation": lambda: (Expression().solve(CHAIN, {"a": COLUMN[:10_000]}),
                                                    time.sleep(60)),
    }[sys.argv[1]]
    me = os.getpid()
    sender = subprocess.Popen(["/bin/sh", "-c", f"sleep 0.5; kill -INT {me}; sleep 10; kill -KILL {me}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    try:
        work()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    elapsed = time.monotonic() - start
    sender.kill()
    sender.wait()
    print(outcome, elapsed)
""")


@pytest.mark.parametrize("case", [
    "endless sequence",
    "endless sequence, subclassed engine",
    "endless mapping",
    "evaluation without the GIL",
    "evaluation holding the GIL",
    "Python code after an evaluation",
])
def test_sigint_ends_the_operation_with_keyboard_interrupt(case):
    child = subprocess.run([sys.executable, "-c", CHILD, case], capture_output=True, text=True, timeout=120,
                           env=os.environ.copy())
    assert child.returncode == 0, child.stderr
    outcome, elapsed = child.stdout.split()
    assert outcome == "KeyboardInterrupt"
    # Sent after half a second; answered within a block of elements.
    assert float(elapsed) < 3.0
