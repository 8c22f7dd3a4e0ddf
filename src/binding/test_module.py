import importlib


def test_module_and_package_import():
    mod = importlib.import_module("expression")
    pkg = importlib.import_module("tolvara.sdk.engines.expression")
    assert mod.__doc__
    assert pkg is not None
