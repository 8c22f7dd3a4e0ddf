"""Instructions per `solve` of a formula on 10-element lists (or on scalars,
with --scalars), counted by callgrind:
`python3 bench/instructions.py ["formula"] [--scalars]` (valgrind needed).

The machines this runs on change speed by more than a small-input regression
costs, so the wall clock cannot tell two builds apart by a few percent; the
instruction count can. Runs the formula 1 000 and 21 000 times under callgrind,
each in a fresh interpreter, and prints the difference per call: imports and
start-up cancel out. Run it once per build (PYTHONPATH) and compare."""
import os
import re
import subprocess
import sys
import tempfile

CHILD = r"""
import sys
from expression import Expression
engine = Expression()
if sys.argv[3] == "scalars":
    variables = {"a": 3.5, "b": 2.0}
else:
    variables = {"a": [float(i + 1) for i in range(10)], "b": [float(i) * 0.5 for i in range(10)]}
for _ in range(int(sys.argv[2])):
    engine.solve(sys.argv[1], variables)
"""


def instructions(formula, count, inputs):
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={folder}/out",
                              sys.executable, "-c", CHILD, formula, str(count), inputs], capture_output=True, text=True)
        found = re.search(r"Collected : (\d+)", out.stderr)
        if out.returncode != 0 or not found:
            raise SystemExit(out.stderr.strip()[-2000:])
        return int(found.group(1))


def main():
    inputs = "scalars" if "--scalars" in sys.argv[1:] else "lists"
    formulas = [a for a in sys.argv[1:] if a != "--scalars"]
    formula = formulas[0] if formulas else "(a - b) / (a + b) * 100"
    few, many = instructions(formula, 1_000, inputs), instructions(formula, 21_000, inputs)
    print(f"{formula} ({inputs}): {(many - few) / 20_000:.0f} instructions per solve "
          f"({os.environ.get('PYTHONPATH', 'installed module')})")


if __name__ == "__main__":
    main()
