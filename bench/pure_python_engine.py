"""A pure-Python evaluator of the same language, for speed comparison only.

It is what an engine written in Python with lark and numpy would do per call:
a lark LALR parser behind a 32-entry cache, an Interpreter walk of the tree,
numpy values, and per-element validation and conversion loops in Python.
Only what the benchmark formulas need is implemented.
"""
import functools
import math

import numpy as np
from lark import Lark, Tree
from lark.visitors import Interpreter

from expression import EXPRESSION_GRAMMAR

_parser = Lark(EXPRESSION_GRAMMAR, parser="lalr")
_SCALARS = (type(None), bool, int, float, str, np.generic)


@functools.lru_cache(maxsize=32)
def _parse(text):
    return _parser.parse(text)


class _Eval(Interpreter):
    def __init__(self, variables):
        super().__init__()
        self.variables = variables

    def _pair(self, tree):
        left, right = tree.children
        return self.visit(left), self.visit(right)

    def number(self, tree):
        text = tree.children[0]
        return int(text) if text.isdigit() else float(text)

    def cpp_var(self, tree):
        return self.variables[tree.children[0].value]

    def add(self, tree):
        a, b = self._pair(tree)
        return a + b

    def sub(self, tree):
        a, b = self._pair(tree)
        return a - b

    def mul(self, tree):
        a, b = self._pair(tree)
        return a * b

    def div(self, tree):
        a, b = self._pair(tree)
        with np.errstate(divide="ignore"):
            out = np.true_divide(a, b)
        if isinstance(out, np.ndarray):
            out[~np.isfinite(out.astype(float))] = 0.0
            return out
        return float(out) if np.isfinite(out) else 0.0

    def comparison_greater_than(self, tree):
        a, b = self._pair(tree)
        return a > b

    def conditional(self, tree):
        if_true, cond, if_false = tree.children
        return self.visit(if_true) if self.visit(cond) else self.visit(if_false)


def _external_to_internal(value):
    if isinstance(value, (list, tuple, np.ndarray)):
        for item in value:
            if not isinstance(item, _SCALARS):
                raise ValueError("Invalid type for vectorial argument")
        return np.array(value)
    if not isinstance(value, _SCALARS):
        raise ValueError("Invalid type for scalar argument")
    return value


def _sanitize(value):
    if isinstance(value, np.generic):
        value = value.item()
    if value is None or isinstance(value, (bool, str, int)):
        return value
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    return None


def solve(expression, args):
    tree = _parse(expression)
    used = {t.children[0].value for t in tree.iter_subtrees_topdown()
            if isinstance(t, Tree) and t.data == "cpp_var"}
    variables = {k: _external_to_internal(v) for k, v in args.items() if k in used}
    result = _Eval(variables).visit(tree)
    if isinstance(result, np.ndarray):
        return [_sanitize(x) for x in result]
    return _sanitize(result)
