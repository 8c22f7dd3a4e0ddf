"""The C++ parser against lark's LALR parser built from the same grammar text.

For every formula, generated or mutated with a fixed seed, both must agree on
acceptance, on the tree (node kinds, token kinds, texts and positions) and, for
a refusal, on the error class, the offending token or character, its position,
the expected sets and the message (whose list of expected terminals lark prints
in set order, so it is compared as a set).
"""

import random

import lark
import pytest
from expression import _internals as internals

GRAMMAR = internals.EXPRESSION_GRAMMAR
LARK = lark.Lark(GRAMMAR, parser="lalr")


def _token(t, full=True):
    if full:
        return ("TOKEN", t.type, str(t), t.start_pos, t.line, t.column, t.end_line, t.end_column, t.end_pos)
    return ("TOKEN", t.type, str(t), t.start_pos, t.line, t.column)


def _tree(node):
    if isinstance(node, lark.Token):
        return _token(node)
    return (str(node.data), [_tree(c) for c in node.children])


def _message(text):
    """The message with its expected-terminal lines in a fixed order."""
    lines = text.split("\n")
    out, block = [], []
    for line in lines:
        if line.startswith("\t* "):
            block.append(line)
            continue
        if block:
            out.extend(sorted(block))
            block = []
        out.append(line)
    out.extend(sorted(block))
    return "\n".join(out)


def lark_result(text):
    try:
        return _tree(LARK.parse(text))
    except lark.exceptions.UnexpectedToken as e:
        history = None if e.token_history is None else [h and _token(h, False) for h in e.token_history]
        return ("error", "UnexpectedToken", _token(e.token, False), e.line, e.column, e.pos_in_stream,
                sorted(e.expected), sorted(e.accepts or ()), _message(str(e)), None, history)
    except lark.exceptions.UnexpectedCharacters as e:
        history = None if e.token_history is None else [h and _token(h, False) for h in e.token_history]
        return ("error", "UnexpectedCharacters", None, e.line, e.column, e.pos_in_stream,
                sorted(e.allowed), [], _message(str(e)), e.char, history)


def ours(text):
    r = internals.parse_tree(text)
    if r[0] != "error":
        return r
    _, cls, token, line, column, pos, expected, accepts, message, char, history = r
    if token is not None:
        token = token[:6]
    if history is not None:
        history = [h and h[:6] for h in history]
    if cls == "UnexpectedCharacters" and not expected:
        expected = ["<END-OF-FILE>"]
    return ("error", cls, token, line, column, pos, sorted(expected), sorted(accepts), _message(message), char,
            history)


# --- formula generation -------------------------------------------------------

NAMES = ["x", "y", "X", "abc", "_a1", "my_var", "true", "false", "none", "TRUE", "index", "notx", "inx", "iff",
         "orange", "andy", "Trueish", "Nonesuch", "elsewhere", "round", "sum", "concatenate", "to_upper"]
KEYWORD_NAMES = ["not", "in", "if", "else", "or", "and", "True", "False", "None"]
NUMBERS = ["0", "1", "2", "42", "12.5", "1.", ".5", "0.0", "1e5", "1E-3", "1.5e+2", "007", "3.e2", ".5e1"]
STRINGS = ['"a"', '"Hello"', '""', '"a\\"b"', '"\\\\"', '"it\'s"', "'v'", "'my_var'", "'True'", "'it\\'s'",
           "`b`", "`with space`", "'\\\\'", '"é ü"']
BINARY = ["+", "-", "*", "/", "//", "%", "==", "!=", "<=", "<", ">=", ">", "in", "not in", "and", "or"]
SPACES = ["", " ", " ", " ", "  ", "\t"]


def gen_expr(rng, depth):
    """A formula of the language as a list of pieces (tokens and spaces)."""
    if depth <= 0 or rng.random() < 0.25:
        return [rng.choice([rng.choice(NAMES), rng.choice(NUMBERS), rng.choice(STRINGS),
                            rng.choice(["True", "False", "None"])])]
    kind = rng.randrange(8)
    if kind <= 2:
        return gen_expr(rng, depth - 1) + [rng.choice(BINARY)] + gen_expr(rng, depth - 1)
    if kind == 3:
        return [rng.choice(["-", "+", "not", "--", "-+"])] + gen_expr(rng, depth - 1)
    if kind == 4:
        return gen_expr(rng, depth - 1) + ["if"] + gen_expr(rng, depth - 1) + ["else"] + gen_expr(rng, depth - 1)
    if kind == 5:
        return ["("] + gen_expr(rng, depth - 1) + [")"]
    args = []
    for i in range(rng.randrange(4)):
        if i:
            args.append(",")
        args += gen_expr(rng, depth - 1)
    if kind == 6:
        return [rng.choice(NAMES), "("] + args + [")"]
    return ["["] + args + ["]"]


def join(rng, pieces):
    out = []
    for p in pieces:
        out.append(p)
        out.append(rng.choice(SPACES))
    return "".join(out).strip(" ") if rng.random() < 0.7 else "".join(out)


JUNK = ["=", "&", "**", ".", "\n", "@", "é", '"unterminated', "'", "`", "!", "[", "]", "(", ")", ",", "not", "in",
        "\r", "$", "1..2", "\U0001f600", "\u00a0", "a.b", "\\", "\x00", "if", "else", "1e", "..", " "]


def mutate(rng, pieces):
    pieces = list(pieces)
    for _ in range(rng.randrange(1, 3)):
        op = rng.randrange(4)
        i = rng.randrange(len(pieces) + 1)
        if op == 0 and pieces:
            del pieces[min(i, len(pieces) - 1)]
        elif op == 1:
            pieces.insert(i, rng.choice(JUNK + BINARY + KEYWORD_NAMES))
        elif op == 2 and pieces:
            j = min(i, len(pieces) - 1)
            pieces.insert(j, pieces[j])
        else:
            pieces.insert(i, rng.choice(NAMES + NUMBERS + STRINGS))
    return pieces


def char_mutate(rng, text):
    chars = list(text)
    for _ in range(rng.randrange(1, 3)):
        i = rng.randrange(len(chars) + 1)
        if chars and rng.random() < 0.5:
            del chars[min(i, len(chars) - 1)]
        else:
            chars.insert(i, rng.choice("()[],+-*/%=<>!\"'`\\ \t.eE0_xn"))
    return "".join(chars)


def keyword_soup(rng):
    pool = KEYWORD_NAMES + ["x", "y", "1", "(", ")", "[", "]", ",", "-", "+", "==", "<"]
    words = [rng.choice(pool) for _ in range(rng.randrange(1, 7))]
    return "".join(w + rng.choice(["", "", " ", "\t"]) for w in words)


def formulas():
    rng = random.Random(20261212)
    out = []
    for _ in range(3000):
        pieces = gen_expr(rng, rng.randrange(1, 5))
        out.append(join(rng, pieces))
        out.append(join(rng, mutate(rng, pieces)))
        out.append(char_mutate(rng, join(rng, pieces)))
    out += [keyword_soup(rng) for _ in range(3000)]
    return out


FORMULAS = formulas()

# The documented example formulas and chosen edge texts: refusals, stray
# whitespace, and nesting deep enough to test the parser's stack.
HAND_PICKED_FORMULAS = [
    "1", "1.2", "None", "True", "False", "true", "my_var", "'my_var'", "`my var`", '"hello"', "[]", "[1]",
    "[None, None, None]", "[True, not False, True]", "[1, -2, -3]", "['a', 'b', 'c']",
    '[None, True, False, 0, 0.0, 1, -1, 1.1, -1.1, "Hello", a, \'b\']', "today()", "concatenate(1)",
    "concatenate(1, 2, 3)", 'to_upper("hello")', "round(a, 'b')", "sum([1, -2, 3.3])", "1 + round(a, 1)",
    "2 - -3", "1 + 1 * 2", "(1 + 1) / 2", "(2 * (2 + 2)) / 2", "a + [1.1, -2.2, -3.3]", "[-1.1, 0] + a",
    "not False", "1 in [1, 2, 3]", "1 not in [1, 2, 3]", "1 > 2 or True", "1 if True else 2",
    "2 if 1 < sum([1,2]) in [1,True] else 3", "X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]",
    "((1 + 2) * (3 + 4) // 2) % 5", "True and True and False", "1 == 1 == 2", "1 if True else 2 if False else 3",
    "--5", "+(+5)", "not a in b", "X+1 if True else Y+1", "[-not 3]", "[-(not 3)]", "[not 3]", "[(4<1)]",
    "[1,2[]]", "[1,2,[]]", "x + y +", "a = 1", "a[0]", "'True'", "a & b", "a ** 2", "a.b", "1.e5", "",
    "   ", "x andy", "a notin b", "-not", "a not  \t in b", "\n", "x\n", "a\tb", "'unterminated", "\"a\nb\"",
]


HAND_PICKED_FORMULAS += [
    "(" * 400 + "1" + ")" * 400, "1" + "+1" * 400, "-" * 400 + "1", "x" + " or x" * 400,
    "[" * 200 + "]" * 200, "f(" * 200 + ")" * 200, "(" * 400 + "1" + ")" * 399,
]


@pytest.mark.parametrize("text", HAND_PICKED_FORMULAS)
def test_documented_formulas_agree_with_lark(text):
    assert ours(text) == lark_result(text)


# The corpus in interleaved slices, so that parallel workers share it; a count
# prime to the three kinds FORMULAS interleaves puts all three in every slice.
SLICES = 10


@pytest.mark.sweep
@pytest.mark.parametrize("part", range(SLICES))
def test_generated_and_mutated_formulas_agree_with_lark(part):
    accepted = refused = 0
    for text in FORMULAS[part::SLICES]:
        expected = lark_result(text)
        assert ours(text) == expected, text
        if expected[0] == "error":
            refused += 1
        else:
            accepted += 1
    # Each slice, and so the corpus, exercises both sides substantially.
    assert accepted > 2000 // SLICES and refused > 2000 // SLICES


class _Collector(lark.visitors.Visitor_Recursive):
    def __init__(self):
        self.nodes = []

    def __default__(self, tree):
        self.nodes.append(tree)


def test_node_listing_is_larks_topdown_walk():
    checked = 0
    for text in HAND_PICKED_FORMULAS[:60] + FORMULAS[:3000]:
        try:
            tree = LARK.parse(text)
        except lark.exceptions.UnexpectedInput:
            continue
        collector = _Collector()
        collector.visit_topdown(tree)
        assert internals.tokenize_kinds(text) == [str(n.data) for n in collector.nodes], text
        checked += 1
    assert checked > 1000


def test_grammar_text_builds_the_documented_terminals():
    names = {t.name for t in LARK.terminals}
    for n in ["NAME", "NUMBER", "ESCAPED_STRING_SINGLE", "ESCAPED_STRING_BACKTICKS", "ESCAPED_STRING_DOUBLE",
              "WS_INLINE"]:
        assert n in names
    assert LARK.options.parser == "lalr"
