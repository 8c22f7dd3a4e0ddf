"""numpy arrays of the narrower element kinds a caller's frames hold (uint8,
int32, float32), read as int64 and float64 values (a sum reads the narrow
elements in place, in the order of the float64 sum of their values), and
membership in an int64 array as a built-in, on 100 000 elements against the
numpy line a user would write."""
import numpy as np
import pandas as pd

from catalogue_forms import N, rng, row


def cases(engine):
    r = rng(41)
    u = r.integers(0, 256, N).astype(np.uint8)
    q32 = r.integers(0, 10_000, N).astype(np.int32)
    f32 = r.normal(0, 100, N).astype(np.float32)
    q = r.integers(0, 10_000, N)
    yield row(engine, "sum(u)", "uint8 array", {"u": u}, "numpy sum", lambda: int(np.sum(u)))
    yield row(engine, "sum(q)", "int32 array", {"q": q32}, "numpy sum", lambda: int(np.sum(q32)))
    yield row(engine, "sum(a)", "float32 array", {"a": f32}, "numpy sum", lambda: float(np.sum(f32)))
    yield row(engine, "unique(u)", "uint8 array", {"u": u}, "pandas unique + tolist",
              lambda: pd.unique(u).tolist())
    yield row(engine, "q > 5000", "int32 array", {"q": q32}, "numpy + tolist", lambda: (q32 > 5000).tolist())
    # `-1 in b` of the same column is the membership module's row.
    yield row(engine, "contains(q, -1)", "int64 array, absent", {"q": q}, "numpy (q == x).any()",
              lambda: bool((q == -1).any()))
