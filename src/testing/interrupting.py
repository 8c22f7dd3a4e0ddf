"""SIGINT at chosen moments of a call's own processor time, for the tests of
how the engine answers Ctrl-C.

A POSIX timer on the process's processor clock sends the process SIGINT: the
moment is counted in the work the process has done, not on the wall clock, so a
loaded machine moves it no more than it moves the call. The handler is Python's
own, run by the engine's polls, and it reads the time the process has run its
own code (user time): how long the call went without answering is measured in
the work of its loops, which a loaded machine stretches alike, and not in the
kernel's, where one page fault may stall for long (making a huge page) with no
loop of ours to poll.

Used in a child interpreter (a thread of the tests' process could not send the
signal while a loop in C holds the GIL, and a call that never answers must not
take the test run with it):

    import interrupting                  # before the engine: its module wraps
    interrupting.install()               # the handler found at import
    from expression import Expression
    ...
    interrupting.report(polls=interrupting.polls(work))

`polls(work)` runs the call to its end under a SIGINT every few milliseconds
that the handler only notes; `stopped(work, after)` sends one, `after` seconds
into the call, which the handler answers with KeyboardInterrupt.
`run(code, ...)` runs such a child from a test and gives what it reported;
`judged(judge, code, ...)` runs it again when its timing fails `judge`.
"""
import ctypes
import json
import os
import resource
import signal
import subprocess
import sys
import time

CLOCK_MONOTONIC = 1
CLOCK_PROCESS_CPUTIME_ID = 2
SIGEV_SIGNAL = 0
# How often `polls` sends SIGINT, in processor seconds.
EVERY = 0.005


class _Timespec(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]


class _Itimerspec(ctypes.Structure):
    _fields_ = [("it_interval", _Timespec), ("it_value", _Timespec)]


class _Sigevent(ctypes.Structure):
    # Linux's struct sigevent: 64 bytes, the value, the signal and how to notify first.
    _fields_ = [("sigev_value", ctypes.c_void_p), ("sigev_signo", ctypes.c_int), ("sigev_notify", ctypes.c_int),
                ("_rest", ctypes.c_int * 12)]


def _timespec(seconds):
    return _Timespec(int(seconds), int(round(seconds % 1 * 1e9)))


class Timer:
    """SIGINT to this process once `after` seconds of `clock` have passed, then
    every `every` seconds (0: once)."""

    def __init__(self, clock=CLOCK_PROCESS_CPUTIME_ID):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._libc.timer_create.argtypes = [ctypes.c_int, ctypes.POINTER(_Sigevent), ctypes.POINTER(ctypes.c_void_p)]
        self._libc.timer_settime.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(_Itimerspec),
                                             ctypes.c_void_p]
        self._id = ctypes.c_void_p()
        event = _Sigevent(sigev_signo=signal.SIGINT, sigev_notify=SIGEV_SIGNAL)
        if self._libc.timer_create(clock, ctypes.byref(event), ctypes.byref(self._id)) != 0:
            raise OSError(ctypes.get_errno(), "timer_create")

    def set(self, after, every=0.0):
        spec = _Itimerspec(_timespec(every), _timespec(after))
        if self._libc.timer_settime(self._id, 0, ctypes.byref(spec), None) != 0:
            raise OSError(ctypes.get_errno(), "timer_settime")

    def stop(self):
        self.set(0.0)


_answers = []
_raising = False


def user_time():
    return resource.getrusage(resource.RUSAGE_SELF).ru_utime


def _handler(signum, frame):
    _answers.append(user_time())
    if _raising:
        raise KeyboardInterrupt


def install():
    signal.signal(signal.SIGINT, _handler)


def polls(work, runs=5):
    """Runs `work` to its end under SIGINT every EVERY seconds of processor time.
    Gives the call's processor time ("processor") and user time ("total"), the
    longest stretch of the latter without an answer (from its start to the
    first, between two, from the last to its end), and where that stretch
    began, as a fraction of the call.

    The call runs once before, unmeasured: the engine keeps the large blocks a
    call frees for the next, and the first call faults their pages in, which a
    loaded machine may stall inside one fault (making huge pages), where no
    poll can answer. Then it runs `runs` times, and the run with the shortest
    longest stretch is given: the kernel splits a process's time into user
    and system time by sampling at its ticks, so that the user time of a busy
    machine may hold still and then jump by tens of milliseconds, once in a
    while, where the process did nothing unusual (under a full test run, in
    two runs in a row once: 0.15 and 0.10 s, where an idle machine gives 0.01;
    in three once: 0.15, 0.21 and 0.40 s, hence five); a loop that does not
    poll leaves its stretch in every run."""
    global _raising
    _raising = False
    work()
    measured = []
    for _ in range(runs):
        del _answers[:]
        timer = Timer()
        start, processor = user_time(), time.process_time()
        timer.set(EVERY, EVERY)
        result = work()
        end, processor = user_time(), time.process_time() - processor
        timer.stop()
        del result  # freeing a large result is no part of the call
        marks = [start] + [t for t in _answers if t <= end] + [end]
        longest, at = max((b - a, a) for a, b in zip(marks, marks[1:]))
        measured.append({"total": end - start, "longest": longest, "at": (at - start) / (end - start),
                         "answers": len(marks) - 2, "processor": processor})
    best = min(measured, key=lambda run: run["longest"] / longest_allowed(run))
    return dict(best, longest_of_runs=[run["longest"] for run in measured])


def longest_allowed(polls):
    """The longest a call that polls may go without an answer, of what `polls`
    gave: a tenth of the call (whose inputs make it last many periods of the
    signal), and never less than a few periods."""
    return max(0.1 * polls["total"], 5 * EVERY)


def stopped(work, after, clock=CLOCK_PROCESS_CPUTIME_ID):
    """Runs `work` with one SIGINT `after` seconds into it (of processor time, or
    of `clock`), answered with KeyboardInterrupt. Gives how the call ended and
    the time it took: user time, or that of `clock` when not the processor's."""
    global _raising
    _raising = True
    del _answers[:]
    now = user_time if clock == CLOCK_PROCESS_CPUTIME_ID else time.monotonic
    timer = Timer(clock)
    start = now()
    timer.set(after)
    try:
        work()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    end = now()
    timer.stop()
    _raising = False
    return {"outcome": outcome, "took": end - start}


def report(**results):
    print(json.dumps(results), flush=True)


def run(code, *args, timeout=600, memory=None):
    """Runs `code` in a child interpreter that can import this module, with
    `args` as its arguments, and gives what it reported. With `memory` (bytes),
    a child whose resident memory grows beyond it is ended and the test fails:
    a call that does not end reading a caller's endless sequence would take the
    machine's memory long before the timeout. (Watched from here: a limit of
    the child's own, RLIMIT_AS, would refuse the sanitizers' vast reservations.)"""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(os.path.abspath(__file__))] +
                                        [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    command = [sys.executable, "-c", code, *map(str, args)]
    if memory is None:
        child = subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env)
        out, err = child.stdout, child.stderr
    else:
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env) as child:
            deadline = time.monotonic() + timeout
            page = os.sysconf("SC_PAGE_SIZE")
            while child.poll() is None:
                try:
                    with open(f"/proc/{child.pid}/statm") as statm:
                        resident = int(statm.read().split()[1]) * page
                except (OSError, IndexError):
                    resident = 0  # gone meanwhile
                if resident > memory or time.monotonic() > deadline:
                    child.kill()
                    child.communicate()
                    raise AssertionError(f"the child used {resident} bytes" if resident > memory else
                                         f"the child ran for more than {timeout} s")
                time.sleep(0.01)
            out, err = child.communicate()
    assert child.returncode == 0, err
    return json.loads(out.strip().splitlines()[-1])


# How many children `judged` runs at most.
ATTEMPTS = 3


def judged(judge, code, *args, attempts=ATTEMPTS, **options):
    """Runs `code` as `run` does, up to `attempts` times, until `judge` accepts
    what it reported (returns without an AssertionError), and gives that.

    The host stalls a process now and then where its code did nothing unusual:
    a page fault under another process's memory pressure, or the kernel's
    split of its time into user and system time, taken at its ticks, can put
    a tenth of a second or more into one stretch of a call (seen on a loaded
    machine, in all five runs of one child). A stall falls at random, so a
    child started afresh rarely meets one again; a loop that does not poll
    fails every child alike. The error of the last child is raised with the
    reports of all of them."""
    reports = []
    for _ in range(attempts):
        ran = run(code, *args, **options)
        try:
            judge(ran)
            return ran
        except AssertionError as e:
            reports.append(f"{e}")
    raise AssertionError(f"in each of {attempts} children:\n" + "\n".join(reports))
