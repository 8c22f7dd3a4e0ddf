"""The fixed cost of one call: formulas over lists of 10 (the short-list path,
where a call's set-up weighs more than its elements), and one text or date a
call, each against Python's `eval` of the same expression compiled once (the
built-in's Python equivalent bound in its namespace)."""
import datetime

# Measured side by side (timeit, best of 15, a loaded machine): solve of the
# formula `s` alone takes 0.17-0.24 µs (2,600 instructions by callgrind), eval
# of a compiled call of str.upper 0.12-0.16 µs.
SOLVE_COST = ("one solve's fixed cost, before any call, is 0.17-0.24 µs, 1.4-2.4x eval's whole call: the "
              "variable read from the caller's dict into a text, the answer's new str (the formula solved last "
              "is used again without the parse cache's lookup)")
CALL_COST = "the built-in's call adds its lookup and its arguments bound to its parameters"


def cases(engine):
    a = [float(i + 1) for i in range(10)]
    b = [float(i) * 0.5 for i in range(10)]
    ints = list(range(10))
    lists = {"a": a, "b": b, "k": ints}
    python = {"a": a, "b": b, "k": ints}
    for formula, expression in [
            ("(a - b) / (a + b) * 100", "[(x - y) / (x + y) * 100 for x, y in zip(a, b)]"),
            ("a * 2 + b", "[x * 2 + y for x, y in zip(a, b)]"),
            ("a > b", "[x > y for x, y in zip(a, b)]"),
            ("a - b", "[x - y for x, y in zip(a, b)]"),
            ("a / b", "[x / y if y else 0.0 for x, y in zip(a, b)]"),
            ("sum(a)", "sum(a)"),
            ("k in k", "[x in k for x in k]")]:
        code = compile(expression, "<bench>", "eval")
        yield (f"`{formula}` (10-element lists, per call)", lambda f=formula: engine.solve(f, lists),
               [("eval of the compiled comprehension", lambda c=code: eval(c, python))], 7, 2000)

    # One value a call: the engine's own checks and hand-back against the
    # method call Python makes of compiled code.
    texts = {"s": "Petrobras PN", "t": " ON"}
    d = "20240315"  # the engine's default date form
    for formula, expression, variables, namespace, *note in [
            ("upper(s)", "upper(s)", texts, {"upper": str.upper, **texts}, f"{SOLVE_COST}; {CALL_COST}"),
            ("str_concat(s, t)", "str_concat(s, t)", texts, {"str_concat": lambda x, y: x + y, **texts},
             f"{SOLVE_COST}; {CALL_COST}; str_concat's arguments are variadic with two keyword options"),
            ("get_year(d)", "get_year(d)", {"d": d}, {"get_year": lambda x: datetime.date(int(x[:4]), int(x[4:6]), int(x[6:])).year, "d": d})]:
        code = compile(expression, "<bench>", "eval")
        yield (f"`{formula}` (one value, per call)", lambda f=formula, v=variables: engine.solve(f, v),
               [("eval of the compiled call", lambda c=code, n=namespace: eval(c, n))], 7, 2000, *note)
