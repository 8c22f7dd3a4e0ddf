# Every suite imports the shared expected-value helpers from src/testing.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "testing"))

import pytest
from sweeps import SAMPLE_EVERY, sanitized


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "sweep: an oracle sweep over many cases; under the sanitizers only a spread-out sample runs")


def pytest_collection_modifyitems(config, items):
    """Under the sanitizers, keep every SAMPLE_EVERY-th case of each sweep.

    The choice depends on the collection order alone, so that every pytest-xdist
    worker keeps the same cases."""
    if not sanitized():
        return
    kept, dropped, seen = [], [], {}
    for item in items:
        if item.get_closest_marker("sweep") is None:
            kept.append(item)
            continue
        function = item.nodeid.split("[", 1)[0]
        index = seen[function] = seen.get(function, -1) + 1
        (kept if index % SAMPLE_EVERY == 0 else dropped).append(item)
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = kept


def _escaped(text):
    return text.encode("utf-8", "backslashreplace").decode("utf-8")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A pytest-xdist worker sends its reports as UTF-8, which a lone surrogate
    (in a captured log line or a failure's text) cannot be: escape them there."""
    outcome = yield
    if not hasattr(item.config, "workerinput"):
        return
    report = outcome.get_result()
    report.sections = [(title, _escaped(text)) for title, text in report.sections]
    if report.longrepr is not None and _escaped(str(report.longrepr)) != str(report.longrepr):
        report.longrepr = _escaped(str(report.longrepr))


@pytest.fixture
def registry():
    """The process-wide registry of the functions formulas call, as it was
    again after the test."""
    from tolvara.sdk.engines.expression.functions import base

    functions = base.get_functions()
    saved = dict(functions)
    yield functions
    functions.clear()
    functions.update(saved)
