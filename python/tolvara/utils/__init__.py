"""Utilities of the platform."""
from _expression import _helpers


def is_valid_isin(value, check_digit=True):
    """Whether `value` is an International Securities Identification Number (ISO
    6166): two capital letters, nine capital letters or digits, and, unless
    `check_digit` is false, the right check digit. Anything else is False."""
    return _helpers.is_valid_isin(value, check_digit)
