"""Peak and kept memory of built-ins on 10**6-row columns against the line of
Python a user would write instead, each call in a fresh interpreter:
`python3 bench/memory.py`. "peak added" is the peak resident memory during the
call less the memory before it; "kept after" is what stays resident once the
result is dropped (the engine keeps a reserve of freed element blocks, at most
32 MiB, for the next call)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "testing"))

from repeated_calls import CALLS, kept_after_repeats

SETUP = r"""
import resource, re, sys, gc
n = 10**6
texts = [f"{('PETR', 'VALE', 'ITUB')[i % 3]}{i * 7919 % n:07d}" for i in range(n)]
half = texts[::2]
# The same column with one text beyond Latin-1.
wide = texts[:n // 2] + ["PETR\u20ac" + texts[n // 2][4:]] + texts[n // 2 + 1:]
floats = [i * 0.25 for i in range(n)]
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()
"""

ROWS = [
    ('join(s, ",")', '",".join(texts)'),
    ('match(s, "[A-Z]{4}1")', '[re.match("[A-Z]{4}1", x) is not None for x in texts]'),
    ("sort(s)", "sorted(texts)"),
    ("is_in(s, t)", "(lambda st: [x in st for x in texts])(set(half))"),
    ("upper(s)", "[x.upper() for x in texts]"),
    ("unique(s)", "list(dict.fromkeys(texts))"),
    ("sort(f)", "sorted(floats)"),
    ("f * 2 + 1", "[x * 2 + 1 for x in floats]"),
]

# Text answers written on the column with one text beyond Latin-1, against
# the same call on the column without it: one wide text must not cost the
# other texts their one-byte form.
WIDE_ROWS = ["center(s, 30)", "zfill(s, 14)", "str_slice(s, 1, 6)", 'str_concat(s, "!")', 'join(s, ",")']

CHILD = SETUP + r"""
how, formula, python = sys.argv[1], sys.argv[2], sys.argv[3]
if how != "python":
    from expression import Expression
    e = Expression()
    e.solve("1", {})
before = rss()
if how == "python":
    out = eval(python)
else:
    out = e.solve(formula, {"s": wide if how == "wide" else texts, "t": half, "f": floats})
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
# The answer's own objects, which the peak holds whoever made them.
size = sys.getsizeof(out) + (sum(sys.getsizeof(x) for x in out) if isinstance(out, list) else 0)
del out
gc.collect()
print(peak - before, rss() - before, size)
"""


def measure(how, formula, python):
    out = subprocess.run([sys.executable, "-c", CHILD, how, formula, python], capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"{how}: {out.stderr.strip()}")
    return tuple(int(x) for x in out.stdout.split())


def mib(b):
    return f"{b / 2**20:.0f} MiB"


def main():
    print("| case (10**6 rows) | solve peak added | Python | peak ratio | solve kept after | Python kept after |")
    print("|---|---|---|---|---|---|")
    for formula, python in ROWS:
        sp, sk, _ = measure("solve", formula, python)
        pp, pk, _ = measure("python", formula, python)
        print(f"| `{formula}` / `{python}` | {mib(sp)} | {mib(pp)} | {sp / max(pp, 1):.1f}x | {mib(sk)} | {mib(pk)} |")
    print()
    # A text beyond Latin-1 makes a joined answer a two-byte str, twice the
    # one-byte one, as Python's own join's is: the last columns leave the
    # answer's own objects out, to show the engine's working memory alone.
    print("| case (10**6 rows) | peak added, one text beyond Latin-1 | without it | peak ratio "
          "| the answer's objects, one beyond / without | peak beyond the answer, ratio |")
    print("|---|---|---|---|---|---|")
    for formula in WIDE_ROWS:
        wp, _, wa = measure("wide", formula, "")
        sp, _, sa = measure("solve", formula, "")
        print(f"| `{formula}` | {mib(wp)} | {mib(sp)} | {wp / max(sp, 1):.2f}x | {mib(wa)} / {mib(sa)} "
              f"| {(wp - wa) / max(sp - sa, 1):.2f}x |")
    print()
    print("| repeated call (10**6 rows) | kept after 1 / 2 / 3 / 8 calls |")
    print("|---|---|")
    for formula, letters, what in CALLS:
        kept = kept_after_repeats(formula, letters)
        print(f"| `{formula}` ({what}) | {' / '.join(mib(kept[i]) for i in (0, 1, 2, 7))} |")


if __name__ == "__main__":
    main()
