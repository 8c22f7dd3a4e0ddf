"""The README's catalogue of built-ins is the registry's: a built-in added,
renamed or documented anew fails here until `scripts/catalogue.py --write` runs.
Its examples are what formulas answer, and its superseded built-ins name what
their deprecation says to use instead."""
import ast
import importlib.util
import logging
import pathlib
import re

import pytest

from expression import Expression

ROOT = pathlib.Path(__file__).resolve().parents[2]


def load_script():
    spec = importlib.util.spec_from_file_location("catalogue", ROOT / "scripts" / "catalogue.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def readme_rows():
    """The catalogue's rows as README.md holds them: (name, documentation)."""
    catalogue = load_script()
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    text = readme[readme.index(catalogue.START):readme.index(catalogue.END)]
    rows = [line for line in text.splitlines() if line.startswith("| `")]
    return [(row.split("`")[1], row.rsplit(" | ", 1)[1].rstrip(" |")) for row in rows]


# `formula` answers `value`: the one form an example takes in a documentation.
EXAMPLE = re.compile(r"`([^`]+)` answers `([^`]+)`")


def readme_examples():
    return [match.groups() for _, doc in readme_rows() for match in EXAMPLE.finditer(doc)]


def registry():
    return dict(importlib.import_module("expression")._functions.registry())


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


@pytest.mark.parametrize("formula,shown", readme_examples())
def test_catalogue_examples_are_what_formulas_answer(formula, shown):
    expected = ast.literal_eval(shown)
    answer = Expression().solve(formula, {})
    assert (type(answer), answer) == (type(expected), expected)


def test_every_example_in_the_catalogue_is_one_the_test_solves():
    # An answer shown in another form ("first, 20241119, ANBIMA gives 2024-11-21")
    # would escape the test above.
    assert len(readme_examples()) >= 2
    for name, doc in readme_rows():
        rest = EXAMPLE.sub("", doc)
        assert not re.search(r"\b(gives|answers)\b", rest), (name, doc)


# A call of each superseded built-in that its declaration accepts.
SUPERSEDED_CALLS = {
    "to_lower": 'to_lower("Ab")',
    "to_upper": 'to_upper("Ab")',
    "display": "display(1)",
    "where": 'where(a, ">", 1)',
    "sum_where": 'sum_where(a, ">", 1)',
    "count_where": 'count_where(a, ">", 1)',
    "conditional_display": 'conditional_display(a, ">", 1, 0)',
    "to_float_fixed": "to_float_fixed(1.234, 2)",
    "round_down": "round_down(1.234, 2)",
    "round_up": "round_up(1.234, 2)",
    "substring": 'substring("abc", 0, 2)',
    "days_range": 'days_range("20240101", "20240105")',
}


@pytest.mark.parametrize("name", sorted(SUPERSEDED_CALLS))
def test_superseded_builtins_are_marked_with_what_their_call_logs(name, caplog):
    text = registry()[name].deprecation
    with caplog.at_level(logging.WARNING, logger="tolvara"):
        Expression().solve(SUPERSEDED_CALLS[name], {"a": [1, 2, 3]})
    assert [r.getMessage() for r in caplog.records] == [text]
    doc = dict(readme_rows())[name]
    assert doc.startswith(load_script().superseded_mark(text))
    # What the mark names in its place is a built-in that is itself current.
    instead = re.findall(r"`(\w+)`", doc.split(". ", 1)[0])
    assert all(registry()[other].deprecation is None for other in instead)
    assert instead or name == "display"


def test_the_registry_records_every_deprecation_the_sources_log():
    # A built-in that logs a deprecation its registry entry does not record
    # would be listed as current.
    sources = "".join(p.read_text(encoding="utf-8") for p in (ROOT / "src" / "functions").rglob("*.cpp")
                      if not p.stem.endswith(("_test", "_bench")))
    logged = set(re.findall(r"\"(Expression Engine '\w+' is deprecated[^\"]*)\"", sources))
    recorded = {name: b.deprecation for name, b in registry().items() if b.deprecation is not None}
    assert set(recorded.values()) == logged
    assert set(recorded) == set(SUPERSEDED_CALLS)
    marked = {name for name, doc in readme_rows() if doc.startswith("Superseded: ")}
    assert marked == set(recorded)


@pytest.mark.parametrize("deprecation,mark", [
    ("Expression Engine 'to_lower' is deprecated use 'lower' instead.", "Superseded: use `lower`."),
    ("Expression Engine 'substring' is deprecated. Use 'str_slice' function instead.", "Superseded: use `str_slice`."),
    ("Expression Engine 'count_where' is deprecated, use 'filter' and 'len'", "Superseded: use `filter` and `len`."),
    ("Expression Engine 'display' is deprecated, just remove the function.", "Superseded: just remove the function."),
])
def test_superseded_mark_reads_the_advice_of_each_form_of_message(deprecation, mark):
    assert load_script().superseded_mark(deprecation) == mark
