"""The README's catalogue of built-ins is the registry's: a built-in added,
renamed or documented anew fails here until `scripts/catalogue.py --write` runs."""
import importlib.util
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]


def load_script():
    spec = importlib.util.spec_from_file_location("catalogue", ROOT / "scripts" / "catalogue.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_readme_catalogue_is_the_registrys():
    catalogue = load_script()
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    expected = catalogue.catalogue()
    start = readme.index(catalogue.START)
    end = readme.index(catalogue.END) + len(catalogue.END) + 1
    assert readme[start:end] == expected


def test_catalogue_lists_every_builtin_once_with_its_body():
    catalogue = load_script()
    text = catalogue.catalogue()
    rows = [line for line in text.splitlines() if line.startswith("| `")]
    names = [row.split("`")[1] for row in rows]
    from tolvara.sdk.engines.expression.functions import base

    assert sorted(names) == sorted(base.get_names()) and len(names) == 194
    # Element-wise built-ins show the body they apply, not the wrapper's (value, *args, **kwargs).
    year = next(row for row in rows if row.startswith("| `get_year` |"))
    assert "element-wise" in year and "*args" not in year
