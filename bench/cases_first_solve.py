"""Rows of the first `solve` of a process, each measured in a fresh interpreter
(which reports the seconds of the one call timed there): what the first formula
costs, and whether an object column costs more than the plain list there."""
import os
import subprocess
import sys

# The caller's values are made before the timed call, the same for both sides of a row.
CHILD = """
import time
import numpy as np
from expression import Expression
rng = np.random.default_rng(5)
near_one = (1 + rng.random(100_000) * 1e-6).tolist()
groups = ["G" + str(i % 50) for i in range(100_000)]
values = {{"float": {{"a": 2.5}}, "list": {{"a": near_one, "g": groups}},
           "object ndarray": {{"a": np.array(near_one, dtype=object), "g": np.array(groups, dtype=object)}}}}
engine = Expression()
for _ in range({solves}):
    start = time.perf_counter()
    engine.solve({formula!r}, values[{form!r}])
    seconds = time.perf_counter() - start
print(seconds)
"""


def fresh(formula, form="list", solves=1):
    """A call that runs the `solves`-th solve of `formula` in a fresh interpreter and answers its seconds."""
    code = CHILD.format(formula=formula, form=form, solves=solves)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)}

    def run():
        out = subprocess.run([sys.executable, "-c", code], check=True, env=env, capture_output=True, text=True)
        return float(out.stdout)

    run.times_itself = True
    return run


def cases(engine):
    yield ("`1 + a` (the first solve of a fresh interpreter, a float)", fresh("1 + a", "float"),
           [("the second solve there", fresh("1 + a", "float", solves=2))], 5, 1,
           "the first solve of a process sets up the function registry, which the second finds ready: it should "
           "cost no more than 5 ms beyond the second")
    yield ("`abs(a) + 1` (the first solve of a fresh interpreter, 100 000 floats)", fresh("abs(a) + 1"),
           [("the second solve there", fresh("abs(a) + 1", solves=2))], 5, 1,
           "as above, and the first call of a built-in")
    for formula in ("prod(a)", "cumprod(a)", 'group_by(g, a, "sum")'):
        yield (f"`{formula}` (the first solve of a fresh interpreter, object ndarray of 100 000)",
               fresh(formula, "object ndarray"), [("the same on the list", fresh(formula, "list"))], 5, 1)
