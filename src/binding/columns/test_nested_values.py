"""Nested values on their way into the engine: a list, tuple, dict or object
array that holds itself, or one nested deeper than Python's own recursion goes,
raises RecursionError as Python's recursive walks of it do (where `solve`
refuses it as no external value first), never a crash. Each case runs in a
child interpreter, which a crash would end."""
import subprocess
import sys
import textwrap

import pytest

import expression
from tolvara.sdk.engines.expression.functions import list as lists

SETUP = """
    import sys
    import threading
    import numpy as np
    from expression import Expression
    from tolvara.sdk.engines.expression.functions import base, list as L
    from tolvara.sdk.engines.expression.interpreter import evaluate_expression

    def deep(n, wrap=lambda x: [x]):
        x = []
        for _ in range(n):
            x = wrap(x)
        return x

    def object_array(item):
        a = np.empty(1, dtype=object)
        a[0] = item
        return a

    holds_itself = [1]
    holds_itself.append(holds_itself)
    in_tuple = ([],)
    in_tuple[0].append(in_tuple)
    own_dict = {}
    own_dict["d"] = own_dict
    own_array = np.empty(2, dtype=object)
    own_array[0] = 1
    own_array[1] = own_array
"""

# (value, how it reaches the engine, the exception's name)
CASES = [
    ("holds_itself", "L.func_len(v)", "RecursionError"),
    ("in_tuple", "L.func_len(v)", "RecursionError"),
    ("own_dict", "L.func_len(v)", "RecursionError"),
    ("own_array", "L.func_len(v)", "RecursionError"),
    ("object_array(own_array)", "L.func_len(v)", "RecursionError"),
    ("deep(30000)", "L.func_len(v)", "RecursionError"),
    ("deep(30000, lambda x: (x,))", "L.func_len(v)", "RecursionError"),
    ("deep(30000, lambda x: {'k': x})", "L.func_len(v)", "RecursionError"),
    # numpy frees nested arrays by recursion of its own: deeper than Python's
    # limit, within what its stack holds.
    ("deep(3000, object_array)", "L.func_len(v)", "RecursionError"),
    ("deep(3000, lambda x: [1, object_array(x)])", "L.func_len(v)", "RecursionError"),
    ("holds_itself", "L.func_len([1, 2], v)", "RecursionError"),
    ("holds_itself", 'evaluate_expression("len(a)", {"a": v})', "RecursionError"),
    ("deep(30000)", 'evaluate_expression("len(a)", {"a": v})', "RecursionError"),
    # A Python function's answer.
    ("holds_itself", 'base.get_functions().__setitem__("f", lambda: v) or Expression().solve("f()", {})',
     "RecursionError"),
    ("deep(30000)", 'base.get_functions().__setitem__("f", lambda: v) or Expression().solve("f()", {})',
     "RecursionError"),
    ("own_array", 'base.get_functions().__setitem__("f", lambda: v) or evaluate_expression("f()", {})',
     "RecursionError"),
    # `solve` refuses what is no external value before converting it (its
    # message shows str() of the value, which Python cannot give of one nested
    # this deep).
    ("holds_itself", 'Expression().solve("len(a)", {"a": v})', "ValueError"),
    ("deep(30000)", 'Expression().solve("len(a)", {"a": v})', "RecursionError"),
    ("own_array", 'Expression().solve("len(a)", {"a": v})', "ValueError"),
]


def run_child(script):
    child = subprocess.run([sys.executable, "-c", textwrap.dedent(SETUP) + textwrap.dedent(script)],
                           capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, child.stderr[-4000:]
    return child.stdout.strip()


@pytest.mark.parametrize("value, call, error", CASES)
def test_a_value_that_holds_itself_or_nests_deep_raises_instead_of_crashing(value, call, error):
    script = f"""
        v = {value}
        try:
            {call}
        except Exception as e:
            print(type(e).__name__)
        # The engine goes on serving calls afterwards.
        assert L.func_len([[1, 2], (3,), {{"k": [4]}}]) == 3
    """
    assert run_child(script) == error


def test_a_thread_with_a_small_stack_stops_before_it_runs_out():
    # Python's own limit raised far beyond what the thread's stack holds: only
    # the stack check stands between the conversion and a crash.
    script = """
        sys.setrecursionlimit(10**7)
        threading.stack_size(4 << 20)
        v = deep(200000)
        out = []
        def run():
            try:
                L.func_len(v)
            except RecursionError as e:
                out.append(str(e))
        t = threading.Thread(target=run)
        t.start()
        t.join()
        print(out)
    """
    assert run_child(script) == "['maximum recursion depth exceeded while converting a Python object']"


@pytest.mark.parametrize("value, length", [
    ([[[[1]]], [2]], 2),
    ((1, [2, (3, {"k": [4]})]), 2),
    ({"a": {"b": {"c": [1, 2]}}}, 1),
])
def test_nested_values_within_the_bound_convert_as_before(value, length):
    assert lists.func_len(value) == length
    nested = []
    for _ in range(200):
        nested = [nested]
    assert lists.func_len(nested) == 1
    assert expression.Expression().solve("len(a)", {"a": [1, 2]}) == 2
