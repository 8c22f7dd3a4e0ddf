"""A text that leaves solve unchanged is the caller's own str object, whether
the caller handed a list, a tuple or a numpy object array, and whatever Python
code did to that container meanwhile: a text replaced or dropped from it leaves
as the text that was read (a new str of it, or the object itself where the call
held it), never as whatever the container holds now (nor as a new object made
where a freed one was)."""
import gc
import math
import random
import signal
import sys
import threading
import time

import numpy as np
import pytest

from expression import Expression
import sweeps

engine = Expression()


def made(text):
    """A str of its own, neither interned nor shared with a literal."""
    return "".join(list(text))


def column(n, wide=False):
    texts = [made(f"PETR{k % 997:04d}\xe9" if k % 5 == 0 else f"VALE{k:06d}") for k in range(n)]
    if wide:
        texts[3::40] = [made(f"\u20ac{k}") for k in range(len(texts[3::40]))]
    return texts


CONTAINERS = {
    "list": list,
    "tuple": tuple,
    "object array": lambda texts: np.array(texts, dtype=object),
}

# (formula, what it answers of the texts): each text of the answer is one of them, unchanged.
UNCHANGED = [
    ("s", lambda t: t),
    ("sort(s)", sorted),
    ("filter(s, str_len(s) > 10)", lambda t: [x for x in t if len(x) > 10]),
    ("at(s, 7)", lambda t: t[7]),
    ("first(s)", lambda t: t[0]),
    ("strip(s)", lambda t: t),
    # Out of the order read, and each text twice: in order, then in pairs.
    ("flip(s)", lambda t: t[::-1]),
    ("concatenate(s, s)", lambda t: t + t),
    ("sort(concatenate(s, s))", lambda t: sorted(t + t)),
]


@pytest.mark.parametrize("wide", [False, True], ids=["latin1", "some wide"])
@pytest.mark.parametrize("container", CONTAINERS)
@pytest.mark.parametrize("formula,answer", UNCHANGED, ids=[f for f, _ in UNCHANGED])
def test_unchanged_texts_leave_as_the_callers_objects(container, formula, answer, wide):
    texts = column(300, wide)
    given = CONTAINERS[container](texts)
    want = answer(texts)
    held = [sys.getrefcount(t) for t in texts]
    got = engine.solve(formula, {"s": given})
    assert got == want
    ids = {id(t) for t in texts}
    assert all(id(g) in ids for g in ([got] if isinstance(got, str) else got))
    del got
    assert [sys.getrefcount(t) for t in texts] == held


# A mapping that changes some texts and leaves the rest: each text left as it
# was is the caller's object, whatever the changed ones before it (written to
# memory of the answer's own, before or after the texts read).
@pytest.mark.parametrize("wide", [False, True], ids=["latin1", "some wide"])
@pytest.mark.parametrize("formula,method", [('replace(s, "1", "-")', lambda x: x.replace("1", "-")),
                                            ("upper(s)", str.upper), ("lower(s)", str.lower)],
                         ids=["replace", "upper", "lower"])
def test_texts_a_mapping_leaves_are_the_callers_objects(formula, method, wide):
    texts = [made(t.lower()) if k % 3 == 1 else t for k, t in enumerate(column(300, wide))]
    got = engine.solve(formula, {"s": texts})
    assert got == [method(t) for t in texts]
    assert any(g == t for g, t in zip(got, texts)) and any(g != t for g, t in zip(got, texts))
    assert all(g is t for g, t in zip(got, texts) if g == t)


# Texts cut where they stand (stripped, sliced) are new texts, and the few a
# cut leaves whole are still the caller's objects, wherever they stand among
# the cut ones and whatever else the column holds: None, an empty text, the
# text "None", texts beyond Latin-1, or no whole text at all.
CUTS = [("strip(s)", str.strip), ("lstrip(s)", str.lstrip), ("rstrip(s)", str.rstrip),
        ("str_slice(s, 0, 6)", lambda t: t[0:6]), ("str_slice(s, 1)", lambda t: t[1:])]
WHOLE_AT = {
    "first": lambda n: {0},
    "last": lambda n: {n - 1},
    "every seventh": lambda n: set(range(3, n, 7)),
    "nowhere": lambda n: set(),
}


@pytest.mark.parametrize("wide", [False, True], ids=["latin1", "some wide"])
@pytest.mark.parametrize("container", ["list", "list with None", "object array with None"])
@pytest.mark.parametrize("whole_at", WHOLE_AT)
@pytest.mark.parametrize("formula,method", CUTS, ids=[f for f, _ in CUTS])
def test_texts_a_cut_leaves_whole_are_the_callers_objects(formula, method, whole_at, container, wide):
    n = 300
    whole = WHOLE_AT[whole_at](n)
    texts = [made(f"W{k}" if k in whole else f" \t{k:04d}x  ") for k in range(n)]
    texts[n // 2] = ""
    if whole_at == "every seventh":
        texts[10] = made("None")
    if wide:
        texts[5::40] = [made(f" \u20ac{k}  ") for k in range(len(texts[5::40]))]
        texts[17] = made("\u20ac")
    given = [None if container != "list" and k % 10 == 1 else t for k, t in enumerate(texts)]
    # (The empty text is the host's one, which anything may hold meanwhile.)
    held = [sys.getrefcount(t) for t in texts if t]
    got = engine.solve(formula, {"s": np.array(given, dtype=object) if "array" in container else given})
    assert got == [None if t is None else method(t) for t in given]
    # Every whole text is its caller's; the empty one is the host's one empty text.
    assert all(g is t for g, t in zip(got, given) if t and g == t)
    del got
    assert [sys.getrefcount(t) for t in texts if t] == held


# A column sorted already is its own answer, and one sorted the other way
# round (or flipped) is the texts read turned round: each hands back the
# caller's objects without looking them up.
@pytest.mark.parametrize("container", CONTAINERS)
@pytest.mark.parametrize("order", ["in order", "reversed"])
@pytest.mark.parametrize("formula", ["sort(s)", "flip(s)", 'sort(s, "desc")'])
def test_a_column_in_order_or_turned_round_leaves_as_the_callers_objects(container, order, formula):
    texts = sorted(column(5000), reverse=order == "reversed")
    want = texts[::-1] if formula == "flip(s)" else sorted(texts, reverse="desc" in formula)
    held = [sys.getrefcount(t) for t in texts]
    got = engine.solve(formula, {"s": CONTAINERS[container](texts)})
    assert got == want
    assert all(g is w for g, w in zip(got, want))
    del got
    assert [sys.getrefcount(t) for t in texts] == held


def test_texts_with_none_leave_as_the_callers_objects():
    texts = column(300)
    for given in ([*texts[:10], None, *texts[10:]], np.array([None, *texts], dtype=object)):
        got = engine.solve("s", {"s": given})
        assert [g is t for g, t in zip(got, given)] == [True] * len(given)


# A frame's text column whose first values are missing (NaN, None) is read as
# texts all the same: each text leaves as the caller's object, each NaN as
# solve hands a missing value back (None), or as the text "nan" in a list
# without None (numpy's text array).
@pytest.mark.parametrize("head", [[math.nan], [math.nan, math.nan, None], [None, math.nan]],
                         ids=["NaN", "NaN, NaN, None", "None, NaN"])
@pytest.mark.parametrize("container", ["list", "object array"])
@pytest.mark.parametrize("formula,answer", [("s", lambda t: t), ("flip(s)", lambda t: t[::-1]),
                                            ("filter(s, s != \"\")", lambda t: t)], ids=["s", "flip", "filter"])
def test_texts_after_missing_first_values_leave_as_the_callers_objects(head, container, formula, answer):
    texts = column(3000, wide=True)
    given = head + texts
    got = engine.solve(formula, {"s": CONTAINERS[container](given)})
    read_as_text = container == "list" and None not in head
    want = answer([("nan" if read_as_text else None) if isinstance(v, float) else v for v in given])
    assert got == want
    assert all(g is w for g, w in zip(got, want) if w is not None and w != "nan")


def replace_every_text(data):
    # Each old text is let go before its new one is made, so the new one is
    # mostly made where the old one was, at the same place and of its length.
    for k in range(len(data)):
        old_length = len(data[k])
        data[k] = None
        data[k] = "x" * old_length


def shorten(data, n):
    if isinstance(data, list):
        del data[n:]
    else:
        data.resize(n, refcheck=False)


CHANGES = {
    "untouched": lambda data: None,
    "replaced": replace_every_text,
    "shortened": lambda data: shorten(data, len(data) // 2),
    "emptied": lambda data: shorten(data, 0),
    # Equal texts at every place, but new objects: none of them was read.
    "replaced, then equal ones put back": lambda data: (replace_every_text(data), data.__setitem__(
        slice(None), column(len(data)))),
}


@pytest.mark.parametrize("container", ["list", "object array"])
@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("formula", ["filter(s, mutate(s))", "sort(filter(s, mutate(s)))",
                                     "at(filter(s, mutate(s)), 7)", "conditional(any(mutate(s)), s, s)",
                                     "concatenate(filter(s, mutate(s)), s)", "flip(conditional(any(mutate(s)), s, s))"])
def test_a_container_changed_during_the_call_answers_the_texts_read(registry, container, change, formula):
    # A function written in Python runs after the texts were read and before
    # the answer leaves: it changes the caller's container there.
    texts = column(5000)
    data = CONTAINERS[container](texts)
    want = [made(t) for t in texts]  # equal texts, without holding the objects
    del texts

    def mutate(s):
        CHANGES[change](data)
        return np.ones(len(s), dtype=bool)

    registry["mutate"] = mutate
    got = engine.solve(formula, {"s": data})
    if formula.startswith("sort"):
        want = sorted(want)
    if formula.startswith("concatenate"):
        want = want + want
    if formula.startswith("flip"):
        want = want[::-1]
    if formula.startswith("at"):
        want = [want[7]]
        got = [got]
    assert got == want
    assert all(type(g) is str for g in got)
    if formula in ("filter(s, mutate(s))", "conditional(any(mutate(s)), s, s)"):
        # The caller's object leaves while the container still holds it at its
        # place (an equal text put there anew may leave as itself, or as a copy).
        kept = {"untouched": len(data), "shortened": len(data), "replaced": 0, "emptied": 0}.get(change)
        if kept is not None:
            assert [g is t for g, t in zip(got[:kept], data)] == [True] * kept
            assert not {id(g) for g in got[kept:]} & {id(t) for t in data}


def int_read_as(text):
    """An int that, made where a str of the ASCII `text` was freed, reads as
    that str by the str's layout (CPython 3.11's): its count of digits where
    the str keeps its length, its digits where the str keeps its state
    (compact ASCII) and its characters. Negated: its negation is made anew,
    of the same size."""
    n = len(text)
    raw = bytearray(4 * n)  # the digits, from the header's end (the str's hash)
    raw[8:12] = (0b11100100).to_bytes(4, "little")  # state: one byte a character, compact, ASCII, ready
    raw[24:24 + n] = text.encode("ascii")
    if not any(raw[-4:]):
        raw[-2] = 1  # a leading digit, as an int has
    digits = [int.from_bytes(raw[k:k + 4], "little") for k in range(0, len(raw), 4)]
    assert all(d < 2**30 for d in digits)
    return -sum(d << (30 * k) for k, d in enumerate(digits))


@pytest.mark.skipif(sys.version_info[:2] != (3, 11), reason="made for CPython 3.11's layouts of str and int")
@pytest.mark.parametrize("formula", ["filter(reused, mutate(reused))", "sort(filter(reused, mutate(reused)))"])
def test_an_object_of_another_type_made_where_a_text_was_leaves_as_no_text(registry, formula):
    # Each text is freed and an int made where it was, reading as the same
    # text: the container holds the same address at the same place.
    texts = [made(f"{k % 40:02d}23{k % 97:02d}23") for k in range(2000)]
    want = [made(t) for t in texts]
    data = list(texts)
    negated = [int_read_as(t) for t in texts]
    del texts

    reused = []

    def mutate(s):
        for k in range(len(data)):
            address = id(data[k])
            data[k] = None
            data[k] = -negated[k]
            reused.append(id(data[k]) == address)
        return np.ones(len(s), dtype=bool)

    registry["mutate"] = mutate
    got = engine.solve(formula, {"reused": data})
    assert sum(reused) > len(data) // 2  # the case happened
    assert [type(g) for g in got] == [str] * len(want)
    assert got == (sorted(want) if formula.startswith("sort") else want)


def test_a_container_changed_by_another_thread_answers_the_texts_read():
    texts = column(100_000)
    data = list(texts)
    want = [made(t) for t in texts]
    del texts
    stop = threading.Event()

    def change():
        k = 0
        while not stop.is_set():
            # Equal texts in new objects, the old ones let go.
            data[k % len(data)] = made(want[k % len(data)])
            k += 7919
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    thread = threading.Thread(target=change)
    thread.start()
    try:
        for formula in ("s", "sort(s)", "filter(s, str_len(s) > 10)", "strip(upper(lower(s)))"):
            got = engine.solve(formula, {"s": data})
            assert got == engine.solve(formula, {"s": want}), formula
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(previous)


def test_a_formula_that_handed_texts_back_holds_them_on_its_next_call(registry):
    # The first call reads the texts holding the container alone and hands
    # them back; the formula's next call holds each text while it runs, and a
    # text the container let go of meanwhile still leaves as itself.
    texts = column(5000)
    base = sys.getrefcount(texts[0])
    during = []

    def mutate(s):
        during.append(sys.getrefcount(texts[0]) - base)
        if len(during) == 2:
            replace_every_text(data)
        return np.ones(len(s), dtype=bool)

    registry["mutate"] = mutate
    answers = []
    for _ in range(2):
        data = list(texts)
        got = engine.solve("filter(held_texts, mutate(held_texts))", {"held_texts": data})
        answers.append((got == texts, all(g is t for g, t in zip(got, texts))))
        got = data = None
    # Measured before any assert: pytest's rewritten asserts keep their values.
    held_after = sys.getrefcount(texts[0]) - base
    assert answers == [(True, True), (True, True)]
    assert during == [1, 2]  # the list's reference; then the list's and the call's
    assert held_after == 0


def test_texts_held_by_a_read_that_stops_midway_are_let_go():
    # A formula that hands its texts back holds them on its next call, whose
    # column turns out to be no column of texts some way in.
    texts = column(5000)
    base = [sys.getrefcount(t) for t in texts]
    assert engine.solve("held_then_mixed", {"held_then_mixed": texts}) == texts
    mixed = [*texts[:3000], 5, *texts[3000:]]
    got = engine.solve("held_then_mixed", {"held_then_mixed": mixed})
    same = got == [str(t) for t in mixed]  # numpy's texts of mixed items
    del got, mixed
    assert same
    assert [sys.getrefcount(t) for t in texts] == base


class Timeout(Exception):
    pass


def time_out(signum, frame):
    raise Timeout


# Formulas that hand texts back: in the order read, turned round, out of order.
HANDED_BACK = ["timed", "sort(timed)", 'sort(timed, "desc")', "flip(sort(timed))", "unique(timed)",
               "filter(timed, str_len(timed) > 9)", "sort(concatenate(timed, timed))", "upper(timed)"]


def seconds(formula, texts):
    start = time.perf_counter()
    engine.solve(formula, {"timed": list(texts)})
    return time.perf_counter() - start


@pytest.mark.parametrize("formula", HANDED_BACK)
def test_a_call_ended_by_a_timeout_keeps_no_text(formula):
    # A signal handler's exception is the usual timeout: it ends the call at a
    # poll, wherever the call is: here at every twentieth of its first half
    # and every hundredth of its second (handing the texts back is its last
    # tenth or so). The formula's second call on holds each text it reads.
    rng = random.Random(formula)
    texts = column(100_000)
    rng.shuffle(texts)
    sample = texts[::499]
    before = [sys.getrefcount(t) for t in sample]
    for _ in range(2):
        engine.solve(formula, {"timed": list(texts)})
    took = seconds(formula, texts)
    # Under the sanitizers a spread-out third of the moments: the same paths, each call ten times as long.
    moments = sweeps.sample([took * k / 20 for k in range(2, 10)] + [took * k / 100 for k in range(50, 100)], 3)
    previous = signal.signal(signal.SIGALRM, time_out)
    try:
        for moment in moments:
            data = list(texts)
            try:
                signal.setitimer(signal.ITIMER_REAL, moment)
                try:
                    engine.solve(formula, {"timed": data})
                finally:
                    signal.setitimer(signal.ITIMER_REAL, 0)
            except Timeout:
                pass
            del data
    finally:
        signal.signal(signal.SIGALRM, previous)
    gc.collect()
    after = [sys.getrefcount(t) for t in sample]
    assert after == before
