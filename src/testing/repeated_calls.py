"""Memory a process keeps after repeats of one large call, each repeat in the
same fresh interpreter: shared by the memory test and bench/memory.py."""
import subprocess
import sys
import textwrap

# The three calls of the rows and the test: the letters that start their
# 10**6 texts.
CALLS = [
    ("ident(a)", "PVI", "a Python function (ident = lambda x: x) handed texts"),
    ("upper(a)", "\u0101\u0113\u012b", "texts beyond Latin-1, a new text each"),
    ("is_in(a, b)", "PVIX", "10**6 texts against 10**6 texts"),
]

# Repeats one call over 10**6 texts, answer and inputs dropped after each, and
# prints the resident memory each repeat left beyond what the process held
# before its first call.
CHILD = """
    import gc, resource, sys
    import numpy  # loaded before the first call: a Python function is handed numpy arrays
    from expression import Expression
    from tolvara.sdk.engines.expression.functions import base

    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * resource.getpagesize()

    formula, letters, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
    n = 10**6
    base.get_functions()["ident"] = lambda x: x
    engine = Expression()
    engine.solve("1", {})

    def texts(shift):
        return [f"{letters[(i + shift) % len(letters)]}{i * 7919 % n:07d}" for i in range(n)]

    gc.collect()
    before = resident()
    for _ in range(repeats):
        values = {"a": texts(0), "b": texts(1)}
        answer = engine.solve(formula, values)
        del answer, values
        gc.collect()
        print(resident() - before)
"""


def kept_after_repeats(formula, letters, repeats=8):
    """The bytes resident beyond the start after each of `repeats` calls."""
    child = subprocess.run([sys.executable, "-c", textwrap.dedent(CHILD), formula, letters, str(repeats)],
                           capture_output=True, text=True, timeout=600)
    if child.returncode != 0:
        raise RuntimeError(child.stderr[-4000:])
    return [int(line) for line in child.stdout.split()]
