"""Ordering and de-duplication of arrays."""
from _expression import _helpers


def np_sort(arr, order="asc", na_position="last"):
    """A new one-dimensional array of the elements of `arr`, stably ordered
    ("asc" or "desc"), the missing values (None, NaN) as one block at the
    `na_position` end ("first" or "last")."""
    return _helpers.np_sort(arr, order, na_position)


def np_unique(arr):
    """The distinct elements of `arr` (equal by ==, so True is 1) in order of
    first appearance, as an array of the input's kind."""
    return _helpers.np_unique(arr)
