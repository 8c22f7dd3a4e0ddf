"""The Brazilian company registry number (CNPJ), numeric or alphanumeric."""
from _expression import _helpers


class CNPJ:
    """A value read as a CNPJ: any text, integer or None; what it holds shows in
    the operation called on it."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return f"CNPJ({self.value!r})"

    def is_valid(self, check_dv=False):
        """Whether the value has the shape (12 digits or capital letters, then 2
        digits) and, with `check_dv`, valid check digits."""
        return _helpers.cnpj_is_valid(self.value, check_dv)

    def sanitize(self, zfill=True):
        """The digits and capital letters of the value, completed to 14 with
        leading zeros when `zfill`; None for None."""
        return _helpers.cnpj_sanitize(self.value, zfill)

    def normalize(self, zfill=False, errors="raise"):
        """The plain form of a value that reads as a number; otherwise None when
        `errors` is "coerce", else ValueError."""
        return _helpers.cnpj_normalize(self.value, zfill, errors)

    def format(self, errors="raise"):
        """The punctuated form "12.345.678/0001-95" of what `normalize` reads."""
        return _helpers.cnpj_format(self.value, errors)

    @classmethod
    def generate_random(cls, valid_dv=False):
        """A random number of 14 digits and capital letters, with valid check digits when `valid_dv`."""
        return _helpers.cnpj_generate_random(valid_dv)
