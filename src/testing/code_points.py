"""Texts for sweeps against the host's str methods.

Full sweeps cover every code point the host's Unicode database assigns (its
version is the one both sides share). Under the sanitizer build, which the
Makefile marks with EXPR_SANITIZED, a spread-out sample keeps the run short.
"""
import random
import sys
import unicodedata

from sweeps import sanitized

# Characters of each of the host's storage kinds, with the Latin-1 ones that
# case mappings and whitespace treat specially (ß, ÿ, µ, NEL, NBSP) and the
# two signs among its letters (×, ÷): the alphabets of the suites' random texts.
ASCII = "aZ09 !~\t\x1c\x7f"
LATIN1 = "\xdf\xff\xb5\x85\xa0\xe9\xc9\x80\xd7\xf7"
WIDE = "\u0100\u20ac\U0001f600"


def assigned_code_points():
    """Every assigned code point but surrogates (one in 97 under the sanitizer).

    NUL is left out: numpy's text arrays drop trailing NULs, so "\x00" comes back as "".
    """
    step = 97 if sanitized() else 1
    return [chr(c) for c in range(1, sys.maxunicode + 1, step)
            if not 0xD800 <= c <= 0xDFFF and unicodedata.category(chr(c)) != "Cn"]


def mixed_texts(count=20000, seed=7):
    """Short texts mixing ASCII, cased letters of other scripts, marks and punctuation."""
    rng = random.Random(seed)
    pool = [c for c in assigned_code_points() if unicodedata.category(c)[0] in "LMNPZ"]
    ascii_pool = [chr(c) for c in range(32, 127)] + ["\t", "\n"]
    n = count // 10 if sanitized() else count
    return ["".join(rng.choice(pool if rng.random() < 0.4 else ascii_pool) for _ in range(rng.randint(0, 8)))
            for _ in range(n)]
