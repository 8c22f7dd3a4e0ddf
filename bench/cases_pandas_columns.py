"""Rows of the columns pandas hands over: a text column with NaN for each
missing text (`frame[c].to_numpy()`, or its `.tolist()`), and the operators on
object arrays of texts or floats and on lists of texts with None, each against
the one line a user would write instead. 100 000 tickers of 2 000 distinct
ones, one in 100 missing where missing."""
import math

import numpy as np
from catalogue_forms import HASH_KEPT, TEXTS_HASHED

N = 100_000


def tickers():
    """N tickers of 2 000 distinct ones ("ABCD4" among them), in no order."""
    distinct = [f"{chr(65 + k // 260 % 26)}{chr(65 + k // 10 % 26)}CD{k % 10}" for k in range(2000)]
    return [distinct[i * 7919 % 2000] for i in range(N)]


def cases(engine):
    texts = tickers()
    with_nan = [math.nan if i % 100 == 50 else t for i, t in enumerate(texts)]
    nan_objects = np.array(with_nan, dtype=object)
    targets = sorted(set(texts))[::20]

    def solve(formula, s, **more):
        return lambda: engine.solve(formula, {"s": s, **more})

    for form, column in (("object ndarray with NaN", nan_objects), ("list with NaN", with_nan)):
        yield (f'`s == "ABCD4"` ({N // 1000} 000 tickers, {form})', solve('s == "ABCD4"', column),
               [("comprehension", lambda c=column: [x == "ABCD4" for x in c])], 7, 5)
    yield (f"`unique(s)` ({N // 1000} 000 tickers, object ndarray with NaN)", solve("unique(s)", nan_objects),
           [("dict.fromkeys", lambda: list(dict.fromkeys(with_nan)))], 7, 5, f"{TEXTS_HASHED}; {HASH_KEPT}")
    yield (f"`is_in(s, targets)` ({N // 1000} 000 tickers, object ndarray with NaN)",
           solve("is_in(s, t)", nan_objects, t=targets),
           [("set + comprehension", lambda: (lambda t: [x in t for x in with_nan])(set(targets)))], 7, 5,
           f"{TEXTS_HASHED}; the set finds each object by the hash its str keeps from the first call")
    yield (f"`sort(s)` ({N // 1000} 000 tickers, object ndarray with NaN)", solve("sort(s)", nan_objects),
           [("sorted() of the texts, NaN after",
             lambda: sorted(x for x in with_nan if isinstance(x, str)) + [x for x in with_nan if x != x])], 5, 3)
    yield (f"`upper(s)` ({N // 1000} 000 tickers, object ndarray with NaN)", solve("upper(s)", nan_objects),
           [("comprehension", lambda: [x.upper() if isinstance(x, str) else x for x in with_nan])], 7, 5)

    # A column whose first text is missing is read as one missing a text further on.
    nan_at = {}
    for place in (0, 5):
        column = np.array(texts, dtype=object)
        column[place] = math.nan
        nan_at[place] = column
    for formula in ("sort(s)", "unique(s)", 's == "ABCD4"', "upper(s)"):
        yield (f"`{formula}` ({N // 1000} 000 tickers, object ndarray, NaN at place 0)", solve(formula, nan_at[0]),
               [("the same with the NaN at place 5", solve(formula, nan_at[5]))], 7, 5)

    objects = np.array(texts, dtype=object)
    with_none = [None if i % 10_000 == 5 else t for i, t in enumerate(texts)]
    for form, column in (("object ndarray", objects), ("list with 10 None", with_none)):
        yield (f'`s == "ABCD4"` ({N // 1000} 000 tickers, {form})', solve('s == "ABCD4"', column),
               [("comprehension", lambda c=column: [x == "ABCD4" for x in c])], 7, 5)
    yield (f'`s < "M"` ({N // 1000} 000 tickers, object ndarray)', solve('s < "M"', objects),
           [("comprehension", lambda: [x < "M" for x in objects])], 7, 5)
    yield (f'`filter(s, s != "x")` ({N // 1000} 000 tickers, object ndarray)', solve('filter(s, s != "x")', objects),
           [("comprehension", lambda: [x for x in objects if x != "x"])], 7, 5)
    others = np.array(texts[::-1], dtype=object)
    for formula, op in (("s == t", lambda x, y: x == y), ("s < t", lambda x, y: x < y)):
        yield (f"`{formula}` ({N // 1000} 000 tickers, two object ndarrays)",
               solve(formula, objects, t=others),
               [("comprehension", lambda op=op: [op(x, y) for x, y in zip(objects, others)])], 7, 5)
    floats = np.array([i * 0.25 for i in range(N)], dtype=object)
    yield (f"`a * 2 + 1` ({N // 1000} 000, object ndarray of floats)",
           lambda: engine.solve("a * 2 + 1", {"a": floats}),
           [("numpy astype(float) * 2 + 1", lambda: (floats.astype(float) * 2 + 1).tolist())], 7, 5)
    divisors = np.array([1.0 + i % 7 for i in range(N)], dtype=object)
    for formula, op in (("a / b", np.true_divide), ("a // b", np.floor_divide), ("a % b", np.remainder)):
        yield (f"`{formula}` ({N // 1000} 000, object ndarrays of floats)",
               lambda formula=formula: engine.solve(formula, {"a": floats, "b": divisors}),
               [(f"numpy astype(float) {formula[2:-2]} + tolist",
                 lambda op=op: op(floats.astype(float), divisors.astype(float)).tolist())], 7, 5)
