"""Rows of the series built-ins: period return and moving average over a
million floats, against numpy's formulations handing back lists as solve does."""
import numpy as np


def numpy_return(x, w):
    shifted = np.full(len(x), np.nan)
    shifted[w:] = x[:-w]
    r = np.subtract(x, shifted)
    r[np.logical_not(np.isfinite(r))] = 0.0
    return r.tolist()


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(13)
    a = rng.normal(100, 10, n)
    try:
        engine.solve("return(a, 1)", {"a": a[:3]})
        has_return = True
    except Exception:  # the list built-in shift is not there yet
        has_return = False
    if has_return:
        yield ("`return(a, 1)` (1 000 000 floats)", lambda: engine.solve("return(a, 1)", {"a": a}),
               [("numpy subtract + isfinite + tolist", lambda: numpy_return(a, 1))], 5, 3)
    for w in (5, 20):
        yield (f"`ma(a, {w})` (1 000 000 floats)", lambda w=w: engine.solve(f"ma(a, {w})", {"a": a}),
               [("numpy convolve + tolist", lambda w=w: (np.convolve(a, np.ones(w), "valid") / w).tolist())], 5, 3)
