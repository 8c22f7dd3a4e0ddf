"""Instructions a call of bench rows in two builds, counted by callgrind: what
`ab.py` times, where a loaded machine swings the clock by more than the change.

    python3 bench/ab_instructions.py OLD_BUILD NEW_BUILD ROWS [N]

ROWS: a file of lines "cases_family<TAB>row label" (the label as `ab.py` and
`run.py` print it). Each row runs N and 4N times after one call, each count in
a fresh interpreter under callgrind (PYTHONHASHSEED=0), and prints the
difference per call of either build and their ratio: imports, the row's values
and the first call cancel out. PAR=K runs K rows at once."""
import compileall
import concurrent.futures
import os
import re
import subprocess
import sys

BENCH = os.path.dirname(os.path.abspath(__file__))

CHILD = r'''
import importlib, sys
sys.path.insert(0, sys.argv[1])
from expression import Expression
engine = Expression()
engine.solve("1", {})
family, label, n = sys.argv[2], sys.argv[3], int(sys.argv[4])
for row in importlib.import_module(family).cases(engine):
    if row[0] == label:
        solve = row[1]
        solve()
        for _ in range(n):
            solve()
        break
else:
    raise SystemExit("no row " + label)
'''


def count(build, family, label, n):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"), PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable, "-c", CHILD,
                          BENCH, family, label, str(n)], capture_output=True, text=True, env=env)
    found = re.search(r"Collected : (\d+)", out.stderr)
    return int(found.group(1)) if out.returncode == 0 and found else None


def per_call(build, family, label, n):
    a, b = count(build, family, label, n), count(build, family, label, 4 * n)
    return None if a is None or b is None else (b - a) / (3 * n)


def main():
    old, new, rows_file = sys.argv[1:4]
    # Each count imports the case modules: compiled here once, so that no run
    # compiles one while another reads it (hundreds of thousands of
    # instructions a call, one way or the other, between two runs of a build).
    compileall.compile_dir(BENCH, quiet=1)
    n = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    rows = [line.rstrip("\n").split("\t", 1) for line in open(rows_file) if line.strip()]
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("PAR", "2"))) as pool:
        made = [(f, label, pool.submit(per_call, old, f, label, n), pool.submit(per_call, new, f, label, n))
                for f, label in rows]
        for family, label, o, w in made:
            o, w = o.result(), w.result()
            ratio = f"{w / o:.3f}" if o and w else "  -  "
            shown = [f"{x / 1e6:10.3f}M" if x else "     fails" for x in (o, w)]
            print(f"{ratio}  old {shown[0]}  new {shown[1]}  {family}  {label}", flush=True)


if __name__ == "__main__":
    main()
