"""Random identifiers from the operating system's secure random source."""
from _expression import _helpers

# The default alphabet: ASCII letters and digits.
ALPHANUMERIC = _helpers.ALPHANUMERIC


def generate_random_id(length=16, characters=ALPHANUMERIC):
    """A text of `length` characters, each drawn uniformly from `characters`."""
    return _helpers.generate_random_id(length, characters)
