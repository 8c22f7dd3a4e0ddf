"""The function framework: the registry of built-in functions, the wrappers and the casts.

`get_functions()` maps each name a formula may call to its function, and
`get_names()` lists those names, both in registration order; each call returns
the very same object. The registry holds every `func_` function of the modules
beside this one, so a function written in Python joins it by being bound in one
of them (or in a new module of the package) before the first formula runs.
The engine's own functions run natively: calling one directly answers the
value a formula would get, in numpy's kinds. `vectorize`, `float_vectorize`,
`string_vectorize` and the casts are the engine's framework, offered to
functions written in Python.
"""
import functools
import importlib
import inspect
import pkgutil
import sys
import types
from collections.abc import Callable
from typing import Any

from _expression import _functions as _engine
from tolvara.core.datetime import Date, DateTime
# The date casts read their lengths here, as the platform's module binds them.
from tolvara.core.datetime.date_settings import DEFAULT_DATE_FORMAT_LEN, DEFAULT_DATE_TIME_FORMAT_LEN  # noqa: F401
from tolvara.core.log import Logger
from tolvara.sdk.engines.expression._lazy import lazily
from tolvara.sdk.engines.helpers.transform import to_int  # noqa: F401

# numpy and pandas are bound as `np` and `pd` on first read.
__getattr__ = lazily(globals(), np="numpy", pd="pandas")

log = Logger(name=__name__)

_PACKAGE = __name__.rpartition(".")[0]

# One Python function per engine function: a function a module binds twice
# (`shift` and `shift_`) is one object under both names.
_by_key = {}


def _parameters(func):
    """A Python function's parameters as the engine describes them."""
    return [
        (p.name, p.kind.name, p.default is not p.empty, None if p.default is p.empty else p.default)
        for p in inspect.signature(func).parameters.values()
    ]


# Signatures are immutable, and most built-ins share their parameters (`value`,
# `arr`, `*args, **kwargs`): one object each, made on first use, keeps the first
# formula from making and checking a few hundred. A default is told apart by
# its type and text as well (1, 1.0 and True are equal keys of a dict).
_signatures = {}


def _signature(builtin):
    described = tuple(
        (name, kind, has_default, type(default), repr(default))
        for name, kind, has_default, default in builtin.parameters
    )
    signature = _signatures.get(described)
    if signature is None:
        parameters = [
            inspect.Parameter(
                name,
                getattr(inspect.Parameter, kind),
                default=default if has_default else inspect.Parameter.empty,
            )
            for name, kind, has_default, default in builtin.parameters
        ]
        signature = _signatures[described] = inspect.Signature(parameters)
    return signature


@functools.cache
def _modules():
    """The engine's modules and their members, read once: the first formula imports every function module."""
    return _engine.modules()


@functools.cache
def _homes():
    """Each engine function's module: the first, in registration order, to bind it."""
    homes = {}
    for module, members in _modules():
        for _, builtin in members:
            homes.setdefault(builtin.key, f"{_PACKAGE}.{module}")
    return homes


def _function(builtin, home=None):
    function = _by_key.get(builtin.key)
    if function is not None:
        return function
    home = home or _homes()[builtin.key]
    if builtin.wrapped is not None:
        # An element-wise built-in is the framework's wrapper of its body.
        body = _function(builtin.wrapped, home)
        _bodies[id(body)] = (body, builtin)
        function = vectorize(body)
    else:

        def function(*args, **kwargs):
            return builtin(*args, **kwargs)

        function.__name__ = builtin.name
        function.__qualname__ = builtin.qualname
        function.__module__ = home
        function.__doc__ = builtin.doc
        function.__signature__ = _signature(builtin)
    _by_key[builtin.key] = function
    # Formulas call the engine's function itself wherever this one is registered.
    _engine.own(function, builtin)
    return function


class _FunctionModule(types.ModuleType):
    """A function module whose bindings the built-ins follow: a built-in that
    reaches another function through its module (`count` the list module's
    `func_len`) calls whatever the module binds there at the time of the call."""

    def __setattr__(self, name, value):
        super().__setattr__(name, value)
        _engine.rebind(self.__name__.rpartition(".")[2], name, value)

    def __delattr__(self, name):
        super().__delattr__(name)
        _engine.rebind(self.__name__.rpartition(".")[2], name, _unbound(name))


def _unbound(name):
    def unbound(*args, **kwargs):
        raise NameError(f"name '{name}' is not defined")

    return unbound


def _follow(name):
    """Makes the built-ins follow the bindings of the loaded module `name`, from
    those it has now on, however they are written."""
    module = sys.modules[name]
    module.__class__ = _FunctionModule
    short = name.rpartition(".")[2]
    for member, value in vars(module).items():
        _engine.rebind(short, member, value)
    _engine.follow_namespace(short, vars(module))


def _members(module):
    """The members the engine's module `module` binds, by name."""
    for name, members in _modules():
        if name == module:
            return {member: _function(builtin) for member, builtin in members}
    raise ImportError(f"no built-in function module {module!r}")


class _Registry(dict):
    """The registry's mapping: a dict whose changes the formulas follow."""

    __slots__ = ()

    def _changed(self):
        if get_functions.cache_info().currsize and get_functions() is self:
            _engine.registry_changed(self)


def _changing(name):
    method = getattr(dict, name)

    def changing(self, *args, **kwargs):
        try:
            return method(self, *args, **kwargs)
        finally:
            self._changed()

    changing.__name__ = name
    changing.__qualname__ = f"_Registry.{name}"
    return changing


for _name in ("__setitem__", "__delitem__", "__ior__", "clear", "pop", "popitem", "setdefault", "update"):
    setattr(_Registry, _name, _changing(_name))
del _name


def _is_private(name):
    """Whether the package's module `name` holds no built-ins: the framework's own and the private ones."""
    return name.startswith("_") or name.startswith(__name__.rpartition(".")[2])


@functools.cache
def get_functions() -> "dict[str, Callable]":
    """Return the registry: each built-in's name, as formulas call it, to its function.

    Built on the first call from the modules in this package's directory, in
    ascending order of name, each module's `func_` functions in ascending order
    of name, under the name less "func_". Two functions under one name raise
    ValueError; a build that fails keeps nothing, and the next call builds again.
    """
    if _engines_own_taken:
        # The first formula ran on the engine's own registry, the one the
        # modules would have given then: that registry it is, whatever they bind now.
        for module, _ in _modules():
            importlib.import_module(f"{_PACKAGE}.{module}")
        registry = _Registry((name, _function(builtin)) for name, builtin in _engine.registry())
        _engine.registry_changed(registry)
        return registry
    functions = {}
    for module_info in pkgutil.iter_modules([__file__.rpartition("/")[0]]):
        if _is_private(module_info.name):
            continue
        module = importlib.import_module(f"{_PACKAGE}.{module_info.name}")
        for member, function in inspect.getmembers(module, inspect.isfunction):
            if not member.startswith("func_"):
                continue
            key = member.replace("func_", "")
            if key in functions:
                raise ValueError(f"Duplicate function name: {key}.")
            functions[key] = function
    registry = _Registry(functions)
    _engine.registry_changed(registry)
    return registry


# Whether the first formula ran on the engine's own registry without building this one.
_engines_own_taken = False


def _engines_own():
    """Whether the registry `get_functions()` would build now is the engine's
    own, function for function: no function module of the package is loaded
    (none has bound a function of its own) and the package's folder holds the
    engine's modules and no other. The first formula then runs without loading
    the modules and wrapping every built-in, and `get_functions()` answers that
    same registry when first asked."""
    global _engines_own_taken
    if get_functions.cache_info().currsize:
        return False
    prefix = f"{_PACKAGE}."
    if any(name.startswith(prefix) and not _is_private(name[len(prefix):]) for name in list(sys.modules)):
        return False
    found = [m.name for m in pkgutil.iter_modules([__file__.rpartition("/")[0]]) if not _is_private(m.name)]
    if sorted(found) != list(_engine.module_names()):
        return False
    _engines_own_taken = True
    return True


@functools.cache
def get_names() -> "list[str]":
    """Return the names of the built-in functions, in registration order."""
    return list(get_functions())


def _check_arguments(*args: Any, **kwargs: Any) -> None:
    """Refuse, with a TypeError, a call of args[0] whose argument count does not fit it."""
    func, *call = args
    parameters = _parameters(func)
    _engine.check_arguments(func.__code__.co_name, parameters, *call, **kwargs)


# The body of each element-wise built-in, by id: (body, the engine's wrapper of it).
_bodies = {}


def _element_wise(func):
    """The engine's element-wise wrapper of `func`: a built-in's own for its body,
    else made for `func` as it is now (its parameters and name are read at every
    call, so a function changed since it was wrapped is checked as it is)."""
    own = _bodies.get(id(func))
    if own is not None and own[0] is func:
        return own[1]
    parameters = _parameters(func)
    return _engine.vectorize(func, func.__code__.co_name, parameters)


def vectorize(func: Callable) -> Callable:
    """Make `func` of one value also take an array as its first argument, element by element."""

    def wrapper(value: Any, *args: Any, **kwargs: Any) -> Any:
        return _element_wise(func)(value, *args, **kwargs)

    return wrapper


def float_vectorize(func: Callable, coerce_inf: bool, default: Any, *args: Any, **kwargs: Any) -> Any:
    """Call `func` once on args[0] read as numbers; `default` replaces NaN (and infinities if `coerce_inf`)."""
    return _engine.float_vectorize(func, coerce_inf, default, *args, **kwargs)


def string_vectorize(func: Callable, default: Any, *args: Any, **kwargs: Any) -> Any:
    """Call `func` once on args[0] written as texts; `default` replaces what was None."""
    return _engine.string_vectorize(func, default, *args, **kwargs)


def cast_np_array(value: Any) -> Any:
    """An array of `value`: None gives an empty one, an array itself."""
    return _engine.cast_np_array(value)


def cast_date(value: Any, default: Any = None, only_date: bool = False) -> "Date | DateTime | None":
    """The date or date-time of a compact text, a date or a date-time; else `default`, with a warning."""
    return _engine.cast_date(value, default, only_date)


def cast_int(value: Any, default: Any = None) -> Any:
    """`value` as an integer, or `default` where it is none."""
    return _engine.cast_int(value, default)


def cast_string(value: Any, default: Any = None) -> Any:
    """`value` as a text; `default` for None."""
    return _engine.cast_string(value, default)


# The date cast reads the text lengths bound here at each call.
_follow(__name__)
