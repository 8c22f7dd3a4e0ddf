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
