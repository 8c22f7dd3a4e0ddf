"""Parsing and evaluation of formulas: the shared parser, the parse cache, node
listings and evaluation, all in the engine's C++ core."""
import _expression

from tolvara.sdk.engines.expression.grammar import EXPRESSION_GRAMMAR  # noqa: F401

# The node kinds whose token text keeps its delimiting quotes or backticks.
REMOVE_QUOTE_TYPES = frozenset({"str_var", "string"})


class _Parser:
    """The one parser of the process (LALR, built from EXPRESSION_GRAMMAR)."""

    __slots__ = ()

    def parse(self, text):
        """The root `Tree` of the formula `text`, parsed anew on every call."""
        return _expression.parse(text)

    def __reduce__(self):
        return "parser"


parser = _Parser()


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
