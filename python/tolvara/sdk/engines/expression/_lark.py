"""Parse trees and parse errors as the engine hands them out, published as
`expression.Tree`, `expression.Token`, ...

When lark can be imported the classes derive from lark's own, so code written
against lark works on the engine's trees and errors unchanged:
`except lark.exceptions.LarkError`, `isinstance(tree, lark.Tree)`, lark's
`Transformer`, `Visitor` and `Interpreter`, and tokens that compare with
lark's both ways. Lark is never required: without it the classes stand alone,
shaped like lark's.
"""
from copy import deepcopy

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


# The parse errors. Each takes the engine's message first and keeps it as its
# text; lark's constructors, which build their message from the parser's
# state, are not called.

class LarkError(*_lark_class(_lark_errors, 'LarkError', (Exception,))):
    pass


class UnexpectedInput(LarkError, *_lark_class(_lark_errors, 'UnexpectedInput')):
    line = '?'
    column = '?'
    pos_in_stream = None
    state = None


class ParseError(LarkError, *_lark_class(_lark_errors, 'ParseError')):
    pass


class LexError(LarkError, *_lark_class(_lark_errors, 'LexError')):
    pass


class UnexpectedToken(ParseError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedToken')):
    def __init__(self, message, token=None, expected=(), line='?', column='?', pos_in_stream=None):
        Exception.__init__(self, message)
        self.token = token
        self.expected = set(expected)
        self.line = line
        self.column = column
        self.pos_in_stream = pos_in_stream
        self.considered_rules = None
        self.interactive_parser = None
        self.token_history = None

    @property
    def accepts(self):
        return self.expected

    def __str__(self):
        return self.args[0]


class UnexpectedCharacters(LexError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedCharacters')):
    def __init__(self, message, char=None, line='?', column='?', pos_in_stream=None, allowed=None):
        Exception.__init__(self, message)
        self.char = char
        self.line = line
        self.column = column
        self.pos_in_stream = pos_in_stream
        self.allowed = allowed
        self.considered_tokens = None
        self.token_history = None

    def __str__(self):
        return self.args[0]


class UnexpectedEOF(ParseError, UnexpectedInput, *_lark_class(_lark_errors, 'UnexpectedEOF')):
    def __init__(self, message, expected=()):
        Exception.__init__(self, message)
        self.expected = list(expected)
        self.token = Token('<EOF>', '')
        self.line = -1
        self.column = -1
        self.pos_in_stream = -1

    def __str__(self):
        return self.args[0]


# Published (and pickled by reference) as attributes of the module `expression`.
for _cls in (Token, Tree, LarkError, UnexpectedInput, ParseError, LexError,
             UnexpectedToken, UnexpectedCharacters, UnexpectedEOF):
    _cls.__module__ = 'expression'
del _cls
