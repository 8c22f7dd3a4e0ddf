"""Formula engine for financial data: evaluates formulas over named columns.

`Expression` is the engine class of the package `tolvara.sdk.engines.expression`
(its module `base` is loaded first, so the class is always found where its
`__module__` says); `Tree`, `Token` and the parse errors derive from lark's
when lark can be imported, and stand in for them without it.
"""
import _expression
from _expression import InternalError, __version__  # noqa: F401
from tolvara.sdk.engines.expression._lark import (  # noqa: F401
    LarkError,
    LexError,
    ParseError,
    Token,
    Tree,
    UnexpectedCharacters,
    UnexpectedEOF,
    UnexpectedInput,
    UnexpectedToken,
)
from tolvara.sdk.engines.expression.base import ExpressionEngine as Expression  # noqa: F401
from tolvara.sdk.engines.expression.grammar import EXPRESSION_GRAMMAR  # noqa: F401

# The private entries of the extension (test hooks such as `_internals`).
globals().update({k: v for k, v in vars(_expression).items() if k.startswith("_") and not k.startswith("__")})
