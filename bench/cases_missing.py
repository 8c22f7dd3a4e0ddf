"""Columns as pandas hands them over: object arrays (`df[c].to_numpy()`) and
columns with a missing value (None), each against `solve` on the plain list of
the same elements. `other / solve` near 1 means the column costs what the
plain one does."""
import numpy as np


def with_none(values):
    out = list(values)
    out[len(out) // 2] = None
    return out


def cases(engine):
    n = 100_000
    texts = [f"PETR{i}" for i in range(n)]
    floats = [i * 0.25 for i in range(n)]
    label = "100 000 elements"
    plain_texts = ("solve, list of str", lambda: engine.solve("len(x)", {"x": texts}))
    plain_floats = ("solve, list of float", lambda: engine.solve("len(x)", {"x": floats}))
    inputs = [
        ("object ndarray of str", np.array(texts, dtype=object), plain_texts),
        ("list of str with one None", with_none(texts), plain_texts),
        ("list of float with one None", with_none(floats), plain_floats),
        ("object ndarray of float", np.array(floats, dtype=object), plain_floats),
    ]
    for name, value, plain in inputs:
        yield (f"`len(x)` ({label}: {name})", lambda v=value: engine.solve("len(x)", {"x": v}), [plain], 7, 10)

    missing_floats = with_none(floats)
    yield (f"`cast_float(x)` ({label}: floats with one None)",
           lambda: engine.solve("cast_float(x)", {"x": missing_floats}),
           [("solve, floats without None", lambda: engine.solve("cast_float(x)", {"x": floats}))], 7, 5,
           "with a None the list arrives as its floats and a mask of None places: the cast reads them into floats "
           "with NaN at the None places and answers an object column, one more pass over the column each")
    missing_texts = with_none(texts)
    yield (f"`upper(s)` ({label}: texts with one None)",
           lambda: engine.solve("upper(s)", {"s": missing_texts}),
           [("solve, texts without None", lambda: engine.solve("upper(s)", {"s": texts}))], 7, 5)
