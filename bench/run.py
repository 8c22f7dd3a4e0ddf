"""End-to-end benchmark of `solve` against numpy, numexpr and a pure-Python engine.

Every figure is measured side by side in the same run, the contenders taking
turns batch by batch; the machines are noisy, so the ratios are what counts. Prints a Markdown table of medians. Every
contender does the same work as `solve`: it takes the caller's values (plain
floats, lists or numpy arrays) and hands back plain Python values (`tolist()`).
"""
import glob
import importlib
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))

import numexpr

import pure_python_engine
from expression import Expression

numexpr.set_num_threads(1)


def median_times(fns, repeat, number):
    """Median seconds per call of each function. The functions take turns, one
    batch of calls each per round, so that a machine that speeds up or slows
    down during the run weighs on all of them alike; and each round starts
    with the next function, so that each follows every other equally often
    (whichever runs right after a heavy contender finds the caches cold).
    The rounds are `repeat` rounded up to whole rotations."""
    fns = [(fn, number) if callable(fn) else fn for fn in fns]
    samples = [[] for _ in fns]
    rounds = -(-repeat // len(fns)) * len(fns)
    for first in range(rounds):
        for turn in range(len(fns)):
            k = (first + turn) % len(fns)
            fn, count = fns[k]
            if getattr(fn, "times_itself", False):
                # A call that runs elsewhere (a fresh interpreter) answers the seconds of what it measures.
                samples[k].append(sum(fn() for _ in range(count)) / count)
                continue
            start = time.perf_counter()
            for _ in range(count):
                fn()
            samples[k].append((time.perf_counter() - start) / count)
    return [statistics.median(s) for s in samples]


def fmt(seconds):
    if seconds < 1e-3:
        return f"{seconds * 1e6:.2f} µs"
    return f"{seconds * 1e3:.2f} ms"


def main():
    engine = Expression()
    rows = []
    small_cases = [
        ("a * 2 + b", {"a": 3.5, "b": 2.0}, "scalars"),
        ("(a - b) / (a + b) * 100 if a > b else 0", {"a": 3.5, "b": 2.0}, "scalars"),
        ("a * 2 + b", {"a": [float(i) for i in range(10)], "b": [float(i) * 0.5 for i in range(10)]}, "10-element lists"),
        ("(a - b) / (a + b) * 100", {"a": [float(i + 1) for i in range(10)], "b": [float(i) * 0.5 for i in range(10)]},
         "10-element lists"),
    ]
    for formula, args, label in small_cases:
        ours_fn = lambda formula=formula, args=args: engine.solve(formula, args)
        ne_formula = formula
        if " if " in formula:
            ne_formula = "where(a > b, (a - b) / (a + b) * 100, 0)"

        # The same work as solve: the caller's values in, plain Python values out.
        def with_numexpr(ne_formula=ne_formula, args=args):
            local = {k: np.asarray(v) for k, v in args.items()}
            return numexpr.evaluate(ne_formula, local_dict=local).tolist()

        ours, numexpr_t, pure = median_times(
            [ours_fn, with_numexpr, (lambda: pure_python_engine.solve(formula, args), 300)], 7, 2000)
        rows.append((f"`{formula}` ({label})", ours, [("numexpr", numexpr_t), ("pure Python", pure)]))

    n = 1_000_000
    rng = np.random.default_rng(7)
    a = rng.random(n) + 1.0
    b = rng.random(n)
    big_cases = [
        ("a * 2 + b", lambda: (a * 2 + b).tolist()),
        ("(a - b) / (a + b) * 100", lambda: ((a - b) / (a + b) * 100).tolist()),
    ]
    for formula, numpy_fn in big_cases:
        args = {"a": a, "b": b}
        ours, numpy_t, numexpr_t = median_times(
            [lambda: engine.solve(formula, args), numpy_fn,
             lambda: numexpr.evaluate(formula, local_dict=args).tolist()], 5, 3)
        rows.append((f"`{formula}` (1 000 000 floats)", ours, [("numpy + tolist", numpy_t), ("numexpr + tolist", numexpr_t)]))

    # Each family of built-ins adds its rows from a module bench/cases_<family>.py whose
    # `cases(engine)` yields (label, solve_fn, [(name, other_fn), ...], repeat, number), and
    # optionally a sixth element: a note saying why the engine does more work than its
    # contender there (a warning it logs, an exact answer where numpy rounds, a type check).
    only = set(sys.argv[1:])
    for path in sorted(glob.glob(os.path.join(os.path.dirname(__file__), "cases_*.py"))):
        name = os.path.basename(path)[:-3]
        if only and name not in only:
            continue
        module = importlib.import_module(name)
        for label, solve_fn, others, repeat, number, *note in module.cases(engine):
            ours, *times = median_times([solve_fn] + [fn for _, fn in others], repeat, number)
            rows.append((label, ours, [(other, t) for (other, _), t in zip(others, times)], *note))

    print("| case | solve | other | other time | other / solve | note |")
    print("|---|---|---|---|---|---|")
    for label, ours, others, *note in rows:
        for name, t in others:
            print(f"| {label} | {fmt(ours)} | {name} | {fmt(t)} | {t / ours:.2f}x | {note[0] if note else ''} |")


if __name__ == "__main__":
    main()
