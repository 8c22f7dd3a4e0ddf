"""Parsing and evaluation of formulas: the shared parser, the parse cache, node
listings and evaluation, all in the engine's C++ core.

`Eval` evaluates parse trees node by node, as the engine does: each of its
methods named after a node kind hands the node to the engine's evaluator, so
a tree built or changed by hand gets the very value, error and message that
`evaluate_expression` gives for the formula it stands for. Calls go to the
evaluator's own `functions` mapping. A subclass that overrides a node method or
one of the helpers they use (`_cpp_var`, `_number`, `_str`, `_unary_op_visit`,
`_binary_op_visit`, `_fix_div_by_zero`) walks the tree in Python, through its
own methods."""
from functools import lru_cache  # noqa: F401
from typing import Any, Callable

import _expression
from tolvara.sdk.engines.expression._lark import (
    TREE_TYPE,
    Interpreter,
    Token,
    Tree,
    Visitor_Recursive,
    shared_parser,
)
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.expression.functions.base import _engine, _follow, get_functions
from tolvara.sdk.engines.expression.grammar import EXPRESSION_GRAMMAR  # noqa: F401

try:
    # lark's parser class, for code written against lark (the engine parses with its own).
    from lark import Lark  # noqa: F401
except ImportError:
    pass

__getattr__ = lazily(globals(), np="numpy")

# The node kinds whose token text names a caller's variable.
DEFAULT_DATA_TYPES = _expression.DEFAULT_DATA_TYPES

# The node kinds whose token text keeps its delimiting quotes or backticks.
REMOVE_QUOTE_TYPES = _expression.REMOVE_QUOTE_TYPES


class _Parser:
    """The one parser of the process (LALR, built from EXPRESSION_GRAMMAR), where
    lark cannot be imported: lark's `Lark` stands here otherwise."""

    __slots__ = ()

    def parse(self, text):
        """The root `Tree` of the formula `text`, parsed anew on every call."""
        return _expression.parse(text)

    def __reduce__(self):
        return "parser"


parser = shared_parser()
if parser is None:
    parser = _Parser()


class ExpressionVisitor(Visitor_Recursive):
    """Collects every node it visits, in the order of the walk."""

    nodes: list = None

    def __init__(self):
        self.nodes = []

    def __default__(self, tree):
        self.nodes.append(tree)


def within_in(left: Any, right: Any) -> Any:
    """Whether `left` is in `right`; an array on the left is tested element by
    element against the elements of `right`."""
    return _expression.binary("in", left, right)


def within_not_in(left: Any, right: Any) -> Any:
    """The negation of `within_in`, element by element for an array on the left."""
    return _expression.binary("not_in", left, right)


def logical_or(left: Any, right: Any) -> Any:
    """The element-wise "or" when either side is an array, else `left` when it is
    true and `right` otherwise."""
    return _expression.binary("or", left, right)


def logical_and(left: Any, right: Any) -> Any:
    """The element-wise "and" when either side is an array, else `right` when
    `left` is true and `left` otherwise."""
    return _expression.binary("and", left, right)


def atom_not(value: Any) -> Any:
    """The element-wise negation of an array's truth, else of the value's truth."""
    return _expression.unary("not", value)


def _by_engine(kind, doc, walk=None):
    """The node method `kind`: the whole node to the engine's evaluator, or, for
    an evaluator whose class overrides a node method, `walk`, which evaluates the
    children through `visit` so that the overrides apply to nested nodes too."""

    def method(self, tree):
        if walk is not None and _walks_in_python(type(self)):
            return walk(self, tree)
        return _expression.evaluate_tree(tree, self.variables, self.functions)

    method.__name__ = kind
    method.__qualname__ = f"Eval.{kind}"
    method.__doc__ = doc
    return method


def _binary(op):
    def walk(self, tree):
        left, right = self._binary_op_visit(tree)
        return _expression.binary(op, left, right)

    return walk


def _unary(op):
    def walk(self, tree):
        return _expression.unary(op, self._unary_op_visit(tree))

    return walk


def _by_name(name):
    """The walk of a node whose operation is the module function `name`, looked
    up at every evaluation."""

    def bound():
        try:
            return globals()[name]
        except KeyError:
            raise NameError(f"name '{name}' is not defined") from None

    if name == "atom_not":
        def walk(self, tree):
            return bound()(self._unary_op_visit(tree))
    else:
        def walk(self, tree):
            left, right = self._binary_op_visit(tree)
            return bound()(left, right)

    return walk


def _dividing(op):
    def walk(self, tree):
        left, right = self._binary_op_visit(tree)
        return self._fix_div_by_zero(lambda a, b: _expression.binary(op, a, b), left, right)

    return walk


# The engine's truth of a condition's value (an empty array is false, without
# numpy's warning), asked of the engine's own conditional.
_CHOICE = Tree("conditional", [Tree("true", []), Tree("cpp_var", [Token("NAME", "condition")]), Tree("false", [])])


def _conditional(self, tree):
    if_true, condition, if_false = tree.children
    holds = _expression.evaluate_tree(_CHOICE, {"condition": self.visit(condition)})
    return self.visit(if_true if holds else if_false)


def _function(self, tree):
    name = tree.children[0]
    try:
        func = self.functions[name]
    except KeyError as error:
        raise KeyError(f"Function not found: '{name}'") from error
    return func(*self.visit(tree.children[1]))


# The engine makes the array of an array literal from its items' values, handed
# over as variables so that the items are not evaluated twice.
def _array(self, tree):
    items = self.visit(tree.children[0]) if tree.children else []
    names = [f"item{i}" for i in range(len(items))]
    literal = Tree("array", [Tree("arguments_list", [Tree("cpp_var", [Token("NAME", n)]) for n in names])])
    return _expression.evaluate_tree(literal, dict(zip(names, items)))


def _list(self, tree):
    return [self.visit(child) if isinstance(child, TREE_TYPE) else child for child in tree.children]


# The leaves, through the helpers an evaluator class may override.
def _number_leaf(self, tree):
    return self._number(tree.children[0])


def _string_leaf(self, tree):
    return self._str(tree.children[0])


def _cpp_var_leaf(self, tree):
    return self._cpp_var(tree.children[0])


def _str_var_leaf(self, tree):
    return self._cpp_var(self._str(tree.children[0]))


# Whether an evaluator class overrides one of the node methods or helpers, by class.
_OVERRIDES = {}


def _walks_in_python(cls):
    walks = _OVERRIDES.get(cls)
    if walks is None:
        walks = _OVERRIDES[cls] = any(getattr(cls, name, None) is not Eval.__dict__[name]
                                      for name in _NODE_METHODS + _HELPERS)
    return walks


class Eval(Interpreter):
    """The evaluator of parse trees over a variable mapping: `visit(tree)` is the
    tree's value. A node and everything under it are evaluated by the engine."""

    functions: "dict[str, Callable]" = None
    variables: "dict[str, Any]" = None

    def __init__(self, variables):
        super().__init__()
        self.functions = get_functions()
        self.variables = variables

    def _unary_op_visit(self, tree):
        """The value of the node's first child."""
        return self.visit(tree.children[0])

    def _binary_op_visit(self, tree):
        """The values of the node's two children, left then right."""
        left, right = tree.children
        return self.visit(left), self.visit(right)

    def _cpp_var(self, var_name):
        """The value the mapping holds under `var_name`; KeyError "Variable not found: '<name>'"."""
        return _expression.evaluate_tree(Tree("cpp_var", [Token("NAME", var_name)]), self.variables)

    def _str(self, name):
        """The text less its first and last character (its quotes); escapes stay as written."""
        return _expression.evaluate_tree(Tree("string", [Token("ESCAPED_STRING_DOUBLE", name)]), None)

    def _number(self, value):
        """The integer of a digits-only text, else the float that float() reads from it."""
        return _expression.evaluate_tree(Tree("number", [Token("NUMBER", value)]), None)

    def _fix_div_by_zero(self, div_func, left, right):
        """`div_func(left, right)` with division by zero silenced, every non-finite
        quotient made 0.0: an array repaired in place, anything else as a float."""
        # numpy only here: formulas divide in the engine, which needs no numpy.
        import numpy as np

        with np.errstate(divide="ignore"):
            result = div_func(left, right)
        if isinstance(result, np.ndarray):
            result[~np.isfinite(result.astype(float))] = 0.0
            return result
        return float(result) if np.isfinite(result) else 0.0

    conditional = _by_engine("conditional",
                             "The value of the branch the condition chooses; the other is not evaluated.", _conditional)
    add = _by_engine("add", "Evaluates an addition operation.", _binary("add"))
    sub = _by_engine("sub", "Evaluates a subtraction operation.", _binary("sub"))
    mul = _by_engine("mul", "Evaluates a multiplication operation.", _binary("mul"))
    div = _by_engine("div", "The quotient of the two operands; 0.0 where the divisor is zero.", _dividing("div"))
    floor_div = _by_engine("floor_div", "The floor quotient of the two operands; 0.0 where the divisor is zero.",
                           _dividing("floor_div"))
    mod = _by_engine("mod", "The remainder of the two operands; 0.0 where the divisor is zero.", _dividing("mod"))
    logical_or = _by_engine("logical_or", "Either operand's truth (both are evaluated).", _by_name("logical_or"))
    logical_and = _by_engine("logical_and", "Both operands' truth (both are evaluated).", _by_name("logical_and"))
    comparison_equal = _by_engine("comparison_equal", "Whether the operands are equal.", _binary("eq"))
    comparison_not_equal = _by_engine("comparison_not_equal", "Whether the operands differ.", _binary("ne"))
    comparison_less_equal = _by_engine("comparison_less_equal", "Whether the left operand is at most the right one.",
                                       _binary("le"))
    comparison_less_than = _by_engine("comparison_less_than", "Whether the left operand is below the right one.",
                                      _binary("lt"))
    comparison_greater_equal = _by_engine("comparison_greater_equal",
                                          "Whether the left operand is at least the right one.", _binary("ge"))
    comparison_greater_than = _by_engine("comparison_greater_than", "Whether the left operand is above the right one.",
                                         _binary("gt"))
    within_not_in = _by_engine("within_not_in", "Whether the left operand is not in the right one.",
                               _by_name("within_not_in"))
    within_in = _by_engine("within_in", "Whether the left operand is in the right one.", _by_name("within_in"))
    atom_not = _by_engine("atom_not", "The operand's negated truth.", _by_name("atom_not"))
    atom_neg = _by_engine("atom_neg", "The operand negated.", _unary("neg"))
    atom_pos = _by_engine("atom_pos", "The operand under unary plus.", _unary("pos"))
    function = _by_engine("function", "The built-in's result for the arguments' values.", _function)
    array = _by_engine("array", "Evaluates an array expression and returns its elements as a numpy array.", _array)

    def arguments_list(self, tree):
        """Evaluates a list of arguments and returns them as a list."""
        if _walks_in_python(type(self)):
            return _list(self, tree)
        return _expression.evaluate_list(tree, self.variables, self.functions)

    number = _by_engine("number", "The integer or float the number token spells.", _number_leaf)
    cpp_var = _by_engine("cpp_var", "The value of the variable the name token names.", _cpp_var_leaf)
    str_var = _by_engine("str_var", "The value of the variable the quoted name names.", _str_var_leaf)
    string = _by_engine("string", "The text literal less its quotes.", _string_leaf)

    def null(self, tree):
        return None

    def true(self, tree):
        return True

    def false(self, tree):
        return False


# The methods named after node kinds, and the helpers they use: an evaluator
# class that overrides one of them walks trees in Python, calling its own.
_NODE_METHODS = tuple(name for name in vars(Eval)
                      if not name.startswith("_") and name not in ("functions", "variables"))
_HELPERS = ("_unary_op_visit", "_binary_op_visit", "_cpp_var", "_str", "_number", "_fix_div_by_zero")


def parse_expression(expr_str):
    """The root `Tree` of the formula `expr_str`, through a cache of the 32 most
    recent texts: a cached text gives the very same tree object."""
    return _expression.parse_expression(expr_str)


def tokenize_expression(expr_str):
    """A new list of the nodes of the formula's cached tree, in pre-order."""
    return _expression.tokenize_expression(expr_str)


def evaluate_expression(expr_str, variables):
    """The internal value of the formula `expr_str` over the mapping `variables`."""
    return _expression.evaluate_expression(expr_str, variables)


# Every evaluation takes its registry from the `get_functions` bound here, as
# `Eval` does: the framework's own is read once, another is asked at each formula.
_engine.native("interpreter", "get_functions", get_functions)
# "in", "not in", "or", "and" and "not" are the functions bound here under those
# nodes' names: the engine's own run natively, another is called at every node.
for _name in ("within_in", "within_not_in", "logical_or", "logical_and", "atom_not"):
    _engine.native("interpreter", _name, globals()[_name])
del _name
_follow(__name__)
