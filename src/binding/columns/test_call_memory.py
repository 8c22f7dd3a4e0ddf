"""What a process keeps after large calls: the reserve of freed column memory
(32 MiB) and the C library's free heap, and nothing that grows
with each repeat of the call; Python's own allocator left as it was."""
import ctypes
import subprocess
import sys
import sysconfig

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


# An arena allocator of the caller's own (an embedding application's, set
# before the call) whose free reads its context: every arena it frees,
# those freed by Python code run during a long answer's hand-back among them,
# must come with its own context. `wrapped` counts the frees made while
# another allocator stood in front of it (the call's), so the row knows it
# reached them.
CALLERS_ARENAS = r"""
#include <Python.h>
static PyObjectArenaAllocator host;
static int own;
static long foreign, wrapped;
static void* arena_alloc(void* ctx, size_t size) {
  if (ctx != &own) foreign++;
  return host.alloc(host.ctx, size);
}
static void arena_free(void* ctx, void* p, size_t size) {
  PyObjectArenaAllocator now;
  PyObject_GetArenaAllocator(&now);
  if (now.ctx != &own) wrapped++;
  if (ctx != &own) foreign++;
  host.free(host.ctx, p, size);
}
void install(void) {
  PyObject_GetArenaAllocator(&host);
  PyObjectArenaAllocator ours = {&own, arena_alloc, arena_free};
  PyObject_SetArenaAllocator(&ours);
}
long foreign_contexts(void) { return foreign; }
long frees_while_wrapped(void) { return wrapped; }
"""

FREES_DURING_LONG_ANSWERS = """
import ctypes, signal, sys
from expression import Expression
arenas = ctypes.PyDLL(sys.argv[1])
arenas.install()
engine = Expression()
names = [f"n{i}" for i in range(300_000)]
class Allocator(ctypes.Structure):
    _fields_ = [("ctx", ctypes.c_void_p), ("alloc", ctypes.c_void_p), ("free", ctypes.c_void_p)]
def front():
    allocator = Allocator()
    ctypes.pythonapi.PyObject_GetArenaAllocator(ctypes.byref(allocator))
    return allocator.ctx
own = front()
chunks = []
def free_a_chunk_within_the_hand_back(*_):
    if front() != own:
        del chunks[-1:]
signal.signal(signal.SIGALRM, free_a_chunk_within_the_hand_back)
for _ in range(100):
    chunks = [[str(i) * 3 for i in range(50_000)] for _ in range(8)]
    signal.setitimer(signal.ITIMER_REAL, 0.0005, 0.0005)
    try:
        assert engine.solve('str_concat(s, "!")', {"s": names})[7] == "n7!"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    if arenas.frees_while_wrapped() > 0:
        break
print(arenas.frees_while_wrapped(), arenas.foreign_contexts())
"""


def test_a_callers_arena_allocator_gets_its_own_context_during_long_answers(tmp_path):
    source = tmp_path / "arenas.c"
    source.write_text(CALLERS_ARENAS)
    library = tmp_path / "arenas.so"
    compiler = sysconfig.get_config_var("CC").split()
    built = subprocess.run([*compiler, "-shared", "-fPIC", "-O1", f"-I{sysconfig.get_paths()['include']}",
                            str(source), "-o", str(library)], capture_output=True, text=True)
    if built.returncode != 0:
        pytest.skip(f"no C compiler for the host's headers: {built.stderr[:200]}")
    child = subprocess.run([sys.executable, "-c", FREES_DURING_LONG_ANSWERS, str(library)], capture_output=True,
                           text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    wrapped, foreign = map(int, child.stdout.split())
    assert (wrapped > 0, foreign) == (True, 0), child.stdout
