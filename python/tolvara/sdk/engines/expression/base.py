"""The engine facade: the class `ExpressionEngine`."""
from expression import Expression as ExpressionEngine  # noqa: F401
