"""Rows of the first built-ins written on the function layer: one per wrapper."""
import numpy as np


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(11)
    a = rng.normal(0, 100, n)
    yield ("`abs(a)` (1 000 000 floats)", lambda: engine.solve("abs(a)", {"a": a}),
           [("numpy fabs + tolist", lambda: np.fabs(a).tolist())], 5, 3)
    texts = [f"row{i}ß" for i in range(100_000)]
    yield ("`upper(s)` (100 000 texts)", lambda: engine.solve("upper(s)", {"s": texts}),
           [("list comprehension", lambda: [t.upper() for t in texts]),
            ("numpy.char + tolist", lambda: np.char.upper(np.array(texts)).tolist())], 5, 3)
