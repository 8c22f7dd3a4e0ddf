"""Risk and scaling arithmetic of a number or a whole numeric array (a numpy
float64 or a new float64 array answers), and approximate float equality."""
from _expression import _helpers


def vol_to_var(value, confidence="0.95"):
    """The normal value at risk of a volatility at the confidence level (a text such as "0.95")."""
    return _helpers.vol_to_var(value, confidence)


def vol_to_cvar(value, confidence="0.95"):
    """The normal conditional value at risk of a volatility at the confidence level."""
    return _helpers.vol_to_cvar(value, confidence)


def var_to_vol(value, confidence="0.95"):
    """The volatility of a normal value at risk at the confidence level."""
    return _helpers.var_to_vol(value, confidence)


def annualize(value, horizon=5.0, year_base=252.0):
    """`value * sqrt(year_base / horizon)`: a figure over `horizon` days as a yearly one."""
    return _helpers.annualize(value, horizon, year_base)


def scale(value, lower_limit=-1.0, upper_limit=1.0):
    """The non-negative elements mapped onto [0, upper_limit] and the negative
    ones onto [lower_limit, 0], each part by its own extremes."""
    return _helpers.scale(value, lower_limit, upper_limit)


def float_equals(a, b):
    """Whether two floats are equal within a relative tolerance of 1e-9 (absolute near zero)."""
    return _helpers.float_equals(a, b)
