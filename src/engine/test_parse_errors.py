"""The engine's parse errors against lark's, raised by the same `Lark` object.

`interpreter.parser` is lark's `Lark` built from the grammar; its `parse` runs
the engine, and `lark.Lark.parse` on it runs lark's own parser over the same
tables. Lark fills the expected sets from those tables, whose order one `Lark`
fixes and another may not, so the engine's error and lark's are compared on the
very same object: class, attributes, the iteration order of every set, the
message text, the parser state and the interactive parser."""

from copy import copy

import lark
import pytest
from lark.lexer import Token as LarkToken
from lark.parsers.lalr_interactive_parser import InteractiveParser
from lark.parsers.lalr_parser import ParserState

import expression
from tolvara.sdk.engines.expression import interpreter

from test_lark_classes import run_without_lark
from test_parser_oracle import FORMULAS, HAND_PICKED_FORMULAS

PARSER = interpreter.parser
ENGINE = expression.Expression()


def larks_error(text):
    try:
        lark.Lark.parse(PARSER, text)
    except lark.exceptions.UnexpectedInput as error:
        return error
    return None


def engines_error(text):
    try:
        ENGINE.parser(text)
    except lark.exceptions.UnexpectedInput as error:
        return error
    raise AssertionError(f"{text!r} parsed")


def token(t):
    return None if t is None else (t.type, str(t), t.start_pos, t.line, t.column, t.end_line, t.end_column, t.end_pos)


def value(v):
    if isinstance(v, lark.Tree):
        return (repr(v.data), [value(c) for c in v.children])
    return token(v)


def described(error):
    """Everything lark's error tells, with each set as the list its iteration gives."""
    out = {"class": type(error).__name__, "message": str(error), "line": error.line, "column": error.column,
           "pos_in_stream": error.pos_in_stream, "considered_rules": error.considered_rules,
           "token_history": None if error.token_history is None else [token(t) for t in error.token_history]}
    if isinstance(error, lark.exceptions.UnexpectedToken):
        out.update(token=token(error.token), expected=list(error.expected), accepts=list(error.accepts))
    else:
        out.update(char=error.char, allowed=list(error.allowed), considered_tokens=error.considered_tokens)
    state = error.state
    out["state"] = (state.state_stack, [value(v) for v in state.value_stack], state.position)
    ip = error.interactive_parser
    lexer = ip.lexer_thread.state
    out["interactive"] = (list(ip.choices()), list(ip.accepts()), ip.parser_state is state,
                          lexer.text, lexer.line_ctr.char_pos, lexer.line_ctr.column, token(lexer.last_token))
    return out


REFUSED = [text for text in HAND_PICKED_FORMULAS + FORMULAS if larks_error(text) is not None]
SLICES = 10


def test_the_parser_is_larks_lark_and_parses_with_the_engine():
    assert isinstance(PARSER, lark.Lark) and ENGINE.parser == PARSER.parse
    tree = PARSER.parse("f(x, 'y') + -1")
    assert type(tree) is expression.Tree and tree == lark.Lark.parse(PARSER, "f(x, 'y') + -1")
    assert PARSER.options.parser == "lalr" and PARSER.parse("x", start="start") == PARSER.parse("x")
    assert {t.name for t in PARSER.terminals} >= {"NAME", "NUMBER", "WS_INLINE", "ESCAPED_STRING_DOUBLE"}


@pytest.mark.sweep
@pytest.mark.parametrize("part", range(SLICES))
def test_refusals_are_larks_in_every_attribute_and_order(part):
    checked = 0
    for text in REFUSED[part::SLICES]:
        theirs, ours = larks_error(text), engines_error(text)
        assert isinstance(ours, type(theirs)) and isinstance(ours, getattr(expression, type(theirs).__name__))
        assert described(ours) == described(theirs), text
        checked += 1
    assert checked > 500 // SLICES


@pytest.mark.parametrize("text, cls, history", [
    ("a $", "UnexpectedCharacters", [("NAME", "a")]),
    ("$", "UnexpectedCharacters", None),
    ("1 2", "UnexpectedToken", [("NUMBER", "1")]),
    ("a not b", "UnexpectedToken", [("NOT", "not")]),
    (")", "UnexpectedToken", [None]),
    ("x + y +", "UnexpectedToken", None),
    ("", "UnexpectedToken", None),
])
def test_the_kinds_of_refusal(text, cls, history):
    error = engines_error(text)
    assert type(error).__name__ == cls
    assert error.token_history == (history and [t and LarkToken(*t) for t in history])
    assert isinstance(error.state, ParserState) and isinstance(error.interactive_parser, InteractiveParser)
    assert error.considered_rules is None
    sets = [error.allowed] if cls == "UnexpectedCharacters" else [error.expected, error.accepts]
    assert all(type(s) is set and s for s in sets) and "WS_INLINE" not in sets[0]
    if history is not None:
        assert str(error).endswith(f"Previous tokens: {error.token_history!r}\n" if cls == "UnexpectedToken"
                                   else f"Previous tokens: {error.token_history[0]!r}\n")


def test_the_interactive_parser_resumes_from_the_failure():
    error = engines_error("f(1, 2")
    ip = error.interactive_parser
    assert {"COMMA", "RPAR"} <= ip.accepts()
    fixed = copy(ip)
    fixed.feed_token(LarkToken("RPAR", ")"))
    tree = fixed.feed_eof()
    assert tree == PARSER.parse("f(1, 2)")


def test_match_examples_tells_errors_apart_by_state():
    examples = {"unclosed call": ["f(1", "g(x, y"], "two operands": ["1 2", "x y"], "dangling operator": ["1 +"]}
    for text, label in [("h(2, 3", "unclosed call"), ("a b", "two operands"), ("x * 2 +", "dangling operator")]:
        assert engines_error(text).match_examples(PARSER.parse, examples) == label, text


def test_inspection_is_made_on_first_use_only():
    error = engines_error("x + (1, 2)")
    assert not {"state", "interactive_parser", "expected", "_accepts"} & set(vars(error))
    assert error.state is error.interactive_parser.parser_state
    assert {"state", "interactive_parser"} <= set(vars(error))
    with pytest.raises(AttributeError):
        error.no_such_attribute


def test_a_users_own_errors_take_larks_signatures():
    tok = expression.Token("NAME", "x", 0, 1, 1)
    error = expression.UnexpectedToken(tok, {"PLUS"})
    assert error.expected == {"PLUS"} and error.token is tok and error.line == 1
    assert str(error) == str(lark.exceptions.UnexpectedToken(tok, {"PLUS"}))
    error = expression.UnexpectedCharacters("a $", 2, 1, 3, allowed={"PLUS"})
    assert str(error) == str(lark.exceptions.UnexpectedCharacters("a $", 2, 1, 3, allowed={"PLUS"}))


def test_the_parser_builds_larks_tables_on_first_need_only():
    out = run_without_lark("""
        import lark
        import expression
        from tolvara.sdk.engines.expression import interpreter
        engine = expression.Expression()
        assert isinstance(interpreter.parser, lark.Lark)
        assert engine.solve("1 + 2", {}) == 3 and engine.parser("x") == interpreter.parser.parse("x")
        try:
            engine.solve("1 +", {})
        except expression.UnexpectedToken as e:
            error = e
        assert not engine.is_valid_expression("1 2")
        assert "_built" not in vars(interpreter.parser), "the tables were built"
        assert "$END" in str(error) and vars(interpreter.parser)["_built"]
        import pickle
        assert pickle.loads(pickle.dumps(interpreter.parser)) is interpreter.parser
        print("ok")
    """)
    assert out.returncode == 0 and out.stdout == "ok\n", out.stderr


WITHOUT_LARK = """
    import sys
    sys.modules["lark"] = None
    import expression
    from tolvara.sdk.engines.expression import interpreter
    from tolvara.sdk.engines.expression._lark import ParserState
    engine = expression.Expression()
    rows = []
    for text in ["a $", "1 2", "x + y +", ")", "f(1, 2"]:
        try:
            engine.parser(text)
        except expression.UnexpectedInput as e:
            sets = [e.allowed] if isinstance(e, expression.UnexpectedCharacters) else [e.expected, e.accepts]
            assert all(type(s) is set for s in sets), text
            assert isinstance(e.state, ParserState) and e.interactive_parser is None and e.considered_rules is None
            assert e.state == e.state.copy() and e.state.position == e.state.state_stack[-1]
            rows.append((type(e).__name__, str(e).splitlines()[0], e.token_history and
                         [t and str(t) for t in e.token_history], sorted(sets[-1]), len(e.state.value_stack)))
    print(rows)
"""


def test_without_lark_the_stand_ins_carry_the_same_facts():
    out = run_without_lark(WITHOUT_LARK)
    assert out.returncode == 0, out.stderr
    rows = []
    for text in ["a $", "1 2", "x + y +", ")", "f(1, 2"]:
        e = engines_error(text)
        sets = [e.allowed] if isinstance(e, expression.UnexpectedCharacters) else [e.expected, e.accepts]
        rows.append((type(e).__name__, str(e).splitlines()[0], e.token_history and
                     [t and str(t) for t in e.token_history], sorted(sets[-1]), len(e.state.value_stack)))
    assert out.stdout == f"{rows}\n"


@pytest.mark.parametrize("text", ["a $", "1 2", "x + y +"])
def test_a_refusal_pickles_with_its_sets_and_message(text):
    import pickle
    error = engines_error(text)
    copy_ = pickle.loads(pickle.dumps(error))
    assert type(copy_) is type(error) and str(copy_) == str(error)
    assert (copy_.line, copy_.column, copy_.pos_in_stream, copy_.token_history) == (
        error.line, error.column, error.pos_in_stream, error.token_history)
    sets = ["allowed"] if isinstance(error, expression.UnexpectedCharacters) else ["expected", "accepts", "token"]
    assert all(getattr(copy_, name) == getattr(error, name) for name in sets)
    assert copy_.state is None and copy_.interactive_parser is None
