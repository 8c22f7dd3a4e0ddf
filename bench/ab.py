"""Whether a change made common rows slower: two builds' `solve` timed in turn.

    python3 bench/ab.py OLD_BUILD NEW_BUILD [--n 100000] [--rounds 15] [--only upper,sort]

Each build runs in a child interpreter of its own (its `python/` folder on the
path) that keeps its values and answers requests; the two take turns batch by
batch, and which goes first alternates, so that a machine that speeds up or
slows down weighs on both alike. Prints the median processor time per call of
each row and the ratio new / old. Pin it to one core (`taskset -c 7`) on a
shared machine: a child moved between cores mid-run swings every row together.
"""
import argparse
import json
import os
import statistics
import subprocess

CHILD = r'''
import json, sys, time
import numpy as np
from expression import Expression

engine = Expression()
n = int(sys.argv[1])
rng = np.random.default_rng(5)
floats = (rng.random(n) * 100 + 1).tolist()
data = {
    "f": floats, "arr": np.array(floats), "ints": list(range(n)),
    "none": [None if i % 10 == 0 else x for i, x in enumerate(floats)],
    "lat": [f"PETR{i % 97}" for i in range(n)],
    "wide": [f"\u0101B{i * 7919 % n:07d}" if i % 3 == 0 else f"AB{i * 7919 % n:07d}" for i in range(n)],
    "srt": sorted(f"T{i:07d}" for i in range(n)),
    "dates": [f"2020{1 + i % 12:02d}{1 + i % 28:02d}" for i in range(n)],
    "small": [f"PETR{i}" for i in range(100)],
}
CASES = [
    ("a * 2 + 1", "f"), ("a * 2 + 1", "arr"), ("(a - 1) / (a + 1) * 100", "arr"), ("upper(a)", "lat"),
    ("upper(a)", "wide"), ("is_in(a, b)", "lat,small"), ("sort(a)", "f"), ("sort(a)", "srt"), ("unique(a)", "lat"),
    ('join(a, ",")', "lat"), ("ma(a, 20)", "f"), ("cumprod(a)", "arr"), ("sum(a)", "f"), ("len(a)", "lat"),
    ("str_len(a)", "wide"), ('next_bizday(a, "ANBIMA")', "dates"), ('group_by(a, b, "sum")', "lat,f"),
    ("concatenate(a, b)", "f,f"), ('contains(a, "ZZ")', "lat"), ('a == "PETR4"', "lat"), ("a > 50", "f"),
    ("mean(a)", "none"), ("a + 1", "ints"), ("lower(a)", "wide"), ("is_upper(a)", "lat"),
    ('replace(a, "PE", "X")', "lat"), ("return(a, 5)", "f"), ("diff(a)", "arr"), ("std(a)", "arr"),
    ("multiple_text(a)", "lat"), ("a", "lat"),
]


def call(formula, keys):
    names = keys.split(",")
    args = {"a": data[names[0]]}
    if len(names) > 1:
        args["b"] = data[names[1]]
    return lambda: engine.solve(formula, args)


calls = [call(*case) for case in CASES]
for c in calls:
    c(); c()
print(json.dumps([f"{formula} [{keys}]" for formula, keys in CASES]), flush=True)
for line in sys.stdin:
    i, count = map(int, line.split())
    start = time.process_time()
    for _ in range(count):
        calls[i]()
    print((time.process_time() - start) / count, flush=True)
'''


def child(build, n):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    p = subprocess.Popen(["/usr/bin/python3", "-c", CHILD, str(n)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True, env=env)
    return p, json.loads(p.stdout.readline())


def ask(p, i, count):
    p.stdin.write(f"{i} {count}\n")
    p.stdin.flush()
    return float(p.stdout.readline())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--n", type=int, default=100_000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--only", default="", help="rows whose formula starts with one of these, comma-separated")
    args = parser.parse_args()
    (old, names), (new, _) = child(args.old, args.n), child(args.new, args.n)
    only = [o for o in args.only.split(",") if o]
    rows = [i for i, name in enumerate(names) if not only or name.startswith(tuple(only))]
    count = max(1, 200_000 // args.n)
    times = {i: ([], []) for i in rows}
    for r in range(args.rounds):
        for i in rows:
            order = [(old, 0), (new, 1)] if (r + i) % 2 == 0 else [(new, 1), (old, 0)]
            for p, side in order:
                times[i][side].append(ask(p, i, count))
    for i in rows:
        o, w = (statistics.median(t) for t in times[i])
        print(f"{names[i]:40s} old {o * 1e3:9.3f} ms  new {w * 1e3:9.3f} ms  new/old {w / o:5.2f}")


if __name__ == "__main__":
    main()
