"""Parse trees and parse errors as the engine hands them out, published as
`expression.Tree`, `expression.Token`, ...

When lark can be imported the classes derive from lark's own, so code written
against lark works on the engine's trees and errors unchanged:
`except lark.exceptions.LarkError`, `isinstance(tree, lark.Tree)`, lark's
`Transformer`, `Visitor` and `Interpreter`, and tokens that compare with
lark's both ways. Lark is never required: without it the classes stand alone,
shaped like lark's.
"""
import threading
from copy import deepcopy

import _expression
from tolvara.sdk.engines.expression.grammar import EXPRESSION_GRAMMAR

try:
    import lark as _lark
    import lark.exceptions as _lark_errors
    import lark.visitors as _lark_visitors
except ImportError:
    _lark = _lark_errors = _lark_visitors = None


def _lark_class(module, name, fallback=()):
    """The class `name` of lark's `module` as a tuple of bases, or `fallback` without lark."""
    return (getattr(module, name),) if module is not None else fallback


if _lark is None:
    class _TreeBase:
        """Lark's `Tree` for interpreters without lark."""

        __slots__ = ('data', 'children', '__weakref__')

        def __init__(self, data, children):
            self.data = data
            self.children = children

        def __repr__(self):
            return 'Tree(%r, %r)' % (self.data, self.children)

        def __eq__(self, other):
            try:
                return self.data == other.data and self.children == other.children
            except AttributeError:
                return False

        def __ne__(self, other):
            return not (self == other)

        def __hash__(self):
            return hash((self.data, tuple(self.children)))

        def __deepcopy__(self, memo):
            return type(self)(self.data, deepcopy(self.children, memo))

        def copy(self):
            """A new node of the same kind holding the same children (not copies of them)."""
            return type(self)(self.data, self.children)

        def _pretty(self, level, indent_str):
            yield indent_str * level + str(self.data)
            if len(self.children) == 1 and not isinstance(self.children[0], _TreeBase):
                yield '\t%s\n' % (self.children[0],)
                return
            yield '\n'
            for child in self.children:
                if isinstance(child, _TreeBase):
                    yield from child._pretty(level + 1, indent_str)
                else:
                    yield '%s%s\n' % (indent_str * (level + 1), child)

        def pretty(self, indent_str='  '):
            """The tree as indented text, one node or token a line."""
            return ''.join(self._pretty(0, indent_str))

        def iter_subtrees(self):
            """Every node once, children before their parents (a node shared by
            several parents comes once, before the first of them)."""
            queue = [self]
            seen = {}
            for subtree in queue:
                seen[id(subtree)] = subtree
                queue += [c for c in reversed(subtree.children) if isinstance(c, _TreeBase) and id(c) not in seen]
            return reversed(list(seen.values()))

        def iter_subtrees_topdown(self):
            """Every node in pre-order: each node before its children, left to right."""
            stack = [self]
            while stack:
                node = stack.pop()
                if not isinstance(node, _TreeBase):
                    continue
                yield node
                for child in reversed(node.children):
                    stack.append(child)

        def find_pred(self, pred):
            """The nodes for which `pred` holds, in the order of `iter_subtrees`."""
            return filter(pred, self.iter_subtrees())

        def find_data(self, data):
            """The nodes of kind `data`, in the order of `iter_subtrees`."""
            return self.find_pred(lambda t: t.data == data)

        def scan_values(self, pred):
            """The leaves (tokens) for which `pred` holds, left to right."""
            for child in self.children:
                if isinstance(child, _TreeBase):
                    yield from child.scan_values(pred)
                elif pred(child):
                    yield child

    class _VisitorBase:
        def _call_userfunc(self, tree):
            return getattr(self, tree.data, self.__default__)(tree)

        def __default__(self, tree):
            """Called for a node whose kind names no attribute of the visitor; does nothing."""
            return tree

        def __class_getitem__(cls, _):
            return cls

    class _InterpreterBase:
        def visit(self, tree):
            return self._visit_tree(tree)

        def _visit_tree(self, tree):
            return getattr(self, tree.data, self.__default__)(tree)

        def visit_children(self, tree):
            """The values of the node's children in order: sub-nodes visited, tokens as they are."""
            return [self._visit_tree(child) if isinstance(child, _TreeBase) else child for child in tree.children]

        def __default__(self, tree):
            return self.visit_children(tree)
else:
    _TreeBase = _lark.Tree
    _VisitorBase = _lark_visitors.Visitor_Recursive
    _InterpreterBase = _lark_visitors.Interpreter

# The class of every parse tree the engine reads: lark's when lark is there, so
# the trees that lark's own code builds (a Transformer's, say) are read too.
TREE_TYPE = _TreeBase


class Token(*_lark_class(_lark, 'Token', (str,))):
    """A leaf of a parse tree: the matched text, with its terminal name in `type`."""

    if _lark is not None:
        __slots__ = ()  # lark's Token keeps the attributes in its own slots

    def __new__(cls, type, value, start_pos=None, line=None, column=None,
                end_line=None, end_column=None, end_pos=None):
        inst = str.__new__(cls, value)
        inst.type = type
        inst.value = value
        inst.start_pos = start_pos
        inst.line = line
        inst.column = column
        inst.end_line = end_line
        inst.end_column = end_column
        inst.end_pos = end_pos
        return inst

    def __reduce__(self):
        return (self.__class__, (self.type, self.value, self.start_pos, self.line,
                                 self.column, self.end_line, self.end_column, self.end_pos))

    def __repr__(self):
        return 'Token(%r, %r)' % (self.type, self.value)

    def __deepcopy__(self, memo):
        return Token(self.type, self.value, self.start_pos, self.line, self.column,
                     self.end_line, self.end_column, self.end_pos)

    # Two tokens of different kinds differ even when their texts agree (lark's
    # tokens count as tokens); a token and a plain text compare as texts. Equal
    # tokens hash as their text.
    def __eq__(self, other):
        if isinstance(other, str) and type(other) is not str and getattr(other, "type", self.type) != self.type:
            return False
        return str.__eq__(self, other)

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = str.__hash__


class Tree(_TreeBase):
    """A node of a parse tree: its rule name in `data`, its sub-nodes and tokens in `children`."""

    if _lark is None:
        __slots__ = ()


class Visitor_Recursive(_VisitorBase):
    """Calls, for each node of a tree, the visitor's method named after the node's
    kind (`__default__` when it has none). The walks keep lark's order but no
    Python recursion, so a tree as deep as the parser allows is walked whole."""

    def visit(self, tree):
        """Visits every node after its children (bottom-up, left to right); returns `tree`."""
        stack = [(tree, iter(tree.children))]
        while stack:
            node, children = stack[-1]
            for child in children:
                if isinstance(child, TREE_TYPE):
                    stack.append((child, iter(child.children)))
                    break
            else:
                stack.pop()
                self._call_userfunc(node)
        return tree

    def visit_topdown(self, tree):
        """Visits every node before its children (top-down, left to right); returns `tree`."""
        self._call_userfunc(tree)
        stack = [iter(tree.children)]
        while stack:
            for child in stack[-1]:
                if isinstance(child, TREE_TYPE):
                    self._call_userfunc(child)
                    stack.append(iter(child.children))
                    break
            else:
                stack.pop()
        return tree


class Interpreter(_InterpreterBase):
    """Evaluates a tree top-down: `visit` calls the method named after the node's
    kind, which decides which children to visit; a kind without a method takes
    `__default__`, the list of its children's values (tokens unchanged)."""

    def __class_getitem__(cls, _):
        return cls


# The parse errors. The engine's refusals carry what its parser knew at the
# failure; what only a caller's inspection needs (the parser's state, an
# interactive parser, the expected sets in lark's order) is made on first use.
# Where lark is there, `state` and `interactive_parser` are lark's own objects
# over the tables of the shared `Lark` (`interpreter.parser`), and the sets are
# filled in the order lark fills them from those tables, so that they and the
# messages listing them iterate as lark's do.

_IGNORED = frozenset(["WS_INLINE"])

# How the lexer shows the anonymous operators in its lists of expected terminals.
_LITERALS = {"__ANON_0": '"=="', "__ANON_1": '"!="', "__ANON_2": '"<="', "__ANON_3": '">="', "__ANON_4": '"//"'}


class LarkError(*_lark_class(_lark_errors, 'LarkError', (Exception,))):
    pass


class UnexpectedInput(LarkError, *_lark_class(_lark_errors, 'UnexpectedInput')):
    line = '?'
    column = '?'
    pos_in_stream = None
    _engine = None  # what the engine's parser handed over
    # The attributes made on first use, by the name of the method making each.
    _LAZY = {}

    def __getattr__(self, name):
        engine = self.__dict__.get('_engine')
        if engine is None or (name not in type(self)._LAZY and name not in ('state', 'interactive_parser')):
            raise AttributeError("%r object has no attribute %r" % (type(self).__name__, name))
        if name in ('state', 'interactive_parser'):
            self.__dict__['state'], self.__dict__['interactive_parser'] = _parser_state(engine)
        else:
            self.__dict__[name] = getattr(self, type(self)._LAZY[name])(engine)
        return self.__dict__[name]

    def __reduce__(self):
        """Pickled with its sets and message; the parser's state and the
        interactive parser stay behind (None), as lark's own cannot travel."""
        if self.__dict__.get('_engine') is None:
            return super().__reduce__()
        kept = {name: getattr(self, name) for name in ('expected', '_accepts', 'allowed') if hasattr(self, name)}
        kept.update({k: v for k, v in vars(self).items() if k != '_engine'}, state=None, interactive_parser=None,
                    _message=str(self))
        return _unpickled, (type(self), kept)

    def _format_expected(self, expected):
        engine = self.__dict__.get('_engine')
        lexer_names = engine['lexer_names'] if engine is not None else self.__dict__.get('_terminals_by_name')
        if lexer_names:
            expected = [_LITERALS.get(name, name) for name in expected]
        return "Expected one of: \n\t* %s\n" % '\n\t* '.join(expected)

    if _lark is None:
        def get_context(self, text, span=40):
            """The text around the failure on its line, and a caret under it."""
            pos = self.pos_in_stream
            start = max(pos - span, 0)
            before = text[start:pos].rsplit('\n', 1)[-1]
            after = text[pos:pos + span].split('\n', 1)[0]
            return before + after + '\n' + ' ' * len(before.expandtabs()) + '^\n'


class ParseError(LarkError, *_lark_class(_lark_errors, 'ParseError')):
    pass


class LexError(LarkError, *_lark_class(_lark_errors, 'LexError')):
    pass


class UnexpectedToken(ParseError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedToken')):
    _LAZY = {'expected': '_make_expected', '_accepts': '_make_accepts'}

    if _lark is None:
        def __init__(self, token, expected, considered_rules=None, state=None, interactive_parser=None,
                     terminals_by_name=None, token_history=None):
            Exception.__init__(self)
            self.line = getattr(token, 'line', '?')
            self.column = getattr(token, 'column', '?')
            self.pos_in_stream = getattr(token, 'start_pos', None)
            self.state = state
            self.token = token
            self.expected = expected
            self._accepts = None
            self.considered_rules = considered_rules
            self.interactive_parser = interactive_parser
            self._terminals_by_name = terminals_by_name
            self.token_history = token_history

        @property
        def accepts(self):
            return self._accepts

    def _make_expected(self, engine):
        if engine['lexer_terminals'] is not None:  # the lexer's, as it found the token out of place
            return _lexer_allowed(engine)
        row = _lark_row(engine)
        if row is None:
            return set(engine['expected'])
        return {name for name in row if name.isupper()}

    def _make_accepts(self, engine):
        accepts = set()
        row = _lark_row(engine)
        names = engine['accepts']
        for name in (names if row is None else row):
            if name in names:
                accepts.add(name)
        return accepts

    def __str__(self):
        engine = self.__dict__.get('_engine')
        if '_message' in self.__dict__:
            return self._message
        if engine is None:
            message = "Unexpected token %r at line %s, column %s.\n%s" % (
                self.token, self.line, self.column, self._format_expected(self.accepts or self.expected))
            if self.token_history:
                message += "Previous tokens: %r\n" % self.token_history
            return message
        return engine['head'] + self._format_expected(self.accepts or self.expected) + engine['tail']


class UnexpectedCharacters(LexError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedCharacters')):
    if _lark is None:
        def __init__(self, seq, lex_pos, line, column, allowed=None, considered_tokens=None, state=None,
                     token_history=None, terminals_by_name=None, considered_rules=None):
            Exception.__init__(self)
            self.line = line
            self.column = column
            self.pos_in_stream = lex_pos
            self.state = state
            self._terminals_by_name = terminals_by_name
            self.allowed = allowed
            self.considered_tokens = considered_tokens
            self.considered_rules = considered_rules
            self.token_history = token_history
            self.char = seq[lex_pos]
            self._context = self.get_context(seq)

    def __str__(self):
        engine = self.__dict__.get('_engine')
        if '_message' in self.__dict__:
            return self._message
        if engine is None:
            message = "No terminal matches '%s' in the current parser context, at line %d col %d" % (
                self.char, self.line, self.column)
            message += '\n\n' + self._context
            if self.allowed:
                message += self._format_expected(self.allowed)
            if self.token_history:
                message += '\nPrevious tokens: %s\n' % ', '.join(repr(t) for t in self.token_history)
            return message
        return engine['head'] + (self._format_expected(self.allowed) if self.allowed else '') + engine['tail']


class UnexpectedEOF(ParseError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedEOF')):
    if _lark is None:
        def __init__(self, expected, state=None, terminals_by_name=None):
            Exception.__init__(self)
            self.expected = expected
            self.state = state
            self.token = Token("<EOF>", "")
            self.pos_in_stream = -1
            self.line = -1
            self.column = -1
            self._terminals_by_name = terminals_by_name

        def __str__(self):
            return "Unexpected end-of-input. " + self._format_expected(self.expected)


def _lexer_allowed(engine):
    """The failing lexer's terminals less the ignored ones, as lark's lexer
    reports them (the set made as lark makes it, so that it iterates alike)."""
    allowed = {name for name in engine['lexer_terminals']} - _IGNORED
    return allowed or {"<END-OF-FILE>"}


def _unpickled(cls, attributes):
    exc = cls.__new__(cls)
    exc.__dict__.update(attributes)
    return exc


def _engine_error(kind, engine):
    """The exception for a refusal of the engine's parser, from what it handed over."""
    cls = {'UnexpectedToken': UnexpectedToken, 'UnexpectedCharacters': UnexpectedCharacters}[kind]
    exc = cls.__new__(cls)
    exc._engine = engine
    exc.line = engine['line']
    exc.column = engine['column']
    exc.pos_in_stream = engine['pos_in_stream']
    exc.token_history = engine['token_history']
    exc.considered_rules = None
    exc._terminals_by_name = None
    if cls is UnexpectedToken:
        exc.token = engine['token']
    else:
        exc.char = engine['char']
        exc.allowed = _lexer_allowed(engine)
        exc.considered_tokens = None
    return exc


class ParserState:
    """The parser's configuration at a failure, shaped like lark's `ParserState`:
    `state_stack` (the LALR states, the last one current) and `value_stack`
    (what each state but the first shifted). Two compare equal when their stacks
    are as deep and end in the same state."""

    __slots__ = ('parse_conf', 'lexer', 'state_stack', 'value_stack')

    def __init__(self, parse_conf, lexer, state_stack=None, value_stack=None):
        self.parse_conf = parse_conf
        self.lexer = lexer
        self.state_stack = state_stack or [0]
        self.value_stack = value_stack or []

    @property
    def position(self):
        return self.state_stack[-1]

    def __eq__(self, other):
        if not isinstance(other, ParserState):
            return NotImplemented
        return len(self.state_stack) == len(other.state_stack) and self.position == other.position

    __hash__ = None

    def __copy__(self):
        return type(self)(self.parse_conf, self.lexer, list(self.state_stack), deepcopy(self.value_stack))

    def copy(self):
        return self.__copy__()


def _lark_states(engine):
    """The states of the shared `Lark`'s tables that the engine's stack stands
    for (the same automaton, numbered otherwise), or None without lark."""
    if _lark is None:
        return None
    stack = engine.get('lark_states')
    if stack is None:
        table = _lark_parts()[0].parse_table
        stack = [table.start_states['start']]
        for symbol in engine['symbols'][1:]:
            stack.append(table.states[stack[-1]][symbol][1])
        engine['lark_states'] = stack
    return stack


def _lark_row(engine):
    """The actions of the failing state in the shared `Lark`'s tables, in their
    order, or None without lark."""
    stack = _lark_states(engine)
    return None if stack is None else _lark_parts()[0].parse_table.states[stack[-1]]


def _parser_state(engine):
    """`state` and `interactive_parser` of a refusal: lark's own objects over the
    shared `Lark`, set where the engine's parser stood, or without lark the
    stand-in state and no interactive parser."""
    values = engine['value_stack']()
    if _lark is None:
        return ParserState(None, None, list(engine['state_stack']), values), None
    from lark.lexer import LexerState, LexerThread, LineCounter
    from lark.parsers.lalr_interactive_parser import InteractiveParser
    from lark.parsers.lalr_parser import ParseConf
    from lark.parsers.lalr_parser import ParserState as LarkParserState

    parser, lexer = _lark_parts()
    text = engine['text']
    counter = LineCounter('\n')
    counter.feed(text[:engine['lexer_pos']])
    thread = LexerThread(lexer, LexerState(text, counter, engine['last_token']))
    conf = ParseConf(parser.parse_table, parser.callbacks, 'start')
    state = LarkParserState(conf, thread, list(_lark_states(engine)), values)
    return state, InteractiveParser(parser, state, thread)


def _lark_parts():
    """The LALR parser and the contextual lexer of the shared `Lark`."""
    frontend = shared_parser().parser
    return frontend.parser.parser, frontend.lexer


if _lark is not None:
    class _SharedLark(_lark.Lark):
        """The one parser of the process: lark's `Lark` of `EXPRESSION_GRAMMAR`
        (LALR, lark's defaults otherwise), whose `parse` is the engine's.

        Lark's tables are built when something other than `parse` is first
        asked of it (a parse error's `state`, `interactive_parser`, expected
        sets or message among them): `parse` needs none of it."""

        def __init__(self):
            pass  # lark's constructor runs on first need

        def __getattr__(self, name):
            if name.startswith('__'):
                raise AttributeError(name)
            with _BUILDING:
                if '_built' not in self.__dict__:
                    built = _lark.Lark(EXPRESSION_GRAMMAR, parser='lalr')
                    self.__dict__.update(vars(built))
                    self.__dict__['_built'] = True
            return object.__getattribute__(self, name)

        def parse(self, text, start=None, on_error=None):
            """The root `Tree` of the formula `text`, parsed anew on every call.
            With `on_error`, lark's own parser reads the text (and its trees are
            lark's `Tree`s), calling it for each error as lark does."""
            if on_error is None and start in (None, 'start'):
                return _expression.parse(text)
            return _lark.Lark.parse(self, text, start, on_error)

        def __reduce__(self):
            return shared_parser, ()

    _BUILDING = threading.Lock()
    _SHARED = _SharedLark()
else:
    _SHARED = None


def shared_parser():
    """The process's `Lark` (None without lark)."""
    return _SHARED


# Published (and pickled by reference) as attributes of the module `expression`.
for _cls in (Token, Tree, LarkError, UnexpectedInput, ParseError, LexError,
             UnexpectedToken, UnexpectedCharacters, UnexpectedEOF):
    _cls.__module__ = 'expression'
del _cls
