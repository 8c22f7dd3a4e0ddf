"""Ctrl-C ends long operations early: endless caller sequences and mappings,
and long element-wise evaluations with or without the GIL.

Each case runs in a child interpreter that a timer sends SIGINT (see
src/testing/interrupting.py): a thread of the child could not send it while a
loop in C holds the GIL, and a broken case must not take the test run with it.
The signal comes at a moment of the child's own processor time, and what is
checked is measured in the child's own time too, so that a loaded machine
moves both alike; a stall of the host's own fails one child, and the timing is
judged again in another (`interrupting.judged`).
"""
import textwrap

import pytest

import interrupting
from sweeps import sanitized

CHILD = textwrap.dedent("""
    import itertools, os, sys, time
    import interrupting
    interrupting.install()
    import numpy as np
    from expression import Expression

    Endless = type("Endless", (list,), {"__iter__": lambda self: itertools.repeat(1.5)})
    EndlessItems = type("EndlessItems", (dict,), {"items": lambda self: itertools.repeat(("a", 1.5))})
    Subclass = type("Subclass", (Expression,), {})
    CHAIN = "a" + " + a" * 300
    # The sanitizer build's loops are about ten times slower.
    COLUMN = np.ones(200_000 if os.environ.get("EXPR_SANITIZED") else 2_000_000)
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
            import threading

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
    def judge(ran):
        stopped = ran["stopped"]
        assert stopped["outcome"] == "KeyboardInterrupt"
        # How soon is judged in the release build (as in src/functions/test_builtin_signals.py).
        if sanitized():
            return
        if "polls" in ran:
            polls = ran["polls"]
            assert stopped["took"] < 0.5 * polls["total"], ran
            assert polls["longest"] < interrupting.longest_allowed(polls), ran
        elif case.startswith("endless"):
            assert stopped["took"] < 0.4, ran
        else:
            assert stopped["took"] < 30, ran  # of a sleep of 60 seconds

    interrupting.judged(judge, CHILD, case, timeout=300)


WALKER = textwrap.dedent("""
    import gc, json, os, signal, sys
    from expression import Expression

    formula, kind = sys.argv[1], sys.argv[2]
    n = 200_000 if os.environ.get("EXPR_SANITIZED") else 1_000_000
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
    print(json.dumps({"length": len(answer), "n": n, "walks": walks[0]}))
""")


@pytest.mark.parametrize("formula, kind", [
    ("a * 2", "floats"),
    ("upper(a)", "texts"),
    ("a", "texts"),
    ("cast_date(a)", "dates"),
])
def test_a_signal_handler_meets_no_answer_half_made(formula, kind):
    ran = interrupting.run(WALKER, formula, kind, timeout=300)
    assert ran["length"] == ran["n"]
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


PARSING = textwrap.dedent("""
    import itertools, os, signal, sys, threading, time
    import interrupting
    interrupting.install()
    from expression import Expression

    engine = Expression()
    body = "1," * (100_000 if os.environ.get("EXPR_SANITIZED") else 500_000)
    count = itertools.count()
    # 1 MB (a fifth under the sanitizers), its list never closed: refused at its end, so never cached (each
    # call parses it anew) and no tree is built for Python.
    work = lambda: engine.is_valid_expression("len([" + body + str(next(count)))
    case = sys.argv[1]
    if case == "SIGINT":
        polls = interrupting.polls(work)
        interrupting.report(polls=polls, stopped=interrupting.stopped(work, 0.2 * polls["processor"]))
    elif case == "a raising handler of another signal":
        # A timeout's handler, on the process's processor clock (SIGPROF).
        start = time.process_time()
        assert work() is False
        total = time.process_time() - start

        def timeout(signum, frame):
            raise TimeoutError("took too long")

        signal.signal(signal.SIGPROF, timeout)
        start = time.process_time()
        signal.setitimer(signal.ITIMER_PROF, 0.2 * total)
        try:
            engine.tokenize("len([" + body + str(next(count)))  # raises: is_valid_expression takes any Exception
        except TimeoutError as e:
            ended = str(e)
        except Exception:
            ended = "finished"
        interrupting.report(ended=ended, took=time.process_time() - start, total=total)
    else:
        # A thread ticking every millisecond meanwhile.
        ticks, done = [0], threading.Event()

        def ticker():
            while not done.is_set():
                ticks[0] += 1
                time.sleep(0.001)

        thread = threading.Thread(target=ticker)
        work()
        thread.start()
        time.sleep(0.05)
        before = ticks[0]
        answers = [work() for _ in range(3)]
        during = ticks[0] - before
        done.set()
        thread.join()
        interrupting.report(answers=answers, ticks=during, before=before)
""")


def test_a_long_parse_answers_sigint_at_once():
    def judge(ran):
        polls, stopped = ran["polls"], ran["stopped"]
        assert stopped["outcome"] == "KeyboardInterrupt"
        assert sanitized() or stopped["took"] < 0.5 * polls["total"], ran

    interrupting.judged(judge, PARSING, "SIGINT", timeout=300)


def test_a_long_parse_answers_a_raising_handler_of_another_signal():
    def judge(ran):
        assert ran["ended"] == "took too long"
        assert sanitized() or ran["took"] < 0.6 * ran["total"], ran

    interrupting.judged(judge, PARSING, "a raising handler of another signal", timeout=300)


def test_other_threads_run_during_a_long_parse():
    # Holding the GIL, the parse would let the ticker run not at all.
    ran = interrupting.run(PARSING, "another thread", timeout=300)
    assert ran["answers"] == [False, False, False]
    assert ran["before"] >= 5 and ran["ticks"] >= 5, ran
