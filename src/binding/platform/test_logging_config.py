"""The engine's reports under each configuration of Python's `logging`: the
records that reach handlers (or the last resort) are those a Python loop of the
same `log.warning(text)` calls gives, none more, none fewer. A call that
reports once per element asks once whether its module's logger would drop the
reports (`tolvara.core.log._drops`), again after each of its polls for Ctrl-C,
and makes none that it would."""
import logging
import signal

import numpy as np
import pytest

import expression
from tolvara.core import log as core_log
from tolvara.sdk.engines.expression import interpreter
from tolvara.sdk.engines.expression.functions import base, string

BASE = "tolvara.sdk.engines.expression.functions.base"
STRING = "tolvara.sdk.engines.expression.functions.string"
CAST_TEXT = "Datetime to_date forced to default: {}, <class '{}'> -> None, <class 'NoneType'>"
SUBSTRING_TEXT = "Expression Engine 'substring' is deprecated. Use 'str_slice' function instead."

DATES = ["20230105", None, "2023-01-05", None, "19991231"]
TEXTS = ["ROW001", "ROW002", "ROW003", "ROW004"]


def engine_reports():
    """Runs both per-element reporters; their answers are checked too."""
    assert expression.Expression().solve("get_year(d)", {"d": DATES}) == [2023, None, None, None, 1999]
    assert expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS}) == ["OW0"] * 4


def python_reports():
    """The same reports written by a Python loop through the same module loggers."""
    for d in DATES:
        if d is None or "-" in d:
            base.log.warning(CAST_TEXT.format(d, type(d).__name__))
    for _ in TEXTS:
        string.log.deprecated(SUBSTRING_TEXT)


class Collect(logging.Handler):
    def __init__(self, level=logging.NOTSET):
        super().__init__(level)
        self.records = []

    def emit(self, record):
        self.records.append((record.name, record.levelno, record.getMessage()))


@pytest.fixture
def tolvara_logger():
    """The package's loggers cut off from the root (where pytest keeps its own
    handlers), their settings put back after the test."""
    loggers = [logging.getLogger(n) for n in ("tolvara", BASE, STRING)]
    saved = [(lg.level, lg.propagate, lg.disabled, list(lg.handlers), list(lg.filters)) for lg in loggers]
    loggers[0].propagate = False
    yield loggers[0]
    logging.disable(logging.NOTSET)
    for lg, (level, propagate, disabled_, handlers, filters) in zip(loggers, saved):
        lg.propagate, lg.disabled, lg.handlers, lg.filters = propagate, disabled_, handlers, filters
        lg.setLevel(level)


def handler_on(name, level=logging.NOTSET):
    def setup(top, sink):
        h = Collect(level)
        logging.getLogger(name).addHandler(h)
        sink.append(h)
    return setup


def module_level(level):
    def setup(top, sink):
        handler_on("tolvara")(top, sink)
        for n in (BASE, STRING):
            logging.getLogger(n).setLevel(level)
    return setup


def disabled(top, sink):
    handler_on("tolvara")(top, sink)
    logging.disable(logging.WARNING)


def logger_disabled(top, sink):
    handler_on("tolvara")(top, sink)
    for n in (BASE, STRING):
        logging.getLogger(n).disabled = True


def counting_filter(top, sink):
    """A filter on the module loggers sees every record, handlers or not."""
    seen = Collect()

    def note(record):
        seen.emit(record)
        return False

    for n in (BASE, STRING):
        logging.getLogger(n).addFilter(note)
    sink.append(seen)


def handler_below_a_stop(top, sink):
    """Only a handler for errors below a logger that stops propagating: the
    handler above it, which would take warnings, is never reached."""
    handler_on("tolvara")(top, sink)
    for n in (BASE, STRING):
        logging.getLogger(n).propagate = False
        handler_on(n, logging.ERROR)(top, sink)


# (setup, whether the module loggers drop every report)
CONFIGURATIONS = {
    "a handler of the package": (handler_on("tolvara"), False),
    "a handler of the module logger": (handler_on(BASE), False),
    "a handler at WARNING": (handler_on("tolvara", logging.WARNING), False),
    "a handler only for errors": (handler_on("tolvara", logging.ERROR), True),
    "module loggers at ERROR": (module_level(logging.ERROR), True),
    "module loggers at DEBUG": (module_level(logging.DEBUG), False),
    "logging.disable(WARNING)": (disabled, True),
    "module loggers disabled": (logger_disabled, True),
    "a filter on the module loggers": (counting_filter, False),
    "a handler for errors below a logger that stops": (handler_below_a_stop, True),
}


@pytest.mark.parametrize("name", CONFIGURATIONS)
def test_the_records_that_reach_handlers_are_those_of_a_python_loop(name, tolvara_logger):
    setup, drops = CONFIGURATIONS[name]
    sinks = []
    setup(tolvara_logger, sinks)
    assert core_log._drops(base.log) is drops and core_log._drops(string.log) is drops
    engine_reports()
    from_engine = [list(s.records) for s in sinks]
    for s in sinks:
        s.records.clear()
    python_reports()
    from_python = [list(s.records) for s in sinks]
    assert from_engine == from_python
    # Each None and unreadable date gives its cast warning, each cut its deprecation.
    expected = 0 if drops else 3 + 4
    if name == "a handler of the module logger":
        expected = 3  # the string module's reports reach no handler but the last resort's
    assert sum(len(r) for r in from_engine) == expected


@pytest.mark.parametrize("last_resort, raise_exceptions, written", [
    (logging.lastResort, True, True),
    (None, False, False),
])
def test_without_any_handler_the_last_resort_writes_as_for_python(last_resort, raise_exceptions, written,
                                                                 tolvara_logger, monkeypatch, capsys):
    monkeypatch.setattr(logging, "lastResort", last_resort)
    monkeypatch.setattr(logging, "raiseExceptions", raise_exceptions)
    assert core_log._drops(string.log) is not written
    engine_reports()
    from_engine = capsys.readouterr().err
    python_reports()
    assert from_engine == capsys.readouterr().err
    assert from_engine.count(SUBSTRING_TEXT) == (4 if written else 0)


def test_a_handler_that_switches_logging_off_stops_the_later_records_of_the_same_call(tolvara_logger):
    seen = []

    class Once(logging.Handler):
        def emit(self, record):
            seen.append(record.getMessage())
            logging.disable(logging.WARNING)

    tolvara_logger.addHandler(Once())
    expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
    assert seen == [SUBSTRING_TEXT]
    logging.disable(logging.NOTSET)
    expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
    assert seen == [SUBSTRING_TEXT] * 2


def test_a_level_changed_between_calls_applies_to_the_next_call(tolvara_logger):
    h = Collect()
    tolvara_logger.addHandler(h)
    module = logging.getLogger(STRING)
    for level, count in [(logging.ERROR, 0), (logging.WARNING, 4), (logging.ERROR, 0), (logging.NOTSET, 4)]:
        module.setLevel(level)
        h.records.clear()
        expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
        assert len(h.records) == count, level


class Recorder:
    def __init__(self):
        self.calls = []

    def warning(self, text):
        self.calls.append(text)

    deprecated = warning


class Derived(core_log.Logger):
    def _write(self, text):
        self.recorder.warning(text)


def derived(rec):
    log = Derived(name=STRING)
    log.recorder = rec
    return log


def with_instance_method(rec):
    log = core_log.Logger(name=STRING)
    log.deprecated = rec.deprecated
    return log


@pytest.mark.parametrize("make", [lambda rec: rec, derived, with_instance_method],
                         ids=["an object of its own", "a derived Logger", "a method bound on the instance"])
def test_a_logger_of_its_own_receives_every_report_whatever_logging_drops(make, tolvara_logger, monkeypatch):
    logging.disable(logging.CRITICAL)
    rec = Recorder()
    monkeypatch.setattr(string, "log", make(rec))
    assert not core_log._drops(string.log)
    expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
    assert rec.calls == [SUBSTRING_TEXT] * 4


def test_a_logging_method_replaced_on_the_class_sees_every_report(tolvara_logger, monkeypatch):
    logging.disable(logging.CRITICAL)
    calls = []
    monkeypatch.setattr(core_log.Logger, "deprecated", lambda self, text: calls.append(text))
    expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
    assert calls == [SUBSTRING_TEXT] * 4


def test_another_record_factory_sees_every_record_a_handler_would_not_take(tolvara_logger):
    made = []
    stock = logging.getLogRecordFactory()

    def factory(*args, **kwargs):
        record = stock(*args, **kwargs)
        made.append(record.getMessage())
        return record

    handler_on("tolvara", logging.ERROR)(tolvara_logger, [])
    logging.setLogRecordFactory(factory)
    try:
        expression.Expression().solve("substring(s, 1, 4)", {"s": TEXTS})
    finally:
        logging.setLogRecordFactory(stock)
    assert made == [SUBSTRING_TEXT] * 4


def test_a_handler_added_during_a_call_receives_the_calls_later_reports(tolvara_logger, monkeypatch):
    # Logging is off when the call starts: it learns that its reports are
    # dropped. A signal handler, run at one of the call's polls for Ctrl-C,
    # switches logging on and adds a handler, which takes the reports made
    # after the next poll, as it would in a Python loop.
    n = 400_000
    h = Collect()

    def switch_on(signum, frame):
        logging.disable(logging.NOTSET)
        tolvara_logger.addHandler(h)

    def arm():
        # Called by the formula just before the long call: the signal comes
        # a little later, while the call runs.
        signal.setitimer(signal.ITIMER_REAL, 0.002)

    monkeypatch.setitem(base.get_functions(), "arm", arm)
    previous = signal.signal(signal.SIGALRM, switch_on)
    logging.disable(logging.WARNING)
    try:
        result = interpreter.evaluate_expression("cast_date(a, arm())", {"a": np.array(["x"] * n)})
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert len(result) == n
    assert h.records, "no report reached the handler added during the call"
    assert {message for _, _, message in h.records} == {CAST_TEXT.format("x", "numpy.str_")}
