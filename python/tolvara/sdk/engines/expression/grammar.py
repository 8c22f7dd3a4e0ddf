"""The grammar of the expression language, in lark's grammar notation."""
from _expression import EXPRESSION_GRAMMAR  # noqa: F401
