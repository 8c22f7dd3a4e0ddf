"""Configuration of the platform: the engine reads its settings from here."""
from expression import _settings as settings  # noqa: F401
