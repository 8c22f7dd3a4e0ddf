"""Configuration of the platform: the engine reads its settings from here."""
