"""The expression engine, as the platform package names it."""
from expression import *  # noqa: F401,F403
