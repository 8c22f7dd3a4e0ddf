"""Rows of huge formulas, as a client might type or paste them: `solve` and
`tokenize` of a list literal of 100 000 numbers against Python's eval of the
same text; a list literal of 5 000 000 numbers (10 MB) and a run of 10 000 000
open brackets, each against `is_valid_expression` of a string literal of the
same length (one token, the cheapest text of that size to read). Each call's text is new (one
character changes), so that the parse cache answers none of them."""
import itertools

N = 5_000_000
M = 100_000


def fresh_call(call):
    """`call(k)` with a new `k` each time, of ten."""
    counter = itertools.count()
    return lambda: call(next(counter) % 10)


def fresh(engine, make):
    """A call of `is_valid_expression` on a new text of `make(k)` each time."""
    return fresh_call(lambda k: engine.is_valid_expression(make(k)))


def cases(engine):
    small = "1," * M
    yield (f"`solve` of `len([1, ... 1])` ({M // 1000} 000 numbers, 200 KB)",
           fresh_call(lambda k: engine.solve(f"len([{small}{k}])", {})),
           [("eval of the same text", fresh_call(lambda k: eval(f"len([{small}{k}])")))], 5, 1,
           "the parse keeps a node per number, each a C++ object in the cached tree")
    yield (f"`tokenize` of `len([1, ... 1])` ({M // 1000} 000 numbers, 200 KB)",
           fresh_call(lambda k: engine.tokenize(f"len([{small}{k + 10}])")),  # texts the row above left uncached
           [("eval of the same text", fresh_call(lambda k: eval(f"len([{small}{k}])")))], 5, 1,
           "the tree's Python mirror is a `Tree` per node and a `Token` per number, made by their classes")
    body = "1," * N
    brackets = "(" * (2 * N)
    literal = "'" + "a" * (2 * N)
    yield (f"`is_valid_expression` of `len([1, ... 1])` ({N // 1_000_000} 000 000 numbers, 10 MB)",
           fresh(engine, lambda k: f"len([{body}{k}])"),
           [("the same of a string literal of 10 MB", fresh(engine, lambda k: f"{literal}{k}'"))], 3, 1,
           "the parse builds a node per number (a string literal is one token)")
    yield (f"`is_valid_expression` of {2 * N // 1_000_000} 000 000 open brackets (refused)",
           fresh(engine, lambda k: f"{brackets}{k}"),
           [("the same of a string literal of 10 MB", fresh(engine, lambda k: f"{literal}{k}'"))], 3, 1)
