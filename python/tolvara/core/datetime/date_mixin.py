"""Arithmetic of dates."""
from datetime import timedelta  # noqa: F401
