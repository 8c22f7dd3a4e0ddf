"""A caller's list or numpy array read into a column.

Python code may run while the items are read: a signal handler at one of the
reading loop's polls for Ctrl-C, or an item's own `__class__`, which
isinstance asks. Code that empties, grows or refills the sequence then meets
either the answer for the sequence as it was or RuntimeError naming the
change, never a read of freed memory. An object array's item that numpy never
set (a null pointer, which C extensions leave and numpy reads as None) reads
as None. The block a column of texts is copied into is planned from a few
of them and grows where the rest need more.

The cases that once crashed run in a child interpreter: a broken one crashes
it, which must fail the case rather than end the test run.
"""
import subprocess
import sys
import textwrap

import pytest

from sweeps import sanitized


def run_child(script, *args):
    child = subprocess.run([sys.executable, "-c", textwrap.dedent(script), *map(str, args)], capture_output=True,
                           text=True, timeout=600)
    assert child.returncode == 0, child.stderr[-4000:]
    return child.stdout.strip().splitlines()


# The columns, each as its own reading path takes it in.
COLUMNS = """
    import numpy as np

    def column(kind, n):
        if kind == "numpy texts":
            return np.array([f"t{i}" for i in range(n)])
        base = kind.removeprefix("object array of ")
        items = {
            "floats": lambda: [i + 0.5 for i in range(n)],
            "ints": lambda: list(range(n)),
            "bools": lambda: [i % 3 == 0 for i in range(n)],
            "texts": lambda: [f"t{i}" for i in range(n)],
            "wide texts": lambda: [f"t\\u20ac{i}" for i in range(n)],
            "long texts": lambda: [f"{i:0300d}" for i in range(n)],
            "texts and None": lambda: [None if i == 7 else f"t{i}" for i in range(n)],
            "floats and None": lambda: [None if i == 7 else i + 0.5 for i in range(n)],
            "ints and None": lambda: [None if i == 7 else i for i in range(n)],
            "floats and ints": lambda: [i if i % 2 else i + 0.5 for i in range(n)],
        }[base]()
        if kind.startswith("object array of "):
            array = np.empty(n, dtype=object)
            array[:] = items
            return array
        return items
"""

SIGNAL_CHILD = COLUMNS + """
    import signal, sys
    from expression import Expression

    kind, n = sys.argv[1], int(sys.argv[2])
    # Other items of the same count for a refill: texts for numbers, floats for texts.
    refill = lambda: [f"r{i}" for i in range(n)] if "texts" not in kind else [i + 0.25 for i in range(n)]
    if kind.startswith("object array of ") or kind == "numpy texts":
        changes = {"emptied": lambda a: a.resize(0, refcheck=False),
                   "grown": lambda a: a.resize(2 * n, refcheck=False),
                   "refilled": lambda a: a.__setitem__(slice(None), np.array(refill(), dtype=object))}
    else:
        changes = {"emptied": lambda a: a.clear(), "grown": lambda a: a.extend(a[:1000]),
                   "refilled": lambda a: a.__setitem__(slice(None), refill())}
    engine = Expression()
    engine.solve("len(a)", {"a": [1.5]})
    for name, change in changes.items():
        # A timer's signal is handled at the next poll of the loop reading the
        # items, which changes them there; a change that came before or after
        # the reading (the call was quicker than the timer, or the process
        # waited for a processor) is tried again.
        delay = 0.0003
        for attempt in range(40):
            data = column(kind, n)
            ran = []

            def handler(signum, frame):
                if not ran:
                    ran.append(1)
                    change(data)

            signal.signal(signal.SIGALRM, handler)
            signal.setitimer(signal.ITIMER_REAL, delay)
            try:
                outcome = "as it was" if engine.solve("len(a)", {"a": data}) == n else "another length"
            except RuntimeError as e:
                outcome = str(e)
            came_during_the_call = bool(ran)
            signal.setitimer(signal.ITIMER_REAL, 0)
            if outcome not in ("as it was", "another length") or (name == "refilled" and came_during_the_call):
                break
            if outcome == "as it was":
                delay /= 2
        print(name, ":", outcome)
"""


@pytest.mark.parametrize("kind, n", [
    ("floats", 1_000_000),
    ("ints", 1_000_000),
    ("bools", 1_000_000),
    ("texts", 1_000_000),
    ("wide texts", 500_000),
    ("long texts", 100_000),
    ("texts and None", 1_000_000),
    ("floats and None", 1_000_000),
    ("ints and None", 1_000_000),
    ("floats and ints", 100_000),
    ("object array of floats", 1_000_000),
    ("object array of ints", 1_000_000),
    ("object array of texts", 1_000_000),
    ("object array of long texts", 100_000),
    ("object array of texts and None", 1_000_000),
    ("object array of floats and ints", 100_000),
    ("numpy texts", 1_000_000),
])
def test_a_signal_handler_changing_the_sequence_while_it_is_read(kind, n):
    what = "array" if kind.startswith("object array") or kind == "numpy texts" else "list"
    changed = f"{what} changed size during conversion"
    # A fifth under the sanitizers: still many polls of the reading loop, and a
    # fifth of the Python time building each column.
    assert run_child(SIGNAL_CHILD, kind, n // 5 if sanitized() else n) == [
        f"emptied : {changed}",
        f"grown : {changed}",
        "refilled : as it was",
    ]


CLASS_CHILD = COLUMNS + """
    import sys
    from expression import Expression

    kind, base = sys.argv[1], sys.argv[2]
    data = column(kind, 10_000)
    done = []

    def change():
        if not done:
            done.append(1)
            if isinstance(data, list):
                data.clear()
            else:
                data.resize(0, refcheck=False)

    # isinstance reads an item's __class__: here a property that empties the sequence.
    Changer = type("Changer", ({"float": float, "str": str}[base],),
                   {"__class__": property(lambda self: (change(), type(self))[1])})
    data[5_000] = Changer(data[5_000])
    try:
        print(Expression().solve("len(a)", {"a": data}))
    except RuntimeError as e:
        print(e)
"""


@pytest.mark.parametrize("kind, base", [
    ("floats", "float"),
    ("texts", "str"),
    ("texts and None", "str"),
    ("object array of floats", "float"),
    ("object array of texts", "str"),
    ("object array of texts and None", "str"),
])
def test_an_item_whose_class_empties_the_sequence(kind, base):
    what = "array" if kind.startswith("object array") else "list"
    assert run_child(CLASS_CHILD, kind, base) == [f"{what} changed size during conversion"]


NULL_CHILD = """
    import ctypes, sys
    import numpy as np
    from expression import Expression

    values, step = eval(sys.argv[1]), int(sys.argv[2])
    with_none = np.empty(len(values), dtype=object)
    with_none[:] = values
    # The same items, but a null pointer where the other holds None.
    with_null = with_none.copy()
    for k, v in enumerate(values):
        if v is None:
            ctypes.c_void_p.from_address(with_null.ctypes.data + k * with_null.itemsize).value = None
    assert with_null.tolist() == values
    engine = Expression()
    for formula in ["a", "len(a)"]:
        answers = []
        for array in (with_null, with_none):
            try:
                answers.append(repr(engine.solve(formula, {"a": array[::step]})))
            except Exception as e:
                answers.append(repr(e))
        print(answers[0] == answers[1], answers)
"""


@pytest.mark.parametrize("values, step", [
    ([1.5, None, 2.5], 1),
    ([None, 1, 2], 1),
    (["a", None, "b"], 1),
    (["\u20ac", None, "b"], 1),
    (["x" * 300, None, "y" * 300], 1),
    ([None, None], 1),
    ([1.5, "a", None, 2], 1),
    ([1.5, None, None, 2.5, 3.5, None], 2),
])
def test_an_object_array_item_numpy_never_set_reads_as_none(values, step):
    for line in run_child(NULL_CHILD, repr(values), step):
        assert line.startswith("True "), line


# The block for a column's bytes or code points planned from its first text
# alone asked for that text's length times the column's: here 263 bytes for
# each of 10**7 texts of one character, which the 2 GiB of this child refuse.
LONG_FIRST_CHILD = """
    import resource, sys
    from expression import Expression

    first, rest, n = sys.argv[1], eval(sys.argv[2]), int(sys.argv[3])
    data = [first] + rest * ((n - 1) // len(rest))
    engine = Expression()
    engine.solve("len(a)", {"a": ["x", None]})
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    try:
        print(engine.solve("len(a)", {"a": data}) == len(data), engine.solve("at(a, -1)", {"a": data}) == data[-1])
    except MemoryError as e:
        print(repr(e))
"""


@pytest.mark.skipif(sanitized(), reason="the sanitizer runtime needs a larger address space")
@pytest.mark.parametrize("first, rest", [
    ("a" * 255, ["x"]),
    ("\u20ac" * 255, ["x"]),
    ("a" * 255, ["\u20ac"]),
    ("a" * 255, ["x", None]),
], ids=["one byte", "code points from the first", "code points after the first", "with None"])
def test_a_long_first_text_asks_for_no_block_it_does_not_need(first, rest):
    assert run_child(LONG_FIRST_CHILD, first, repr(rest), 10**7) == ["True True"]


def lengths(*runs):
    """Texts of the given (count, length) runs, each text told apart by its digits."""
    out = []
    for count, length in runs:
        out += [f"{len(out) + i:0{length}d}"[-length:] if length else "" for i in range(count)]
    return out


# One object repeated everywhere but where the block's size is sampled, and a
# few objects repeated in turn: each repeat is read as its object once was.
REPEATED_BETWEEN_SAMPLES = ["a" if i % 1000 == 0 else "y" * 100 for i in range(64_000)]
FEW_OBJECTS_REPEATED = ["ab", "ab", "cde", None, "\u20ac5", "cde", "ab" * 40, "ab" * 40] * 5000

# Columns whose first texts or sampled texts are shorter than the rest, so
# that the block for their bytes must grow, once or many times.
@pytest.mark.parametrize("column", [
    lengths((1, 0), (50_000, 200)),
    lengths((1, 1), (100_000, 2), (100_000, 40)),
    lengths((100_000, 3), (1, 255), (100_000, 1)),
    lengths((70_000, 1), (1, 5000), (70_000, 100)),
    [f"{i % 7}" * (i % 300) for i in range(20_000)],
    lengths((1, 1), (30_000, 120)) + ["\u20ac" * 300] + lengths((30_000, 60)),
    lengths((1, 2)) + [None, "\u20ac" * 500] * 3000,
    REPEATED_BETWEEN_SAMPLES,
    FEW_OBJECTS_REPEATED,
], ids=["empty then long", "growing", "one long among short", "one very long",
        "lengths in a cycle", "wide after long", "wide with None", "one object between the samples",
        "few objects repeated"])
def test_texts_of_unlike_lengths_read_whole(column):
    from expression import Expression
    got = Expression().solve("a", {"a": column})
    assert list(got) == column


# The block growing under the reader moves the texts read so far: each still
# leaves as the caller's own object, in place, sorted or stripped of nothing.
@pytest.mark.parametrize("column", [
    lengths((1, 1), (100_000, 2), (100_000, 40)),
    lengths((70_000, 1), (1, 5000), (70_000, 100)),
    lengths((1, 1), (30_000, 120)) + ["\u20ac" * 300] + lengths((30_000, 60)),
    lengths((1, 2)) + [None] + lengths((20_000, 90)),
    REPEATED_BETWEEN_SAMPLES,
    FEW_OBJECTS_REPEATED,
], ids=["growing", "one very long", "wide after long", "with None", "one object between the samples",
        "few objects repeated"])
@pytest.mark.parametrize("formula", ["a", "sort(a)", "strip(a)"])
def test_texts_moved_by_a_growing_block_stay_the_callers_objects(column, formula):
    from expression import Expression
    got = Expression().solve(formula, {"a": column})
    texts = [x for x in column if x is not None]
    if formula == "sort(a)":
        assert got == sorted(texts) + [None] * (len(column) - len(texts))
        ids = {id(x) for x in column}
        assert all(id(x) in ids for x in got)
    else:
        assert got == column
        assert all(out is before for out, before in zip(got, column))


# A numpy text array is read in place: a handler that writes units beyond the
# last code point into it meets the refusal a caller's array of them meets,
# never a text that no host str can be.
REWRITTEN_UNITS_CHILD = """
    import signal, sys
    import numpy as np
    from expression import Expression

    n = int(sys.argv[1])
    engine = Expression()
    delay = 0.0003
    for attempt in range(40):
        data = np.array([f"t{i}" for i in range(n)])
        ran = []

        def handler(signum, frame):
            ran.append(1)
            data.view(np.uint32)[:] = 0x110000

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, delay)
        try:
            got = engine.solve("a", {"a": data})
            outcome = "as it was" if list(got) == [f"t{i}" for i in range(n)] else "another answer"
        except ValueError as e:
            outcome = str(e)
        signal.setitimer(signal.ITIMER_REAL, 0)
        if ran and outcome != "as it was":
            break
        delay /= 2 if not ran else 1
    print(outcome)
"""


def test_a_handler_writing_units_beyond_the_last_code_point():
    assert run_child(REWRITTEN_UNITS_CHILD, 1_000_000) == [
        "a numpy text array holds U+110000, beyond the last code point U+10FFFF"]


RESIZED_WHILE_LENT_CHILD = """
    import os, signal, threading, weakref
    import numpy as np
    from expression import Expression

    a = np.arange(2 * 10**7, dtype=np.float64)
    view = a[::1]
    refusals = []
    state = {"in_call": False, "ran_in_call": False}

    def resize(*_):
        # Only while the engine reads the block: a handler that runs before the
        # call has taken the view (at a bytecode boundary just before it) would
        # free the block under the view itself, which crashes numpy's own
        # readers as much as the engine. The engine names the block's owner
        # with a weak reference for as long as it reads it.
        if not (state["in_call"] and weakref.getweakrefcount(a)):
            return
        state["ran_in_call"] = True
        for arr in (a, view):
            try:
                arr.resize(0, refcheck=False)
            except ValueError as e:
                refusals.append(str(e).split("\\n")[0])

    engine = Expression()
    engine.solve("sum(v)", {"v": np.zeros(3)})
    # A long evaluation lets other threads run and takes the GIL back only for a
    # noted SIGINT: that is the signal whose handler runs while the sum reads.
    signal.signal(signal.SIGINT, resize)
    total = None
    for delay in (0.001, 0.002, 0.004, 0.0005, 0.003, 0.006, 0.0002, 0.008):
        timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
        state["in_call"] = True
        timer.start()
        total = engine.solve("sum(v)", {"v": view})
        state["in_call"] = False
        timer.join()
        if state["ran_in_call"] or len(a) == 0:
            break
    print(state["ran_in_call"], total == (2 * 10**7 - 1) * 2 * 10**7 / 2, len(a), sorted(set(refusals)))
"""


def test_an_array_read_in_place_cannot_be_resized_under_the_reader():
    # Resizing frees the block the engine reads; numpy refuses it while the
    # read lasts, so the answer is the whole column's.
    line, = run_child(RESIZED_WHILE_LENT_CHILD)
    assert line.startswith("True True 20000000 ["), line
    assert "cannot resize" in line, line
