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


def _stock(log):
    return (type(log) is Logger and vars(log).keys() == {"name"}
            and all(Logger.__dict__.get(name) is f for name, f in _OWN_METHODS.items()))


def _stock_logging(logger):
    return (all(getattr(type(logger), name) is getattr(logging.Logger, name) for name in _LOGGING_METHODS)
            and not vars(logger).keys() & set(_LOGGING_METHODS))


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
