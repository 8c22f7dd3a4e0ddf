"""The column forms the catalogue rows pass to the built-ins, as users hold them: 100 000
values as a list of floats, a float64 array, an object array (what `df[c].to_numpy()` gives
for a column with gaps or mixed kinds), a list with one None, ints mixed with floats, and
texts. Every form holds the same values, so a row's contenders differ only in the form."""
import numpy as np

N = 100_000

# Why the engine does more than its contender on rows that more than one case
# module measures.
ONE_TEXT_READ = ("solve converts every variable first: each of the 100 000 items is read into a text column (the "
                 "object repeated copied without being read again; the column then knows it holds one text), where "
                 "set() of one object repeated finds it by identity, reading no text")
TEXTS_HASHED = ("solve converts every variable first: each text's bytes are copied out of its object and hashed anew "
                "on every call")
HASH_KEPT = "dict.fromkeys finds each object by the hash its str keeps from the first call"
FLOATS_MADE = ("the answer is new floats, one made per element; the contender hands back the caller's own float "
               "objects")


class Forms:
    def __init__(self, values):
        self.floats = [float(v) for v in values]
        self.array = np.array(self.floats)
        self.objects = np.array(self.floats, dtype=object)
        # One None in the middle: the column a frame's gap leaves.
        self.with_none = list(self.floats)
        self.with_none[N // 2] = None
        # Every other value a whole int, as a list read from a file or a database gives them.
        self.mixed = [round(v) if i % 2 else v for i, v in enumerate(self.floats)]

    def labelled(self):
        """(input form label, variable value) for the numeric forms."""
        return [("list of floats", self.floats), ("float64 array", self.array), ("object ndarray", self.objects),
                ("list with one None", self.with_none), ("ints mixed with floats", self.mixed)]


def rng(seed):
    return np.random.default_rng(seed)


def row(engine, formula, form, variables, contender_label, contender, repeat=5, number=2, note=None):
    """One catalogue row: the formula on 100 000 values of the given form against the one line a user
    would write instead; `note` says why the engine does more work there, when it must."""
    label = f"`{formula}` ({form})" if form.startswith("one ") else f"`{formula}` ({N // 1000} 000, {form})"
    solve = lambda: engine.solve(formula, variables)
    if note is None:
        return (label, solve, [(contender_label, contender)], repeat, number)
    return (label, solve, [(contender_label, contender)], repeat, number, note)
