"""Configuration of the platform: the engine reads its settings from here."""
from _expression import _settings as settings  # noqa: F401
