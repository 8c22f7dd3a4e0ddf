"""The Python check of `make format-check`: pyflakes over the package
(python/), the tests (src/), the benchmarks and the scripts.

Every report fails the check but one: a module of the package may import a
name it does not use, to hand it on (the platform's modules hold such names,
and the engine reads some of them there), and says so with `# noqa: F401`
(flake8's name for that report) on the line pyflakes names. A marker that
excuses no report fails too, so every marker left is needed.

    python3 scripts/python_check.py     (Debian's Python: python3-pyflakes)
"""
import io
import os
import pathlib
import re
import sys
import tokenize

from pyflakes import api, messages, reporter

FOLDERS = ("python", "src", "bench", "scripts")
MARKER = re.compile(r"#\s*noqa\b(?P<codes>.*)", re.IGNORECASE)


class Reports(reporter.Reporter):
    """pyflakes' reports kept; a file it cannot read is printed at once."""

    def __init__(self):
        super().__init__(sys.stdout, sys.stdout)
        self.found = []
        self.unreadable = 0

    def unexpectedError(self, filename, msg):
        self.unreadable += 1
        super().unexpectedError(filename, msg)

    def syntaxError(self, filename, msg, lineno, offset, text):
        self.unreadable += 1
        super().syntaxError(filename, msg, lineno, offset, text)

    def flake(self, message):
        self.found.append(message)


def markers(path):
    """{line: the codes after `noqa`} of the file's comments (not its strings)."""
    source = pathlib.Path(path).read_text(encoding="utf-8")
    found = {}
    for token in tokenize.generate_tokens(io.StringIO(source).readline):
        if token.type == tokenize.COMMENT and (m := MARKER.search(token.string)):
            found[token.start[0]] = m["codes"].strip()
    return found


def main():
    os.chdir(pathlib.Path(__file__).resolve().parent.parent)
    files = sorted(str(p) for folder in FOLDERS for p in pathlib.Path(folder).rglob("*.py"))
    reports = Reports()
    for path in files:
        api.checkPath(path, reports)
    marked = {path: markers(path) for path in files}
    failures = reports.unreadable
    excused = set()
    for message in sorted(reports.found, key=lambda m: (m.filename, m.lineno)):
        codes = marked[message.filename].get(message.lineno)
        if isinstance(message, messages.UnusedImport) and codes == ": F401":
            excused.add((message.filename, message.lineno))
            continue
        print(message)
        failures += 1
    for path in files:
        for line, codes in marked[path].items():
            if (path, line) not in excused:
                what = "names no report pyflakes makes here" if codes == ": F401" else "is not `# noqa: F401`"
                print(f"{path}:{line}: the marker `# noqa{codes}` {what}")
                failures += 1
    if failures:
        print(f"the Python check: {failures} to mend above (pyflakes; `# noqa: F401` only on an import handed on)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
