"""The README's sections on missing values and on what surprises a pandas or
numpy user: every line there that shows an answer runs here and must give it,
so the sections and the engine cannot drift apart.

Each section's first code block sets up; every later line reads
`code   # answer`, the answer an expression Python evaluates, or an exception
as Python prints it (its first line), followed by " (N warnings)" when the line
logs warnings. A line that logs or warns without saying so fails."""
import builtins
import logging
import pathlib
import re
import warnings

import pytest

import expression

ROOT = pathlib.Path(__file__).resolve().parents[2]
# Each section with the fewest example lines it is known to hold.
SECTIONS = {"### Missing values": 18, "### What surprises a pandas or numpy user": 25}
SHOWN = re.compile(r"^(?P<code>\S.*?)   # (?P<answer>.+?)(?: \((?P<warnings>\d+) warnings?\))?$")
RAISED = re.compile(r"^(?P<name>[A-Z]\w*): (?P<message>.*)$")


def section(heading):
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index(heading)
    end = min(i for i in (readme.find("\n## ", start), readme.find("\n### ", start + 1)) if i > 0)
    return readme[start:end]


def blocks(heading):
    return [block.splitlines() for block in re.findall(r"```python\n(.*?)```", section(heading), re.S)]


def examples():
    return [(heading, *m.groups()) for heading in SECTIONS for block in blocks(heading)[1:]
            for m in map(SHOWN.match, block) if m]


def same(answer, expected):
    """Equal and of the same type, element by element: 1 is not 1.0 here."""
    if type(answer) is not type(expected):
        return False
    if isinstance(answer, list):
        return len(answer) == len(expected) and all(map(same, answer, expected))
    return answer == expected


@pytest.fixture(scope="module")
def namespaces():
    """Each section's names, made by its setup block when first asked for."""
    made = {}

    def of(heading):
        if heading not in made:
            made[heading] = {}
            exec("\n".join(blocks(heading)[0]), made[heading])
        return made[heading]
    return of


@pytest.mark.parametrize("heading", SECTIONS)
def test_the_section_sets_up_once_and_every_later_line_shows_its_answer(heading):
    setup, *shown = blocks(heading)
    assert "engine = Expression()" in setup and not any(SHOWN.match(line) for line in setup)
    lines = [line for block in shown for line in block if line]
    assert [line for line in lines if not SHOWN.match(line)] == []
    assert len(lines) >= SECTIONS[heading]


@pytest.mark.parametrize("heading,code,answer,logged", examples(),
                         ids=lambda v: v.lstrip("# ") if isinstance(v, str) else None)
def test_each_line_gives_what_the_readme_shows(namespaces, heading, code, answer, logged, caplog):
    namespace = namespaces(heading)
    raised = RAISED.match(answer)
    error = getattr(builtins, raised["name"], None) or getattr(expression, raised["name"]) if raised else None
    with caplog.at_level(logging.WARNING), warnings.catch_warnings(record=True) as python_warnings:
        warnings.simplefilter("always")
        if error is not None:
            with pytest.raises(error) as info:
                eval(code, namespace)
            # numpy ends some messages with a blank, which a README line cannot keep.
            assert str(info.value).splitlines()[0].rstrip() == raised["message"]
        else:
            got, expected = eval(code, namespace), eval(answer, namespace)
            assert same(got, expected), (got, expected)
    assert [str(w.message) for w in python_warnings] == []
    messages = [r.getMessage() for r in caplog.records]
    assert len(messages) == int(logged or 0), messages
    # The one kind of warning the section shows: a date input that is no date.
    assert all(m.startswith("Datetime to_date forced to default: ") for m in messages)
