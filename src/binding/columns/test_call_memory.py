"""What a process keeps after large calls: the reserve of freed column memory
(32 MiB) and the C library's free heap, and nothing that grows
with each repeat of the call."""
import subprocess
import sys

import pytest

from repeated_calls import CALLS, kept_after_repeats
from sweeps import sanitized

LIMIT = 64 << 20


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
