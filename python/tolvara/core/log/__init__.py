"""The platform's logger: each reporting module makes one `Logger` named after
its dotted module name and binds it as its `log`.

Both kinds of report reach Python's `logging` as warnings of the logger of that
name, their text unchanged. The engine's own reports (the built-ins written in
C++) go through the reporting module's `log` too, so a logger bound in its place
receives them."""
import logging


class Logger:
    """Reports of one module, written to `logging.getLogger(name)`."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return f"{type(self).__name__}(name={self.name!r})"

    def _write(self, text):
        # One rule for both reports: a warning of the module's logger, the text
        # unformatted (a "%" in it is no placeholder).
        logging.getLogger(self.name).warning(text)

    def warning(self, text):
        """A value was forced to a default, or something else the caller should know."""
        self._write(text)

    def deprecated(self, text):
        """A superseded feature was used; `text` names it and its replacement."""
        self._write(text)


# What `_drops` trusts to behave as the standard library's own: any other
# method or record factory might do something with a report whatever its level.
_OWN_METHODS = {name: Logger.__dict__[name] for name in ("warning", "deprecated", "_write")}
_LOGGING_METHODS = ("warning", "isEnabledFor", "_log", "makeRecord", "handle", "callHandlers")


_LOGGING_METHOD_NAMES = frozenset(_LOGGING_METHODS)


# The engine asks `_drops` again at each of its polls for Ctrl-C while a column
# reports, so both tests are plain loops over what they compare.
def _stock(log):
    if type(log) is not Logger:
        return False
    state = vars(log)
    if len(state) != 1 or "name" not in state:
        return False
    own = Logger.__dict__
    for name, f in _OWN_METHODS.items():
        if own.get(name) is not f:
            return False
    return True


def _stock_logging(logger):
    cls = type(logger)
    if cls is not logging.Logger:
        for name in _LOGGING_METHODS:
            if getattr(cls, name) is not getattr(logging.Logger, name):
                return False
    return vars(logger).keys().isdisjoint(_LOGGING_METHOD_NAMES)


def _drops(log):
    """Whether `log` would hand any report, whatever its text, to no handler.

    The engine asks before it makes a report's text, once per call of a
    built-in that may report once per element. True only for a `Logger` and a
    logger of `logging` as they come, when `logging` decides so for a warning:
    the logger is not enabled for it (its level, `logging.disable`), or
    `callHandlers` would find no handler whose level takes it and no last
    resort. Anything that could see the record first (a filter of the logger,
    another record factory) makes it False, as does any handler that takes
    warnings, filters or not."""
    if not _stock(log):
        return False
    logger = logging.getLogger(log.name)
    if not _stock_logging(logger):
        return False
    if not logger.isEnabledFor(logging.WARNING):
        return True
    if logger.filters or logging.getLogRecordFactory() is not logging.LogRecord:
        return False
    found = 0
    c = logger
    while c:
        for handler in c.handlers:
            found += 1
            if logging.WARNING >= handler.level:
                return False
        c = c.parent if c.propagate else None
    if found:
        return True
    if logging.lastResort:
        return logging.WARNING < logging.lastResort.level
    # Python writes "No handlers could be found" once.
    return not logging.raiseExceptions or logger.manager.emittedNoHandlerWarning
