"""Names of a module bound to a package that is imported only when first read
(numpy, pandas): the engine runs on lists and scalars without loading them."""
import importlib


def lazily(namespace, **modules):
    """The module `__getattr__` of the module whose globals are `namespace`: each
    name of `modules` (name=package) is that package, imported and bound in the
    module when first read."""

    def __getattr__(name):
        try:
            package = modules[name]
        except KeyError:
            raise AttributeError(f"module {namespace['__name__']!r} has no attribute {name!r}") from None
        value = namespace[name] = importlib.import_module(package)
        return value

    return __getattr__
