# The grammar of the expression language, in lark's grammar notation. The module
# binds that one text and nothing else of its own.
from _expression import EXPRESSION_GRAMMAR  # noqa: F401
