"""Rows of the math built-ins: element-wise functions, running sums and reductions on
1 000 000 floats (1% NaN) from a numpy array, each against numpy doing the same work."""
import numpy as np


def cases(engine):
    n = 1_000_000
    rng = np.random.default_rng(17)
    a = rng.normal(0, 100, n)
    a[rng.choice(n, n // 100, replace=False)] = np.nan
    positive = np.abs(a)
    values = {"a": a}

    def row(formula, contender_label, contender, variables=values, repeat=5, number=3):
        return (f"`{formula}` (1 000 000 floats, 1% NaN)", lambda: engine.solve(formula, variables),
                [(contender_label, contender)], repeat, number)

    yield row("round(a, 2)", "numpy round + tolist", lambda: np.round(a, 2).tolist())
    yield row("abs(a)", "numpy fabs + tolist", lambda: np.fabs(a).tolist())
    yield row("log(a)", "numpy log + tolist", lambda: np.log(positive).tolist(), variables={"a": positive})
    yield row("clip(a, -50, 50)", "numpy clip + tolist", lambda: np.clip(a, -50, 50).tolist())
    yield row("cumsum(a)", "numpy nancumsum + tolist", lambda: np.nancumsum(a).tolist())
    yield row("sum(a)", "numpy nansum", lambda: np.nansum(a))
    yield row("std(a)", "numpy nan_to_num + std", lambda: np.std(np.nan_to_num(a)))
    yield row("percentile(a, 90)", "numpy nan_to_num + percentile", lambda: np.percentile(np.nan_to_num(a), 90))

    # The platform's risk conversions (tolvara.sdk.engines.helpers.mathematical)
    # on a float64 array of 1, 2 and 3 dimensions, answering a numpy array as
    # numpy's `r * z` does.
    from tolvara.sdk.engines.helpers import mathematical
    z = -1.6448536269514722
    for shape in [(100_000,), (1_000, 100), (100, 100, 10)]:
        r = np.abs(rng.normal(0, 0.02, shape))
        label = " x ".join(f"{d:,}".replace(",", " ") for d in shape)
        yield (f"helpers `vol_to_var(r, 0.95)` (float64 array {label})", lambda r=r: mathematical.vol_to_var(r, 0.95),
               [("numpy r * z", lambda r=r: r * z)], 5, 20)
        yield (f"helpers `annualize(r, 5, 252)` (float64 array {label})",
               lambda r=r: mathematical.annualize(r, 5, 252),
               [("numpy r * sqrt(252 / 5)", lambda r=r: r * 7.0992957397195395)], 5, 20)
