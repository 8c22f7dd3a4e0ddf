#!/usr/bin/env python3
"""Lists the project's own includes that a file does not use.

A header counts as used when the including file names anything the header
declares: a type, an alias, an enumerator, a macro, or a function, variable or
member declared at namespace or class scope, in the header or in a project
header it includes. Names are read from the source
text, so the check is quick and needs no compiler; it errs on the side of
"used" (a name spelt alike in the file counts), so it never asks to drop an
include that is needed, only misses a few that are not.

A file's own header (x.cpp and x.hpp, x_test.cpp and x.hpp) is never flagged.
Exits 1 and prints "file: include" lines when it finds any.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src")

KEYWORDS = set("""
alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class concept const
consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default delete do
double dynamic_cast else enum explicit export extern false final float for friend goto if inline int long
mutable namespace new noexcept not nullptr operator or override private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void
volatile wchar_t while int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t size_t
std expr
""".split())

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
WORD = re.compile(r"[A-Za-z_]\w*")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def strip(text):
    text = COMMENT.sub(" ", text)
    return STRING.sub('""', text)


def declared_names(text):
    """The names a header declares, read with a stack of the braces it opens:
    only text at namespace, class or enum scope declares (a function's body
    does not)."""
    names = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, re.M))
    text = strip(text)
    text = re.sub(r"^\s*#[^\n]*(?:\\\n[^\n]*)*", " ", text, flags=re.M)
    scopes = []  # "ns", "class", "enum", "block" for each open brace
    statement = []  # the tokens since the last ; { or } at this scope
    paren = 0
    for token in re.finditer(r"[A-Za-z_]\w*|::|[{}();=\[\]<>,]|\S", text):
        t = token.group()
        declaring = all(s in ("ns", "class", "enum") for s in scopes)
        if t == "(":
            if declaring and paren == 0 and statement and WORD.fullmatch(statement[-1]):
                names.add(statement[-1])  # a function (or a constructor, an operator's type)
            paren += 1
            statement.append(t)
        elif t == ")":
            paren = max(paren - 1, 0)
            statement.append(t)
        elif t == "{" and paren == 0:
            words = [w for w in statement if WORD.fullmatch(w)]
            if "namespace" in words or (len(words) >= 2 and words[0] == "extern"):
                kind = "ns"
            elif "enum" in words:
                kind = "enum"
            elif any(w in ("class", "struct", "union") for w in words) and "(" not in statement:
                kind = "class"
            else:
                kind = "block"
            if declaring:
                take_declarator(statement, names)
            scopes.append(kind)
            statement = []
        elif t == "}" and paren == 0:
            if scopes:
                scopes.pop()
            statement = []
        elif t in (";", ",") and paren == 0:
            if declaring:
                take_declarator(statement, names, enum=bool(scopes) and scopes[-1] == "enum")
            if t == ";" or (scopes and scopes[-1] == "enum"):
                statement = []
            else:
                statement = [w for w in statement[:1]]
        elif t == "=" and paren == 0 and declaring:
            take_declarator(statement, names, enum=bool(scopes) and scopes[-1] == "enum")
            statement.append(t)
        else:
            statement.append(t)
    return {n for n in names if n not in KEYWORDS}


def take_declarator(statement, names, enum=False):
    """The name a declaration introduces: the type after class/struct/enum, the
    alias of using/typedef, an enumerator, else the last word before = ; or {."""
    words = [w for w in statement if WORD.fullmatch(w)]
    if not words:
        return
    for i, w in enumerate(words[:-1]):
        if w in ("class", "struct", "union", "enum", "concept"):
            nxt = words[i + 1]
            if nxt == "class" and i + 2 < len(words):
                nxt = words[i + 2]
            names.add(nxt)
    if words[0] == "using" and len(words) >= 2:
        names.add(words[1] if "=" in statement or words[1] != "namespace" else "")
    if "=" in statement:
        before = statement[:statement.index("=")]
        wb = [w for w in before if WORD.fullmatch(w)]
        if wb:
            names.add(wb[-1])
        return
    if enum or statement[-1] in ("]",) or WORD.fullmatch(statement[-1]):
        last = [w for w in statement if WORD.fullmatch(w)]
        if last:
            names.add(last[-1])


def names_through(header, root, cache, seen):
    """What a header declares, and what the project headers it includes do:
    a header that brings another one's names in for its users (array.hpp its
    columns) is used when those names are."""
    if header in cache:
        return cache[header]
    seen.add(header)
    with open(header, encoding="utf-8") as f:
        text = f.read()
    names = set(declared_names(text))
    for include in INCLUDE.findall(text):
        inner = os.path.join(root, include)
        if os.path.exists(inner) and inner not in seen:
            names |= names_through(inner, root, cache, seen)
    cache[header] = names
    return names


def own_header(path, include):
    stem = os.path.splitext(os.path.basename(path))[0]
    for suffix in ("_test", "_bench"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
    return os.path.splitext(os.path.basename(include))[0] == stem


def main():
    root = os.path.normpath(ROOT)
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.join(folder, n) for n in names if n.endswith((".cpp", ".hpp"))]
    cache = {}
    found = []
    for path in sorted(files):
        with open(path, encoding="utf-8") as f:
            raw = f.read()
        body = strip(INCLUDE.sub(" ", raw))
        used = set(WORD.findall(body))
        for include in INCLUDE.findall(raw):
            header = os.path.join(root, include)
            if not os.path.exists(header) or own_header(path, include):
                continue
            names = names_through(header, root, cache, set())
            if names and not names & used:
                found.append(f"{os.path.relpath(path, os.path.dirname(root))}: {include}")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
