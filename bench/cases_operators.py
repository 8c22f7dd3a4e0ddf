"""Rows of the operators."""
import numpy as np


def cases(engine):
    # Membership whatever keys a caller sends: multiples of a prime bucket count
    # of a hash set against ordinary keys of the same size (a stride of 7). The
    # crafted keys stand as "other", so the last column is crafted / ordinary.
    n = 200_000

    def keys(stride):
        return {"a": (np.arange(n) + 10 * n) * stride, "b": np.arange(n) * stride}

    ordinary, crafted = keys(7), keys(172_933)
    yield ("`a in b` (200 000 integers, stride 7)", lambda: engine.solve("a in b", ordinary),
           [("solve, keys crafted to collide (stride 172 933)", lambda: engine.solve("a in b", crafted))], 5, 3)
