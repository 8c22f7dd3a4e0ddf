"""Catalogue of the miscellaneous built-ins on 100 000 values: missing values, single and distinct
values, the identifiers and the superseded filters, each against the one line a user would write."""
import numpy as np

from catalogue_forms import N, ONE_TEXT_READ, Forms, rng, row

SUPERSEDED = "superseded: one deprecation record per call"
SOLVE_COST = "one solve's fixed cost (parse cache, variables, answer) against one Python expression"


def cases(engine):
    r = rng(39)
    f = Forms(r.normal(0, 100, N))
    a, lst, objs = f.array, f.floats, f.objects
    texts = [f"PETR{(i * 7919) % N}" for i in range(N)]
    gappy = [None if i % 10 == 0 else x for i, x in enumerate(lst)]
    gappy_objs = np.array(gappy, dtype=object)
    gappy_texts = [None if i % 10 == 0 else t for i, t in enumerate(texts)]

    # ---- missing values ------------------------------------------------------------------------------
    yield row(engine, "drop_none(a)", "list with 10% None", {"a": gappy}, "comprehension is not None",
              lambda: [x for x in gappy if x is not None])
    yield row(engine, "drop_none(a)", "object ndarray with 10% None", {"a": gappy_objs},
              "comprehension is not None of tolist", lambda: [x for x in gappy_objs.tolist() if x is not None])
    yield row(engine, "drop_none(s)", "texts with 10% None", {"s": gappy_texts}, "comprehension is not None",
              lambda: [x for x in gappy_texts if x is not None])
    yield row(engine, "drop_none(a)", "float64 array", {"a": a}, "tolist", lambda: a.tolist())

    # ---- one shared value ------------------------------------------------------------------------------
    same = [101.25] * N
    same_array, same_objs = np.array(same), np.array(same, dtype=object)
    same_none = list(same)
    same_none[N // 2] = None
    same_texts = ["PETR4"] * N
    one = lambda v: v[0] if len(set(v)) == 1 else None
    for form, v in [("list of floats", same), ("float64 array", same_array), ("object ndarray", same_objs),
                    ("list with one None", same_none)]:
        yield row(engine, "single_number(a)", form, {"a": v}, "set() of the values",
                  lambda v=v: one(v.tolist() if isinstance(v, np.ndarray) else v))
        yield row(engine, "single_value(a)", form, {"a": v}, "set() of the values",
                  lambda v=v: one(v.tolist() if isinstance(v, np.ndarray) else v))
    yield row(engine, "single_text(s)", "texts", {"s": same_texts}, "set() of the texts", lambda: one(same_texts),
              note=ONE_TEXT_READ)
    yield row(engine, "port_attribute(s)", "texts", {"s": same_texts}, "set() of the texts",
              lambda: one(same_texts), note=ONE_TEXT_READ)
    yield row(engine, "port_attribute(a)", "float64 array", {"a": same_array}, "set() of tolist",
              lambda: one(same_array.tolist()))
    groups = [f"G{i % 100}" for i in range(N)]
    yield row(engine, "multiple_text(s)", "texts, 100 distinct", {"s": groups}, "join of dict.fromkeys",
              lambda: ", ".join(dict.fromkeys(groups)))

    # ---- identifiers ---------------------------------------------------------------------------------
    cnpjs = [f"{(i * 7919) % 10**12:012d}{i % 100:02d}" for i in range(N)]
    dotted = [f"{c[:2]}.{c[2:5]}.{c[5:8]}/{c[8:12]}-{c[12:]}" for c in cnpjs]
    yield row(engine, "format_cnpj(c)", "texts", {"c": cnpjs}, "comprehension of f-strings",
              lambda: [f"{c[:2]}.{c[2:5]}.{c[5:8]}/{c[8:12]}-{c[12:]}" for c in cnpjs])
    table = str.maketrans("", "", "./-")
    yield row(engine, "normalize_cnpj(c)", "formatted texts", {"c": dotted}, "comprehension of translate",
              lambda: [c.translate(table) for c in dotted])
    yield row(engine, "sanitize_cnpj(c)", "formatted texts", {"c": dotted}, "comprehension of translate + zfill",
              lambda: [c.translate(table).zfill(14) for c in dotted])
    yield row(engine, "is_valid_cnpj(c)", "texts", {"c": cnpjs}, "comprehension of isdigit and len",
              lambda: [len(c) == 14 and c.isdigit() for c in cnpjs])
    isins = [f"BR{(i * 7919) % 10**9:09d}X{i % 10}" for i in range(N)]
    yield row(engine, "is_valid_isin(c, False)", "texts", {"c": isins}, "comprehension of isalnum and len",
              lambda: [len(c) == 12 and c.isalnum() and c[:2].isalpha() for c in isins])
    yield row(engine, "generate_cnpj()", "one call", {}, "random digits", lambda: str(r.integers(10**13, 10**14)),
              5, 500, note=SOLVE_COST)
    yield row(engine, 'to_format(a, "N2")', "float64 array", {"a": a}, "comprehension of format()",
              lambda: [format(x, ",.2f") for x in lst])

    # ---- pass-throughs, choices and the superseded filters --------------------------------------------
    yield row(engine, "global(a)", "float64 array", {"a": a}, "tolist", lambda: a.tolist())
    yield row(engine, "first_day(a)", "list of floats", {"a": lst}, "list()", lambda: list(lst),
              note="the list is read into a float column and each answer element is a new float; the contender "
              "copies the caller's pointers")
    yield row(engine, "display(a)", "float64 array", {"a": a}, "tolist", lambda: a.tolist(), note=SUPERSEDED)
    yield row(engine, 'conditional(x > 0, "up", "down")', "one float", {"x": 1.5}, "conditional expression",
              lambda: "up" if 1.5 > 0 else "down", 5, 2000, note=SOLVE_COST)
    yield row(engine, 'where(a, ">", 0)', "float64 array", {"a": a}, "numpy mask + tolist",
              lambda: a[a > 0].tolist(), note=SUPERSEDED)
    yield row(engine, 'where(a, ">", 0)', "object ndarray", {"a": objs}, "numpy mask + tolist",
              lambda: objs[objs > 0].tolist(), note=SUPERSEDED)
    yield row(engine, 'sum_where(a, ">", 0)', "list of floats", {"a": lst}, "sum() of a generator",
              lambda: sum(x for x in lst if x > 0), note=SUPERSEDED)
    yield row(engine, 'count_where(a, ">", 0)', "float64 array", {"a": a}, "numpy count_nonzero",
              lambda: int(np.count_nonzero(a > 0)), note=SUPERSEDED)
    yield row(engine, 'conditional_display(a, ">", 0, 0)', "float64 array", {"a": a}, "numpy where + tolist",
              lambda: np.where(a > 0, 0.0, a).tolist(), note=SUPERSEDED)
