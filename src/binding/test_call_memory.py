"""What a process keeps after large calls: the reserve of freed column memory
and nothing that grows with each repeat of the call."""
import pytest

from repeated_calls import CALLS, kept_after_repeats
from sweeps import sanitized

RESERVE = 64 << 20


@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime keeps freed memory quarantined")
@pytest.mark.parametrize("formula, letters", [(formula, letters) for formula, letters, _ in CALLS])
def test_memory_kept_after_repeated_large_calls_stays_within_the_reserve(formula, letters):
    kept = kept_after_repeats(formula, letters)
    assert len(kept) == 8
    assert max(kept) <= RESERVE, [k >> 20 for k in kept]
