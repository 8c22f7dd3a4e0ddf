"""The engine facade: the class `ExpressionEngine`."""
from typing import Any  # noqa: F401

import _expression
from tolvara.config import settings
from tolvara.core.log import Logger
from tolvara.sdk.engines.expression._lark import TREE_TYPE as Tree  # noqa: F401
from tolvara.sdk.engines.expression.interpreter import (
    REMOVE_QUOTE_TYPES,
    evaluate_expression,
    parser,
    tokenize_expression,
)
from tolvara.sdk.engines.expression.validator import (
    convert_to_external_value,
    convert_to_internal_value,
    validate_external_values,
    validate_internal_values,
)

# The facade reports nothing; the logger is the module's all the same.
log = Logger(name=__name__)

# The class reads the setting once, for the default of `get_tokens`.
_DEFAULT_DATA_TYPES = frozenset(settings.ENGINES_EXPRESSION_DEFAULT_DATA_TYPES)


class ExpressionEngine:
    def __init__(self):
        self.parser = parser.parse

    def _get_data(self, x):
        value = x.children[0].value
        if x.data in REMOVE_QUOTE_TYPES:
            value = value[1:-1]
        return value

    def _sanitize_input(self, args):
        validate_external_values(args)
        return {key: convert_to_internal_value(value) for key, value in args.items()}

    def _sanitize_output(self, result):
        validate_internal_values(result)
        return convert_to_external_value(result)

    def get_tokens(self, expression, data_types=_DEFAULT_DATA_TYPES):
        """Retrieves the values of tokens in the given expression that match the specified data types."""
        tokens = self.tokenize(expression)
        return frozenset(self._get_data(x) for x in tokens if x.data in data_types)

    def tokenize(self, expression):
        """Tokenizes the given expression and returns a list of Tree objects."""
        return tokenize_expression(expression)

    def is_valid_expression(self, expression):
        """Checks if the given expression is valid."""
        try:
            tokenize = self.tokenize
            if getattr(tokenize, "__func__", None) is _TOKENIZE and tokenize_expression is _TOKENIZE_EXPRESSION:
                # The listing would be thrown away: whether the text parses is
                # the whole answer, and no Python tree need be built for it.
                _expression.check_expression(expression)
            else:
                tokenize(expression)
        except Exception:
            return False
        return True


# The engine's own `tokenize`, and what it calls: while an engine's tokenize is
# this one and it calls that, `is_valid_expression` may ask the parser alone.
_TOKENIZE = ExpressionEngine.tokenize
_TOKENIZE_EXPRESSION = tokenize_expression


# `solve` runs wholly in the C++ core for the engine's own type; an engine type
# derived from this one goes through these steps, each reached through the
# engine object so that the type's own replacements apply.
def _solve_overridable(engine, expression, args):
    tokens = engine.tokenize(expression)
    data_types = _expression.data_types()
    data_tokens = frozenset(engine._get_data(x) for x in tokens if x.data in data_types)
    used = {key: value for key, value in args.items() if key in data_tokens}
    variables = engine._sanitize_input(used)
    return engine._sanitize_output(evaluate_expression(expression, variables))


# Bound after the class is made (the fast path tells the class from its
# subclasses), so it comes last among the operations, as declared.
ExpressionEngine.solve = _expression.engine_solve(ExpressionEngine, _solve_overridable)
