"""What reaches Python when the engine fails: its refusals as the Python
exceptions they name, a fault (a C++ exception no rule raises on purpose) as
`expression.InternalError`, and an allocation the machine cannot serve as
MemoryError saying what was too large."""
import subprocess
import sys
import textwrap

import pytest

from code_points import sanitized
import expression
from expression import _internals as internals


@pytest.mark.parametrize("kind, text", [
    ("out_of_range", "internal error (std::out_of_range): vector::_M_range_check"),
    ("invalid_argument", "internal error (std::invalid_argument): stoi"),
    ("length_error", "internal error (std::length_error): vector::reserve"),
    ("thrown int", "internal error: an exception of unknown type"),
])
def test_stray_exceptions_are_internal_errors(kind, text):
    assert issubclass(expression.InternalError, RuntimeError)
    assert expression.InternalError.__module__ == "expression"
    with pytest.raises(expression.InternalError) as e:
        internals.throw_stray(kind)
    assert type(e.value) is expression.InternalError and str(e.value) == text


def test_a_stray_bad_alloc_is_memory_error_of_ours():
    with pytest.raises(MemoryError) as e:
        internals.throw_stray("bad_alloc")
    assert str(e.value) == "out of memory"


def test_refusals_keep_their_classes():
    engine = expression.Expression()
    for formula, error in [("date_delta(\"99991231\", 1)", OverflowError), ("upper(1, 2)", TypeError),
                           ("get_year(\"20230101\", 1, 2)", TypeError)]:
        with pytest.raises(error) as e:
            engine.solve(formula, {})
        assert type(e.value) is error


# Element blocks just under the list built-ins' size limits, in a process whose
# address space is cut to 2 GiB (the sanitizers reserve far more, so not there).
@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime needs a larger address space")
@pytest.mark.parametrize("call, what", [
    ('"repeat", np.array([1.5]), 2**29', "the positions of a result of 536870912 elements"),
    ('"tile", np.array([1, 2]), 2**28', "the positions of a result of 536870912 elements"),
    ('"resize", np.array([], dtype=np.int64), 2**29', "the elements of an array"),
])
def test_allocations_the_machine_refuses_say_their_size(call, what):
    script = textwrap.dedent(f"""
        import resource
        import numpy as np
        from expression import _internals as internals
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        try:
            internals.call_builtin_raw({call})
        except MemoryError as e:
            print(repr(e))
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert out.stdout.strip() == (
        f"MemoryError('Unable to allocate 4.00 GiB (4294967296 bytes) for {what}')"), out.stderr
