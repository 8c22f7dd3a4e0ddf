"""Ctrl-C ends long operations early: endless caller sequences and mappings,
and long element-wise evaluations with or without the GIL.

Each case runs in a child interpreter that a timer sends SIGINT (see
src/testing/interrupting.py): a thread of the child could not send it while a
loop in C holds the GIL, and a broken case must not take the test run with it.
The signal comes at a moment of the child's own processor time, and what is
checked is measured in the child's own time too, so that a loaded machine
moves both alike.
"""
import textwrap

import pytest

import interrupting

CHILD = textwrap.dedent("""
    import itertools, sys, time
    import interrupting
    interrupting.install()
    import numpy as np
    from expression import Expression

    Endless = type("Endless", (list,), {"__iter__": lambda self: itertools.repeat(1.5)})
    EndlessItems = type("EndlessItems", (dict,), {"items": lambda self: itertools.repeat(("a", 1.5))})
    Subclass = type("Subclass", (Expression,), {})
    CHAIN = "a" + " + a" * 300
    COLUMN = np.ones(2_000_000)
    case = sys.argv[1]
    if case.startswith("endless"):
        # No end to measure against: answered before as much work again as
        # was done before the signal.
        work = {
            "endless sequence": lambda: Expression().solve("a + 1", {"a": Endless([1])}),
            "endless sequence, subclassed engine": lambda: Subclass().solve("a + 1", {"a": Endless([1])}),
            "endless mapping": lambda: Expression().solve("a + 1", EndlessItems()),
        }[case]
        interrupting.report(stopped=interrupting.stopped(work, 0.2))
    elif case == "Python code after an evaluation":
        # The signal comes in the sleep that follows, on the wall clock: the
        # evaluation must leave it pending, not take it.
        work = lambda: (Expression().solve(CHAIN, {"a": COLUMN[:10_000]}), time.sleep(60))
        interrupting.report(stopped=interrupting.stopped(work, 0.5, interrupting.CLOCK_MONOTONIC))
    else:
        engine = Subclass() if case == "evaluation holding the GIL" else Expression()
        work = lambda: engine.solve(CHAIN, {"a": COLUMN})

        def measure():
            polls = interrupting.polls(work)
            interrupting.report(polls=polls, stopped=interrupting.stopped(work, 0.2 * polls["processor"]))

        if case == "evaluation without the GIL, handler set anew after a call":
            # Setting a handler puts Python's own C handler back in place of
            # the module's, which a later long evaluation must notice.
            Expression().solve("a + 1", {"a": COLUMN})
            interrupting.install()
        if case == "evaluation without the GIL, in a process forked from a thread":
            # The forking thread is the one the new process handles signals in.
            import os, threading

            def fork():
                pid = os.fork()
                if pid == 0:
                    try:
                        measure()
                    finally:
                        sys.stdout.flush()
                        os._exit(0)
                os.waitpid(pid, 0)

            thread = threading.Thread(target=fork)
            thread.start()
            thread.join()
        else:
            measure()
""")


@pytest.mark.parametrize("case", [
    "endless sequence",
    "endless sequence, subclassed engine",
    "endless mapping",
    "evaluation without the GIL",
    "evaluation without the GIL, handler set anew after a call",
    "evaluation without the GIL, in a process forked from a thread",
    "evaluation holding the GIL",
    "Python code after an evaluation",
])
def test_sigint_ends_the_operation_with_keyboard_interrupt(case):
    ran = interrupting.run(CHILD, case, timeout=300)
    stopped = ran["stopped"]
    assert stopped["outcome"] == "KeyboardInterrupt"
    if "polls" in ran:
        polls = ran["polls"]
        assert stopped["took"] < 0.5 * polls["total"], ran
        assert polls["longest"] < interrupting.longest_allowed(polls), ran
    elif case.startswith("endless"):
        assert stopped["took"] < 0.4, ran
    else:
        assert stopped["took"] < 30, ran  # of a sleep of 60 seconds


WALKER = textwrap.dedent("""
    import gc, json, signal, sys
    from expression import Expression

    formula, kind = sys.argv[1], sys.argv[2]
    n = 1_000_000
    values = {"floats": lambda: [k + 0.5 for k in range(n)], "texts": lambda: [f"t{k % 1000}" for k in range(n)],
              "dates": lambda: ["20240131", "20231229"] * (n // 2)}[kind]()
    walks = [0]

    def walk(signum, frame):
        # As a sampling profiler or a debug hook may: every long list the
        # collector knows of, read to its end; then again 2 ms later.
        for o in gc.get_objects():
            if type(o) is list and len(o) >= n:
                o[-1]
        walks[0] += 1
        signal.setitimer(signal.ITIMER_REAL, 0.002)

    signal.signal(signal.SIGALRM, walk)
    signal.setitimer(signal.ITIMER_REAL, 0.002)
    for _ in range(3):
        answer = Expression().solve(formula, {"a": values})
    signal.signal(signal.SIGALRM, signal.SIG_IGN)
    print(json.dumps({"length": len(answer), "walks": walks[0]}))
""")


@pytest.mark.parametrize("formula, kind", [
    ("a * 2", "floats"),
    ("upper(a)", "texts"),
    ("a", "texts"),
    ("cast_date(a)", "dates"),
])
def test_a_signal_handler_meets_no_answer_half_made(formula, kind):
    ran = interrupting.run(WALKER, formula, kind, timeout=300)
    assert ran["length"] == 1_000_000
    assert ran["walks"] > 0


TIMED_OUT = textwrap.dedent("""
    import decimal, itertools, json, signal, sys, time
    from expression import Expression


    class Endless(list):
        def __iter__(self):
            return itertools.repeat(1.5)

        def __len__(self):
            return sys.maxsize


    class SlowToStart(Endless):
        # The handler runs inside the sequence's own code, whose exception
        # then is the timeout's.
        def __iter__(self):
            time.sleep(10)
            return super().__iter__()


    variables = {
        "long": lambda: {"a": [k + 0.5 for k in range(3_000_000)] + [None]},
        "endless": lambda: {"a": Endless([1])},
        "endless, the handler run in its own code": lambda: {"a": SlowToStart([1])},
        # Read again in the mapping's order after a refusal of the other one.
        "endless, after another's refusal": lambda: {"b": Endless([1]), "a": decimal.Decimal(1)},
    }[sys.argv[1]]()

    def timeout(signum, frame):
        raise TimeoutError("took too long")

    signal.signal(signal.SIGALRM, timeout)
    signal.setitimer(signal.ITIMER_REAL, 0.001)
    try:
        Expression().solve("a + b" if "b" in variables else "a", variables)
        ended = "answered"
    except TimeoutError as e:
        ended = str(e)
    print(json.dumps({"ended": ended}))
""")


@pytest.mark.parametrize("variables", [
    "long",
    "endless",
    "endless, the handler run in its own code",
    "endless, after another's refusal",
])
def test_a_timeout_raised_while_the_variables_are_read_ends_the_call(variables):
    # The variables are read quickly first; a refusal there reads them again the
    # slower way, which must not take a handler's exception for a refusal. A
    # call that runs on reading an endless sequence fails on its memory.
    ran = interrupting.run(TIMED_OUT, variables, timeout=120, memory=3 << 30)
    assert ran == {"ended": "took too long"}
