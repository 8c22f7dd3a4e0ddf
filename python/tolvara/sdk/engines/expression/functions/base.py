"""The function framework: the registry of built-in functions, the wrappers and the casts.

`get_functions()` maps each name a formula may call to its function, and
`get_names()` lists those names, both in registration order; each call returns
the very same object. The functions are the engine's own: calling one directly
answers the value a formula would get, in numpy's kinds. `vectorize`,
`float_vectorize`, `string_vectorize` and the casts are the engine's framework,
offered to functions written in Python.
"""
import functools
import importlib
import inspect

from _expression import _functions as _engine
from tolvara.core.log import Logger

log = Logger(name=__name__)

_PACKAGE = __name__.rpartition(".")[0]
_MODULES = ("date", "list", "logic", "math", "miscellaneous", "string")

# One Python function per engine function: a function a module binds twice
# (`shift` and `shift_`) is one object under both names.
_by_key = {}


def _parameters(func):
    """A Python function's parameters as the engine describes them."""
    return [
        (p.name, p.kind.name, p.default is not p.empty, None if p.default is p.empty else p.default)
        for p in inspect.signature(func).parameters.values()
    ]


def _signature(builtin):
    parameters = []
    for name, kind, has_default, default in builtin.parameters:
        parameters.append(
            inspect.Parameter(
                name,
                getattr(inspect.Parameter, kind),
                default=default if has_default else inspect.Parameter.empty,
            )
        )
    return inspect.Signature(parameters)


@functools.cache
def _homes():
    """Each engine function's module: the first, in registration order, to bind it."""
    homes = {}
    for module, members in _engine.modules():
        for _, builtin in members:
            homes.setdefault(builtin.key, f"{_PACKAGE}.{module}")
    return homes


def _function(builtin, keep=True):
    function = _by_key.get(builtin.key) if keep else None
    if function is not None:
        return function

    def function(*args, **kwargs):
        return builtin(*args, **kwargs)

    function.__name__ = builtin.name
    function.__qualname__ = builtin.qualname
    # The element-wise wrapper is the framework's own function.
    function.__module__ = __name__ if builtin.qualname.startswith("vectorize.") else _homes()[builtin.key]
    function.__doc__ = builtin.doc
    function.__signature__ = _signature(builtin)
    if keep:
        _by_key[builtin.key] = function
    return function


def _members(module):
    """The members the engine's module `module` binds, by name."""
    for name, members in _engine.modules():
        if name == module:
            return {member: _function(builtin) for member, builtin in members}
    raise ImportError(f"no built-in function module {module!r}")


@functools.cache
def get_functions():
    """Return the registry: each built-in's name, as formulas call it, to its function."""
    for module in _MODULES:
        importlib.import_module(f"{_PACKAGE}.{module}")
    return {name: _by_key[builtin.key] for name, builtin in _engine.registry()}


@functools.cache
def get_names():
    """Return the names of the built-in functions, in registration order."""
    return list(get_functions())


def _check_arguments(*args, **kwargs):
    """Refuse, with a TypeError, a call of args[0] whose argument count does not fit it."""
    func, *call = args
    _engine.check_arguments(func.__code__.co_name, _parameters(func), *call, **kwargs)


def vectorize(func):
    """Make `func` of one value also take an array as its first argument, element by element."""
    # A caller's wrapper lives as long as the caller keeps it: it joins no table.
    return _function(_engine.vectorize(func, func.__code__.co_name, _parameters(func)), keep=False)


def float_vectorize(func, coerce_inf, default, *args, **kwargs):
    """Call `func` once on args[0] read as numbers; `default` replaces NaN (and infinities if `coerce_inf`)."""
    return _engine.float_vectorize(func, coerce_inf, default, *args, **kwargs)


def string_vectorize(func, default, *args, **kwargs):
    """Call `func` once on args[0] written as texts; `default` replaces what was None."""
    return _engine.string_vectorize(func, default, *args, **kwargs)


def cast_np_array(value):
    """An array of `value`: None gives an empty one, an array itself."""
    return _engine.cast_np_array(value)


def cast_date(value, default=None, only_date=False):
    """The date or date-time of a compact text, a date or a date-time; else `default`, with a warning."""
    return _engine.cast_date(value, default, only_date)


def cast_int(value, default=None):
    """`value` as an integer, or `default` where it is none."""
    return _engine.cast_int(value, default)


def cast_string(value, default=None):
    """`value` as a text; `default` for None."""
    return _engine.cast_string(value, default)
