"""The expression engine, as the platform package names it."""
from tolvara.sdk.engines.expression.base import ExpressionEngine as Expression  # noqa: F401
