"""Whether a change made common rows slower: two builds' `solve` timed in turn.

    python3 bench/ab.py OLD_BUILD NEW_BUILD [--n 100000] [--rounds 15] [--only upper,sort]
    python3 bench/ab.py OLD_BUILD NEW_BUILD --catalogue [cases_text,cases_list] [--rounds 7] [--rows LABELS]

Each build runs in a child interpreter of its own (its `python/` folder on the
path) that keeps its values and answers requests; the two take turns batch by
batch, and which goes first alternates, so that a machine that speeds up or
slows down weighs on both alike. Prints the median processor time per call of
each row, the ratio new / old, and each build's median page faults per call:
where a fault is dear (about 10 us on a virtual machine), a row whose faults
differ is slower for where its memory came from, not for its code. Pin it to
one core (`taskset -c 7`) on a shared machine: a child moved between cores
mid-run swings every row together.
"""
import argparse
import json
import os
import statistics
import subprocess

# Room in Python's arenas for the largest answer, made before any row's values.
# Python frees an arena once its last object goes and keeps one empty arena
# only, so the floats or texts of an answer either fit in the free pools of
# arenas that other objects keep, or map fresh arenas and fault them in on every
# call (256 faults a MiB, some 3 ms here). How much free room a child has is an
# accident of everything it allocated before: what each build's import keeps,
# the rows before. Two builds that make the very same objects then differed by
# up to 4x in a row, the one or the other way from run to run. With room for
# the largest answer (10**6 floats or texts) beside the rows' own values in
# both, a row measures the engine's own work. One object in every 4 000 stays,
# and keeps its arena.
ROOM = r'''
_room = [float(i) for i in range(1 << 22)]
_kept = _room[::4000]
del _room
'''

CHILD = r'''
import json, resource, sys, time
import numpy as np
from expression import Expression

engine = Expression()
engine.solve("1", {})
''' + ROOM + r'''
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
    start, faults = time.process_time(), resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(count):
        calls[i]()
    print(json.dumps([(time.process_time() - start) / count,
                      (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / count]), flush=True)
'''


# Every row of bench/run.py's case modules, in their order: "next" moves to the
# next row (its label, or null at the end), "i count" times the row's solve. The
# rows are made one at a time, as run.py makes them, so that no more than one
# row's values are held at once.
CATALOGUE_CHILD = r'''
import glob, importlib, json, os, resource, sys, time
sys.path.insert(0, sys.argv[2])
from expression import Expression

engine = Expression()
engine.solve("1", {})
''' + ROOM + r'''
only = set(sys.argv[3].split(",")) - {""}
paths = sorted(glob.glob(os.path.join(sys.argv[2], "cases_*.py")))
modules = [os.path.basename(p)[:-3] for p in paths if not only or os.path.basename(p)[:-3] in only]
labels = set(json.loads(sys.argv[4]))


def rows():
    for name in modules:
        try:
            made = importlib.import_module(name).cases(engine)
        except Exception as e:  # a family written for a later build: the parent leaves it out of both
            yield name, f"{name} (fails: {type(e).__name__})", None, True
            continue
        for label, solve, *_ in made:
            if not labels or label in labels:
                yield name, label, solve, False


walk = rows()
solve = None
for line in sys.stdin:
    if line.strip() == "next":
        name, label, solve, failed = next(walk, (None, None, None, False))
        if solve is not None:
            try:
                solve()
            except Exception as e:  # a row the build cannot answer is left out
                label = f"{label} (fails: {type(e).__name__})"
                solve = None
        print(json.dumps([name, label, failed]), flush=True)
        continue
    count = int(line.split()[1])
    start, faults = time.process_time(), resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    if getattr(solve, "times_itself", False):
        took = sum(solve() for _ in range(count)) / count
    else:
        for _ in range(count):
            solve()
        took = (time.process_time() - start) / count
    print(json.dumps([took, (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / count]), flush=True)
'''


def spawn(build, code, *args, quiet=False):
    """A child interpreter with BUILD's `python/` folder on its path, running CODE with ARGS and answering requests
    on its standard input (its logs go nowhere when QUIET)."""
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    return subprocess.Popen(["/usr/bin/python3", "-c", code, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL if quiet else None, text=True, env=env)


def child(build, n):
    p = spawn(build, CHILD, str(n))
    return p, json.loads(p.stdout.readline())


def say(p, line):
    p.stdin.write(line + "\n")
    p.stdin.flush()
    return json.loads(p.stdout.readline())


def catalogue(args):
    """Every row of bench/run.py, the two builds in turn, printed as each is done (the deprecation records and
    other logs of the rows go nowhere)."""
    bench = os.path.dirname(os.path.abspath(__file__))
    labels = []
    if args.rows:
        with open(args.rows, encoding="utf-8") as f:
            labels = [line.strip() for line in f if line.strip()]
    children = [spawn(build, CATALOGUE_CHILD, "", bench, args.catalogue, json.dumps(labels), quiet=True)
                for build in (args.old, args.new)]
    old, new = children
    row = 0
    while True:
        a, b = say(old, "next"), say(new, "next")
        while a[2] or b[2]:  # a family one build cannot make is left out of both
            failed = a if a[2] else b
            print(f"{failed[1]}  (the family is left out)", flush=True)
            a = say(old, "next") if a[0] == failed[0] and a[2] else skip_family(old, a, failed[0])
            b = say(new, "next") if b[0] == failed[0] and b[2] else skip_family(new, b, failed[0])
        label, label_new = a[1], b[1]
        if label is None or label_new is None:
            break
        row += 1
        if "(fails:" in label or "(fails:" in label_new:
            print(f"{label_new}  (left out: the old build fails it)" if "(fails:" in label else label_new, flush=True)
            continue
        # About 20 ms a batch, from a first call of each.
        first, _ = say(old, "0 1")
        count = max(1, min(200, int(0.02 / max(first, 1e-7))))
        batches = ([], [])
        for r in range(args.rounds + 1):
            order = [(old, 0), (new, 1)] if (r + row) % 2 == 0 else [(new, 1), (old, 0)]
            for p, side in order:
                batch = say(p, f"0 {count}")
                if r:  # the first round warms both up
                    batches[side].append(batch)
        (o, of), (w, wf) = (medians(b) for b in batches)
        print(f"{w / o:5.2f}  old {o * 1e3:9.3f} ms  new {w * 1e3:9.3f} ms  faults {of:7.0f} {wf:7.0f}  {label}",
              flush=True)


def skip_family(p, current, module):
    """The first row of P's catalogue past MODULE's rows, CURRENT being the row it last gave."""
    while current[0] == module:
        current = say(p, "next")
    return current


def medians(batches):
    """The median time per call and the median page faults per call of a row's batches."""
    return statistics.median(b[0] for b in batches), statistics.median(b[1] for b in batches)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--n", type=int, default=100_000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--only", default="", help="rows whose formula starts with one of these, comma-separated")
    parser.add_argument("--catalogue", nargs="?", const=",", default=None,
                        help="every row of bench/run.py instead (or of these case modules, comma-separated)")
    parser.add_argument("--rows", help="with --catalogue: only the rows labelled as a line of this file is")
    args = parser.parse_args()
    if args.catalogue is not None:
        catalogue(args)
        return
    (old, names), (new, _) = child(args.old, args.n), child(args.new, args.n)
    only = [o for o in args.only.split(",") if o]
    rows = [i for i, name in enumerate(names) if not only or name.startswith(tuple(only))]
    count = max(1, 200_000 // args.n)
    times = {i: ([], []) for i in rows}
    for r in range(args.rounds):
        for i in rows:
            order = [(old, 0), (new, 1)] if (r + i) % 2 == 0 else [(new, 1), (old, 0)]
            for p, side in order:
                times[i][side].append(say(p, f"{i} {count}"))
    for i in rows:
        (o, of), (w, wf) = (medians(b) for b in times[i])
        print(f"{names[i]:40s} old {o * 1e3:9.3f} ms  new {w * 1e3:9.3f} ms  new/old {w / o:5.2f}  "
              f"faults {of:6.0f} {wf:6.0f}")


if __name__ == "__main__":
    main()
