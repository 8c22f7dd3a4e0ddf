"""Runs the engine on a few example formulas (the README's run command)."""
import numpy as np

from expression import Expression

engine = Expression()
columns = {
    "price": [10.0, 12.5, 9.75, 11.0],
    "qty": [3, 0, 7, 2],
    "name": ["PETR4", "VALE3", "ITUB4", "BBDC4"],
    "fx": np.array([5.1, 5.2, 5.0, 4.9]),
}
examples = [
    "price * qty",
    "(price - 10) / price * 100",
    "price / qty",
    "price * fx",
    "'price' * 2 if 1 < 2 else 0",
    "name + \"-BR\"",
    "qty > 2 and price < 12",
    "\"ITUB4\" in name",
    "[1, 2.5, None, \"text\"]",
    "2 ** 3",
]
width = max(len(f) for f in examples)
for formula in examples:
    # The variables come from the parse alone: a row whose evaluation fails
    # still shows them (only a formula that does not parse has none).
    try:
        names = sorted(engine.get_tokens(formula))
    except Exception:  # the examples show errors too
        names = []
    try:
        result = engine.solve(formula, columns)
    except Exception as exc:
        result = f"{type(exc).__name__}: {str(exc).splitlines()[0]}"
    print(f"{formula:<{width}}  {names!s:<18} -> {result}")
