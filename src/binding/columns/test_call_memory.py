"""What a process keeps after large calls: the reserve of freed column memory
(32 MiB) and the C library's free heap, and nothing that grows
with each repeat of the call; Python's own allocator left as it was."""
import ctypes
import subprocess
import sys

import pytest

from expression import Expression
from repeated_calls import CALLS, kept_after_repeats
from sweeps import sanitized

LIMIT = 64 << 20

engine = Expression()


@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime keeps freed memory quarantined")
@pytest.mark.parametrize("formula, letters", [(formula, letters) for formula, letters, _ in CALLS])
def test_memory_kept_after_repeated_large_calls_stays_within_64_mib(formula, letters):
    kept = kept_after_repeats(formula, letters)
    assert len(kept) == 8
    assert max(kept) <= LIMIT, [k >> 20 for k in kept]


# A block of 10 MiB made and freed eight times by the host's own code once the
# module is loaded and has answered: the C library serves the repeats from
# the pages it already holds, as it does in any process, instead of mapping
# each afresh and faulting it in page by page.
HOST_BLOCKS = """
import resource
from expression import Expression
Expression().solve("upper(a)", {"a": ["x"] * 10})
block = b"x" * (10 << 20)
del block
before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
for _ in range(8):
    block = b"x" * (10 << 20)
    del block
print(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
"""


@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime has an allocator of its own")
def test_the_hosts_own_large_blocks_are_not_mapped_afresh_on_each_use():
    child = subprocess.run([sys.executable, "-c", HOST_BLOCKS], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    page_faults = int(child.stdout)
    assert page_faults < 2 * (10 << 20) // 4096, page_faults


# A heap with much free memory amid blocks in use (1 MiB blocks freed, every
# 40th kept), then a long call repeated: the heap's free pages it reuses stay
# in after the first trim, instead of going back to the system at the end of
# every call and being faulted in again by the next.
REPEATED_LONG_CALL = """
import resource
from expression import Expression
blocks = [bytes(1 << 20) for _ in range(80)]
kept = blocks[::40]
del blocks
engine = Expression()
marks = "a" + "\\u0301" * 10**6
for _ in range(3):
    engine.solve('str_normalize(s, "NFC")', {"s": marks})
before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
for _ in range(4):
    assert engine.solve('str_normalize(s, "NFC")', {"s": marks}) == "\\u00e1"
print((resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before) // 4)
"""


@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime has an allocator of its own")
def test_a_repeated_long_call_does_not_fault_its_heap_memory_in_anew():
    child = subprocess.run([sys.executable, "-c", REPEATED_LONG_CALL], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    # Its scratch is some 8 MB (2 000 pages) of the heap.
    assert int(child.stdout) < 200, child.stdout


class _ArenaAllocator(ctypes.Structure):
    _fields_ = [("ctx", ctypes.c_void_p), ("alloc", ctypes.c_void_p), ("free", ctypes.c_void_p)]


def arena_allocator():
    allocator = _ArenaAllocator()
    ctypes.pythonapi.PyObject_GetArenaAllocator(ctypes.byref(allocator))
    return allocator.ctx, allocator.alloc, allocator.free


def cjk_names(n):
    return [chr(0x4E00 + i * 7919 % 20_000) + f" Taro{i % 1000}" for i in range(n)]


# Long answers whose objects fill new arenas (texts, floats, one-byte texts),
# and a text answer just short of where they are asked for faulted in.
@pytest.mark.parametrize("formula, values, want", [
    ("upper(s)", {"s": cjk_names(100_000)}, [t.upper() for t in cjk_names(100_000)]),
    ("upper(s)", {"s": cjk_names(16_383)}, [t.upper() for t in cjk_names(16_383)]),
    ("a * 0.5", {"a": [float(i) for i in range(300_000)]}, [i * 0.5 for i in range(300_000)]),
    ('str_concat(s, "!")', {"s": [f"t{i}" for i in range(200_000)]}, [f"t{i}!" for i in range(200_000)]),
])
def test_long_answers_leave_pythons_arena_allocator_as_it_was(formula, values, want):
    before = arena_allocator()
    assert engine.solve(formula, values) == want
    assert arena_allocator() == before
