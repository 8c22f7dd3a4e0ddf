"""Peak memory of `join` of many long texts against Python's str.join, each
measured in a fresh interpreter: `python3 bench/join_memory.py [count] [length]`
(10**6 texts of 1 000 characters by default). Prints the peak resident memory of
each process and what the join added to the memory the texts already held."""
import subprocess
import sys

CHILD = r"""
import resource, sys
count, length, how = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
texts = [("%07d" % i) * (length // 7) + "x" * (length % 7) for i in range(count)]
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()
before = rss()
if how == "python":
    out = ",".join(texts)
else:
    from expression import Expression
    out = Expression().solve('join(s, ",")', {"s": texts})
assert len(out) == count * length + count - 1
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(peak, peak - before)
"""


def measure(how, count, length):
    out = subprocess.run([sys.executable, "-c", CHILD, str(count), str(length), how], capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"{how}: {out.stderr.strip()}")
    peak, added = map(int, out.stdout.split())
    return peak, added


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10**6
    length = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    results = {how: measure(how, count, length) for how in ("python", "solve")}
    for how, (peak, added) in results.items():
        print(f"{how}: peak {peak / 2**30:.2f} GiB, added by the join {added / 2**30:.2f} GiB")
    (pp, pa), (sp, sa) = results["python"], results["solve"]
    print(f"solve / python: peak {sp / pp:.2f}x, added {sa / pa:.2f}x")


if __name__ == "__main__":
    main()
