"""Sweeps: oracle checks that repeat one comparison over many values.

The sanitizer build (`make test-asan-python` sets EXPR_SANITIZED) runs the
engine about ten times slower, and what it judges is memory and undefined
behaviour, not values: there a sweep runs a spread-out sample, which takes the
same C++ paths, while the release build runs it whole. A parametrized sweep is
marked `@pytest.mark.sweep` (src/conftest.py keeps every SAMPLE_EVERY-th case
of it under the sanitizers); a sweep looping inside one test takes its values
through `sample()`.
"""
import os

SAMPLE_EVERY = 10


def sanitized():
    return bool(os.environ.get("EXPR_SANITIZED"))


def sample(values, every=SAMPLE_EVERY):
    """The values, or under the sanitizers every `every`-th of them, the first included."""
    return values[::every] if sanitized() else values
