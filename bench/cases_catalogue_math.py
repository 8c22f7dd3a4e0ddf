"""Catalogue of the math built-ins: every one at least once on 100 000 values, in the forms a
user passes (list, float64 array, object ndarray, list with a None, ints mixed with floats,
texts for the casts), each against the one line of Python or numpy a user would write."""
import itertools
import math
import statistics

import numpy as np

from catalogue_forms import FLOATS_MADE, N, Forms, rng, row

Z95 = statistics.NormalDist().inv_cdf(0.95)
EXACT_CBRT = ("the correctly rounded root: the C library's root mended by one exact Newton step, extended precision "
              "where that leaves the rounding in doubt; numpy's vectorised cbrt is not correctly rounded")
COPIES = FLOATS_MADE
SOLVE_COST = "one solve's fixed cost (parse cache, variables, answer) against one Python expression"
WARNS = "numpy-style RuntimeWarning raised for the invalid elements, as numpy does"


def cases(engine):
    r = rng(36)
    f = Forms(r.normal(0, 100, N))
    pos = Forms(np.abs(r.normal(0, 100, N)) + 1.0)
    small = Forms(r.normal(0, 1, N))
    near_one = Forms(r.uniform(0.999, 1.001, N))
    a, objs, lst, none, mixed = f.array, f.objects, f.floats, f.with_none, f.mixed

    def opt(x, fn):
        return None if x is None else fn(x)

    # ---- element-wise arithmetic and rounding in every form -------------------------------------
    yield row(engine, "a * 2 + 1", "list of floats", {"a": lst}, "comprehension", lambda: [x * 2 + 1 for x in lst])
    yield row(engine, "a * 2 + 1", "float64 array", {"a": a}, "numpy + tolist", lambda: (a * 2 + 1).tolist())
    yield row(engine, "a * 2 + 1", "object ndarray", {"a": objs}, "astype(float) numpy + tolist",
              lambda: (objs.astype(float) * 2 + 1).tolist(),
              note="an object array's arithmetic is Python's, one element at a time, as numpy's object loops do "
              "(1 / 0 raises ZeroDivisionError, no floating-point warnings); the contender casts to float64 first")
    yield row(engine, "a * 2 + 1", "ints mixed with floats", {"a": mixed}, "comprehension",
              lambda: [x * 2 + 1 for x in mixed])
    for form, v in f.labelled():
        if isinstance(v, np.ndarray) and v.dtype == float:
            yield row(engine, "round(a, 2)", form, {"a": v}, "numpy round + tolist", lambda v=v: np.round(v, 2).tolist())
        elif isinstance(v, np.ndarray):
            yield row(engine, "round(a, 2)", form, {"a": v}, "astype(float) numpy round + tolist",
                      lambda v=v: np.round(v.astype(float), 2).tolist())
        else:
            yield row(engine, "round(a, 2)", form, {"a": v}, "comprehension round()",
                      lambda v=v: [opt(x, lambda x: round(x, 2)) for x in v])
    yield row(engine, "abs(a)", "float64 array", {"a": a}, "numpy fabs + tolist", lambda: np.fabs(a).tolist())
    yield row(engine, "abs(a)", "list with one None", {"a": none}, "comprehension abs()",
              lambda: [opt(x, abs) for x in none])
    yield row(engine, "sign(a)", "float64 array", {"a": a}, "numpy sign + tolist", lambda: np.sign(a).tolist())
    yield row(engine, "square(a)", "float64 array", {"a": a}, "numpy square + tolist", lambda: np.square(a).tolist())
    yield row(engine, "power(a, 3)", "float64 array", {"a": a}, "numpy power + tolist",
              lambda: np.power(a, 3).tolist())
    yield row(engine, "power(a, 2)", "ints mixed with floats", {"a": mixed}, "comprehension x ** 2",
              lambda: [x ** 2 for x in mixed])
    yield row(engine, "sqrt(a)", "float64 array", {"a": pos.array}, "numpy sqrt + tolist",
              lambda: np.sqrt(pos.array).tolist())
    yield row(engine, "sqrt(a)", "list of floats", {"a": pos.floats}, "comprehension math.sqrt",
              lambda: [math.sqrt(x) for x in pos.floats])
    yield row(engine, "sqrt(a)", "float64 array, half negative", {"a": a}, "numpy sqrt + tolist",
              lambda: np.sqrt(a).tolist(), note=WARNS + "; the negatives answer None")
    yield row(engine, "cbrt(a)", "float64 array", {"a": a}, "numpy cbrt + tolist", lambda: np.cbrt(a).tolist(),
              note=EXACT_CBRT)
    yield row(engine, "cbrt(a)", "list of floats", {"a": lst}, "numpy cbrt + tolist",
              lambda: np.cbrt(lst).tolist(), note=EXACT_CBRT)
    yield row(engine, "exp(a)", "float64 array", {"a": small.array}, "numpy exp + tolist",
              lambda: np.exp(small.array).tolist(),
              note="the C library's exp for each element, the answer math.exp gives; numpy's vectorised exp differs "
              "from it in the last place for about one input in four")
    yield row(engine, "log(a)", "float64 array", {"a": pos.array}, "numpy log + tolist",
              lambda: np.log(pos.array).tolist())
    yield row(engine, "log(a)", "list of floats", {"a": pos.floats}, "comprehension math.log",
              lambda: [math.log(x) for x in pos.floats])
    yield row(engine, "log10(a)", "float64 array", {"a": pos.array}, "numpy log10 + tolist",
              lambda: np.log10(pos.array).tolist(),
              note="the C library's log10 for each element, the answer math.log10 gives; numpy's vectorised log10 "
              "differs from it in the last place for about one input in fifteen")
    yield row(engine, "log2(a)", "float64 array", {"a": pos.array}, "numpy log2 + tolist",
              lambda: np.log2(pos.array).tolist())
    yield row(engine, "rint(a)", "float64 array", {"a": a}, "numpy rint + tolist", lambda: np.rint(a).tolist())
    yield row(engine, "ceil(a, 2)", "float64 array", {"a": a}, "numpy ceil of a * 100 / 100 + tolist",
              lambda: (np.ceil(a * 100) / 100).tolist())
    yield row(engine, "floor(a, 2)", "float64 array", {"a": a}, "numpy floor of a * 100 / 100 + tolist",
              lambda: (np.floor(a * 100) / 100).tolist())
    yield row(engine, "floor(a)", "list of floats", {"a": lst}, "comprehension math.floor",
              lambda: [float(math.floor(x)) for x in lst])
    yield row(engine, "fix(a, 2)", "float64 array", {"a": a}, "numpy trunc of a * 100 / 100 + tolist",
              lambda: (np.trunc(a * 100) / 100).tolist())
    x = 123.456789
    yield row(engine, "round_up(x, 2)", "one float", {"x": x}, "math.ceil(x * 100) / 100",
              lambda: math.ceil(x * 100) / 100, 5, 2000, note="superseded: one deprecation record per call; " + SOLVE_COST)
    yield row(engine, "round_down(x, 2)", "one float", {"x": x}, "math.floor(x * 100) / 100",
              lambda: math.floor(x * 100) / 100, 5, 2000, note="superseded: one deprecation record per call; " + SOLVE_COST)
    yield row(engine, "to_float_fixed(x, 2)", "one float", {"x": x}, "round()", lambda: round(x, 2), 5, 2000,
              note="superseded: one deprecation record per call; " + SOLVE_COST)
    yield row(engine, "clip(a, -50, 50)", "float64 array", {"a": a}, "numpy clip + tolist",
              lambda: np.clip(a, -50, 50).tolist())
    yield row(engine, "clip(a, -50, 50)", "list of floats", {"a": lst}, "comprehension min(max())",
              lambda: [min(max(x, -50), 50) for x in lst])

    # ---- casts --------------------------------------------------------------------------------
    texts = [repr(x) for x in lst]
    yield row(engine, "cast_float(s)", "texts", {"s": texts}, "comprehension float()",
              lambda: [float(t) for t in texts])
    yield row(engine, "cast_float(a)", "object ndarray", {"a": objs}, "astype(float) + tolist",
              lambda: objs.astype(float).tolist())
    yield row(engine, "cast_float(a)", "list with one None", {"a": none}, "comprehension float()",
              lambda: [opt(x, float) for x in none])
    yield row(engine, "cast_float(a)", "float64 array", {"a": a}, "tolist", lambda: a.tolist())

    # ---- risk and scale -----------------------------------------------------------------------
    yield row(engine, "vol_to_var(a)", "float64 array", {"a": pos.array}, "numpy times NormalDist quantile + tolist",
              lambda: (pos.array * -statistics.NormalDist().inv_cdf(0.95)).tolist())
    yield row(engine, "vol_to_cvar(a)", "float64 array", {"a": pos.array}, "numpy times NormalDist pdf + tolist",
              lambda: (pos.array * -(statistics.NormalDist().pdf(Z95) / 0.05)).tolist())
    yield row(engine, "var_to_vol(a)", "float64 array", {"a": a}, "numpy over NormalDist quantile + tolist",
              lambda: (a / -statistics.NormalDist().inv_cdf(0.95)).tolist())
    yield row(engine, "annualize(a, 5)", "float64 array", {"a": a}, "numpy times sqrt(252 / 5) + tolist",
              lambda: (a * math.sqrt(252 / 5)).tolist())
    yield row(engine, "scale(a)", "float64 array, positive", {"a": pos.array}, "numpy min-max + tolist",
              lambda: ((pos.array - pos.array.min()) / (pos.array.max() - pos.array.min())).tolist())

    # ---- reductions ----------------------------------------------------------------------------
    yield row(engine, "sum(a)", "list of floats", {"a": lst}, "sum()", lambda: sum(lst))
    yield row(engine, "sum(a)", "float64 array", {"a": a}, "numpy nansum", lambda: float(np.nansum(a)))
    yield row(engine, "sum(a)", "list with one None", {"a": none}, "sum() of the others",
              lambda: sum(x for x in none if x is not None))
    for form, v in near_one.labelled():
        if isinstance(v, np.ndarray) and v.dtype == float:
            yield row(engine, "prod(a)", form, {"a": v}, "numpy nanprod", lambda v=v: float(np.nanprod(v)))
        elif form == "list with one None":
            yield row(engine, "prod(a)", form, {"a": v}, "math.prod of the others",
                      lambda v=v: math.prod(x for x in v if x is not None))
        else:
            yield row(engine, "prod(a)", form, {"a": v}, "math.prod", lambda v=v: math.prod(v))
    yield row(engine, "max(a)", "list of floats", {"a": lst}, "max()", lambda: max(lst))
    yield row(engine, "max(a)", "float64 array", {"a": a}, "numpy nanmax", lambda: float(np.nanmax(a)))
    yield row(engine, "min(a)", "object ndarray", {"a": objs}, "min()", lambda: min(objs))
    yield row(engine, "min(a)", "list with one None", {"a": none}, "min() of the others",
              lambda: min(x for x in none if x is not None))
    yield row(engine, "absmax(a)", "float64 array", {"a": a}, "max(key=abs) of tolist",
              lambda: max(a.tolist(), key=abs))
    yield row(engine, "mean(a)", "float64 array", {"a": a}, "numpy mean", lambda: float(np.mean(a)))
    yield row(engine, "mean(a)", "list of floats", {"a": lst}, "numpy mean", lambda: float(np.mean(lst)))
    yield row(engine, "average(a, w)", "float64 arrays", {"a": a, "w": pos.array}, "numpy average",
              lambda: float(np.average(a, weights=pos.array)),
              note="values and weights are each cast to floats (None as 0) and the weights' total is checked for "
              "zero (then the plain mean) before the weighted sum: four passes over the columns where numpy makes "
              "a product and two sums")
    yield row(engine, "median(a)", "float64 array", {"a": a}, "numpy median", lambda: float(np.median(a)))
    yield row(engine, "median(a)", "list of floats", {"a": lst}, "statistics.median",
              lambda: statistics.median(lst))
    yield row(engine, "std(a)", "float64 array", {"a": a}, "numpy std", lambda: float(np.std(a)))
    yield row(engine, "var(a)", "list of floats", {"a": lst}, "numpy var", lambda: float(np.var(lst)))
    for form, v in f.labelled():
        if isinstance(v, np.ndarray) and v.dtype == float:
            yield row(engine, "percentile(a, 90)", form, {"a": v}, "numpy percentile",
                      lambda v=v: float(np.percentile(v, 90)))
        elif form == "list with one None":
            yield row(engine, "percentile(a, 90)", form, {"a": v}, "numpy percentile, None as 0.0",
                      lambda v=v: float(np.percentile([0.0 if x is None else x for x in v], 90)))
        else:
            yield row(engine, "percentile(a, 90)", form, {"a": v}, "numpy percentile",
                      lambda v=v: float(np.percentile(np.asarray(v, dtype=float), 90)))
    yield row(engine, "quantile(a, 0.25)", "float64 array", {"a": a}, "numpy quantile",
              lambda: float(np.quantile(a, 0.25)))

    # ---- series --------------------------------------------------------------------------------
    for form, v in f.labelled():
        if isinstance(v, np.ndarray) and v.dtype == float:
            yield row(engine, "cumsum(a)", form, {"a": v}, "numpy nancumsum + tolist",
                      lambda v=v: np.nancumsum(v).tolist())
        elif form == "list with one None":
            yield row(engine, "cumsum(a)", form, {"a": v}, "itertools.accumulate, None as 0.0",
                      lambda v=v: list(itertools.accumulate(0.0 if x is None else x for x in v)))
        else:
            yield row(engine, "cumsum(a)", form, {"a": v}, "itertools.accumulate",
                      lambda v=v: list(itertools.accumulate(v)))
    yield row(engine, "cumprod(a)", "float64 array", {"a": near_one.array}, "numpy nancumprod + tolist",
              lambda: np.nancumprod(near_one.array).tolist())
    yield row(engine, "diff(a)", "float64 array", {"a": a}, "numpy diff + tolist", lambda: np.diff(a).tolist())
    yield row(engine, "diff(a)", "list of floats", {"a": lst}, "comprehension over zip",
              lambda: [y - x for x, y in zip(lst, lst[1:])])
    with_nan = a.copy()
    with_nan[::100] = np.nan
    yield row(engine, "drop_nan(a)", "float64 array, 1% NaN", {"a": with_nan}, "numpy isfinite mask + tolist",
              lambda: with_nan[np.isfinite(with_nan)].tolist())
    nan_list = with_nan.tolist()
    yield row(engine, "drop_nan(a)", "list of floats, 1% NaN", {"a": nan_list}, "comprehension math.isfinite",
              lambda: [x for x in nan_list if math.isfinite(x)], note=COPIES)
    yield row(engine, "ma(a, 20)", "float64 array", {"a": a}, "numpy convolve / 20 + tolist",
              lambda: (np.convolve(a, np.ones(20), "valid") / 20).tolist())
    yield row(engine, "return(a, 1)", "float64 array", {"a": a}, "numpy difference after a 0.0 + tolist",
              lambda: [0.0] + (a[1:] - a[:-1]).tolist())
    yield row(engine, "correlate(a, b)", "float64 arrays of 100 000 and 20", {"a": a, "b": a[:20]},
              "numpy correlate + tolist", lambda: np.correlate(a, a[:20], "valid").tolist())
    for form, v in f.labelled():
        if isinstance(v, np.ndarray):
            yield row(engine, "shift_(a, 1)", form, {"a": v}, "[None] + tolist",
                      lambda v=v: [None] + v[:-1].tolist(), note=None if v.dtype == float else COPIES)
        else:
            yield row(engine, "shift_(a, 1)", form, {"a": v}, "[None] + list slice", lambda v=v: [None] + v[:-1],
                      note=COPIES)
