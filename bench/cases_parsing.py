"""Rows of huge formulas, as a client might type or paste them: a list literal
of 5 000 000 numbers (10 MB) and a run of 10 000 000 open brackets, each
against `is_valid_expression` of a string literal of the same length (one
token, the cheapest text of that size to read). Each call's text is new (one
character changes), so that the parse cache answers none of them."""
import itertools

N = 5_000_000


def fresh(engine, make):
    """A call of `is_valid_expression` on a new text of `make(k)` each time."""
    counter = itertools.count()
    return lambda: engine.is_valid_expression(make(next(counter) % 10))


def cases(engine):
    body = "1," * N
    brackets = "(" * (2 * N)
    literal = "'" + "a" * (2 * N)
    yield (f"`is_valid_expression` of `len([1, ... 1])` ({N // 1_000_000} 000 000 numbers, 10 MB)",
           fresh(engine, lambda k: f"len([{body}{k}])"),
           [("the same of a string literal of 10 MB", fresh(engine, lambda k: f"{literal}{k}'"))], 3, 1,
           "the parse builds a node per number (a string literal is one token), and `is_valid_expression` "
           "builds the Python tree of the formula as `tokenize` gives it")
    yield (f"`is_valid_expression` of {2 * N // 1_000_000} 000 000 open brackets (refused)",
           fresh(engine, lambda k: f"{brackets}{k}"),
           [("the same of a string literal of 10 MB", fresh(engine, lambda k: f"{literal}{k}'"))], 3, 1)
