"""What a process keeps after large calls: the reserve of freed column memory
(32 MiB) and the C library's free heap, and nothing that grows
with each repeat of the call."""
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
