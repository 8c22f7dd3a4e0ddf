"""Catalogue of the list built-ins: every one at least once on 100 000 values, in the forms a
user passes (list, float64 array, object ndarray, list with a None, ints mixed with floats,
texts), each against the one line of Python or numpy a user would write."""
import numpy as np
import pandas as pd

from catalogue_forms import HASH_KEPT, N, TEXTS_HASHED, Forms, rng, row

CONVERTS = "reads the caller's whole list into a column before taking one element"
SOLVE_COST = "one solve's fixed cost (parse cache, variables, answer) against one indexing"
COPIES = ("the list is read into a float column and each answer element is a new float; the contender copies the "
          "caller's pointers")


def cases(engine):
    r = rng(37)
    f = Forms(r.normal(0, 100, N))
    a, objs, lst, none = f.array, f.objects, f.floats, f.with_none
    texts = [f"PETR{(i * 7919) % N}" for i in range(N)]
    flags = (a > 0).tolist()
    flag_array = a > 0
    all_true = [True] * N
    none_true = np.zeros(N, dtype=bool)

    def plain(v):
        return v.tolist() if isinstance(v, np.ndarray) else list(v)

    # ---- ordering in every form -----------------------------------------------------------------
    for form, v in f.labelled() + [("texts", texts)]:
        others = [x for x in plain(v) if x is not None]
        tail = [None] * (len(v) - len(others))
        yield row(engine, "sort(a)", form, {"a": v}, "sorted()" + (" + [None]" if tail else ""),
                  lambda o=others, t=tail: sorted(o) + t)
        yield row(engine, "top(a, 5)", form, {"a": v}, "sorted()[-5:][::-1]",
                  lambda o=others: sorted(o)[-5:][::-1])
        yield row(engine, "bottom(a, 5)", form, {"a": v}, "sorted()[:5]", lambda o=others: sorted(o)[:5])
    yield row(engine, 'sort(a, "desc")', "float64 array", {"a": a}, "numpy sort reversed + tolist",
              lambda: np.sort(a)[::-1].tolist())

    # ---- distinct values --------------------------------------------------------------------------
    d = np.round(r.normal(0, 10, N), 1)
    dl, do = d.tolist(), d.astype(object)
    dn = list(dl)
    dn[N // 2] = None
    yield row(engine, "unique(a)", "float64 array, 2 000 distinct", {"a": d}, "dict.fromkeys of tolist",
              lambda: list(dict.fromkeys(d.tolist())))
    yield row(engine, "unique(a)", "list of floats, 2 000 distinct", {"a": dl}, "dict.fromkeys",
              lambda: list(dict.fromkeys(dl)))
    yield row(engine, "unique(a)", "object ndarray, 2 000 distinct", {"a": do}, "dict.fromkeys",
              lambda: list(dict.fromkeys(do.tolist())))
    yield row(engine, "unique(a)", "list with one None, 2 000 distinct", {"a": dn}, "dict.fromkeys",
              lambda: list(dict.fromkeys(dn)))
    groups = [f"G{i % 100}" for i in range(N)]
    yield row(engine, "unique(s)", "texts, 100 distinct", {"s": groups}, "dict.fromkeys",
              lambda: list(dict.fromkeys(groups)),
              note=f"{TEXTS_HASHED}, and the distinct texts are sorted, as np.unique answers them; {HASH_KEPT}, "
                   "and keeps the order met")
    groups_none = list(groups)
    groups_none[N // 2] = None
    groups_objects = np.array(groups, dtype=object)
    yield row(engine, "unique(s)", "texts with one None, 100 distinct", {"s": groups_none}, "dict.fromkeys",
              lambda: list(dict.fromkeys(groups_none)))
    yield row(engine, "unique(s)", "object ndarray of texts, 100 distinct", {"s": groups_objects},
              "dict.fromkeys of tolist", lambda: list(dict.fromkeys(groups_objects.tolist())))

    # ---- filters and choices ------------------------------------------------------------------------
    yield row(engine, "filter(a, a > 0)", "list of floats", {"a": lst}, "comprehension",
              lambda: [x for x in lst if x > 0])
    yield row(engine, "filter(a, a > 0)", "float64 array", {"a": a}, "numpy mask + tolist",
              lambda: a[a > 0].tolist())
    yield row(engine, "filter(a, m)", "object ndarray", {"a": objs, "m": flag_array}, "numpy mask + tolist",
              lambda: objs[flag_array].tolist())
    yield row(engine, "filter(a, m)", "list with one None", {"a": none, "m": flags}, "comprehension over zip",
              lambda: [x for x, k in zip(none, flags) if k])
    yield row(engine, "filter(s, m)", "texts", {"s": texts, "m": flags}, "comprehension over zip",
              lambda: [x for x, k in zip(texts, flags) if k])
    yield row(engine, "where_np(a > 0, a, 0)", "float64 array", {"a": a}, "numpy where + tolist",
              lambda: np.where(a > 0, a, 0).tolist())
    yield row(engine, "map(a, a > 100, 100, a < -100, -100)", "float64 array", {"a": a},
              "numpy select + tolist", lambda: np.select([a > 100, a < -100], [100, -100], a).tolist())
    yield row(engine, "all(m)", "list of bools, all true", {"m": all_true}, "all()", lambda: all(all_true))
    yield row(engine, "any(m)", "bool array, all false", {"m": none_true}, "numpy any",
              lambda: bool(none_true.any()))

    # ---- reshaping -----------------------------------------------------------------------------------
    yield row(engine, "shift(a, 1)", "float64 array", {"a": a}, "[None] + tolist", lambda: [None] + a[:-1].tolist())
    yield row(engine, "shift(a, 1, 0)", "list of floats", {"a": lst}, "[0.0] + list slice",
              lambda: [0.0] + lst[:-1], note=COPIES)
    yield row(engine, "shift(s, 1)", "texts", {"s": texts}, "[None] + list slice", lambda: [None] + texts[:-1],
              note="the texts are read into a text column first; the contender copies the caller's pointers")
    yield row(engine, "roll(a, 3)", "float64 array", {"a": a}, "numpy roll + tolist", lambda: np.roll(a, 3).tolist())
    yield row(engine, "flip(a)", "list of floats", {"a": lst}, "reversed slice", lambda: lst[::-1], note=COPIES)
    yield row(engine, "flip(a)", "float64 array", {"a": a}, "reversed view + tolist", lambda: a[::-1].tolist())
    yield row(engine, "slice(a, 10, 90000)", "float64 array", {"a": a}, "slice + tolist",
              lambda: a[10:90000].tolist())
    yield row(engine, "concatenate(a, b)", "lists of floats", {"a": lst, "b": lst}, "list +", lambda: lst + lst, note=COPIES)
    yield row(engine, "concatenate(a, b)", "float64 arrays", {"a": a, "b": a}, "numpy concatenate + tolist",
              lambda: np.concatenate([a, a]).tolist())
    yield row(engine, "concatenate(a, b)", "object ndarrays", {"a": objs, "b": objs}, "list + of tolist",
              lambda: objs.tolist() + objs.tolist(), note=COPIES)
    yield row(engine, "concatenate(a, b)", "lists with one None", {"a": none, "b": none}, "list +",
              lambda: none + none, note=COPIES)
    yield row(engine, "append(a, 1.5)", "float64 array", {"a": a}, "numpy append + tolist",
              lambda: np.append(a, 1.5).tolist())
    yield row(engine, "insert(a, 5, 1.5)", "float64 array", {"a": a}, "numpy insert + tolist",
              lambda: np.insert(a, 5, 1.5).tolist())
    yield row(engine, "delete(a, 5)", "list of floats", {"a": lst}, "list slices", lambda: lst[:5] + lst[6:], note=COPIES)
    yield row(engine, "repeat(a, 2)", "float64 array", {"a": a}, "numpy repeat + tolist",
              lambda: np.repeat(a, 2).tolist())
    yield row(engine, "tile(a, 2)", "list of floats", {"a": lst}, "list * 2", lambda: lst * 2, note=COPIES)
    yield row(engine, "resize(a, 150000)", "float64 array", {"a": a}, "numpy resize + tolist",
              lambda: np.resize(a, 150000).tolist())
    padded = np.concatenate([np.zeros(100), a, np.zeros(100)])
    yield row(engine, 'trim(a, "fb", 0)', "float64 array with zeros at both ends", {"a": padded}, "numpy trim_zeros + tolist",
              lambda: np.trim_zeros(padded).tolist())

    # ---- access -------------------------------------------------------------------------------------
    yield row(engine, "at(a, 500)", "float64 array", {"a": a}, "indexing + float()", lambda: float(a[500]), 5, 200, note=SOLVE_COST)
    yield row(engine, "at(a, 500)", "list of floats", {"a": lst}, "indexing", lambda: lst[500], 5, 20, note=CONVERTS)
    yield row(engine, "first(a)", "float64 array", {"a": a}, "indexing + float()", lambda: float(a[0]), 5, 200, note=SOLVE_COST)
    yield row(engine, "last(s)", "texts", {"s": texts}, "indexing", lambda: texts[-1], 5, 20, note=CONVERTS)
    yield row(engine, "len(a)", "float64 array", {"a": a}, "len()", lambda: len(a), 5, 200, note=SOLVE_COST)
    yield row(engine, "count(a)", "list with one None", {"a": none}, "len()", lambda: len(none), 5, 20, note=CONVERTS)

    # ---- grouping -------------------------------------------------------------------------------------
    yield row(engine, 'group_by(g, a, "sum")', "texts and float64 array", {"g": groups, "a": a},
              "pandas groupby sum + tolist", lambda: pd.Series(a).groupby(groups, sort=False).sum().tolist())
