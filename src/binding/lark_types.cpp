/*
 * Defines the parse tree, token and parse error classes by running Python source at module setup,
 * and gives the C++ side lasting handles to them. bind_lark_types runs the source in a namespace
 * of its own, publishes the classes on the module and fills `g_types`; lark_types and token_object
 * read from there, so it has to run before either is called. A Token is a str with extra
 * attributes: it equals a plain str of the same text but not a Token of another type, and its hash
 * is that of the text, which keeps equal objects equal in hash.
 */
#include "binding/lark_types.hpp"

#include <pybind11/eval.h>

#include "binding/convert.hpp"

namespace expr::binding {

namespace {

// Plain Python keeps these classes faithful to lark's in every detail that
// callers can see (a str subclass, dunder methods, exception hierarchy).
constexpr const char* kSource = R"PY(
class Token(str):
    """A leaf of a parse tree: the matched text, with its terminal name in `type`."""

    def __new__(cls, type, value, start_pos=None, line=None, column=None,
                end_line=None, end_column=None, end_pos=None):
        inst = super().__new__(cls, value)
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

    def __eq__(self, other):
        if isinstance(other, Token) and self.type != other.type:
            return False
        return str.__eq__(self, other)

    __hash__ = str.__hash__


class Tree:
    """A node of a parse tree: its rule name in `data`, its sub-nodes and tokens in `children`."""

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

    def _pretty(self, level, indent_str):
        if len(self.children) == 1 and not isinstance(self.children[0], Tree):
            return [indent_str * level, str(self.data), '\t', '%s' % (self.children[0],), '\n']
        out = [indent_str * level, str(self.data), '\n']
        for child in self.children:
            if isinstance(child, Tree):
                out += child._pretty(level + 1, indent_str)
            else:
                out += [indent_str * (level + 1), '%s' % (child,), '\n']
        return out

    def pretty(self, indent_str='  '):
        return ''.join(self._pretty(0, indent_str))

    def iter_subtrees_topdown(self):
        stack = [self]
        while stack:
            node = stack.pop()
            if not isinstance(node, Tree):
                continue
            yield node
            for child in reversed(node.children):
                stack.append(child)


class LarkError(Exception):
    pass


class UnexpectedInput(LarkError):
    line = '?'
    column = '?'
    pos_in_stream = None
    state = None


class ParseError(LarkError):
    pass


class LexError(LarkError):
    pass


class UnexpectedToken(ParseError, UnexpectedInput):
    def __init__(self, message, token=None, expected=(), line='?', column='?', pos_in_stream=None):
        super().__init__(message)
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


class UnexpectedCharacters(LexError, UnexpectedInput):
    def __init__(self, message, char=None, line='?', column='?', pos_in_stream=None, allowed=None):
        super().__init__(message)
        self.char = char
        self.line = line
        self.column = column
        self.pos_in_stream = pos_in_stream
        self.allowed = allowed
        self.considered_tokens = None
        self.token_history = None

    def __str__(self):
        return self.args[0]


class UnexpectedEOF(ParseError, UnexpectedInput):
    def __init__(self, message, expected=()):
        super().__init__(message)
        self.expected = list(expected)
        self.token = Token('<EOF>', '')
        self.line = -1
        self.column = -1
        self.pos_in_stream = -1

    def __str__(self):
        return self.args[0]
)PY";

// Null until bind_lark_types has run. The struct is never deleted here, so references handed out
// by lark_types stay valid until the process ends.
LarkTypes* g_types = nullptr;

}  // namespace

// Creates the classes and makes them reachable from both sides: Python finds them as attributes of
// `m`, C++ through `g_types`. Calling it a second time would create a second, distinct set of
// classes, and objects of the first set would fail isinstance checks against the new ones.
void bind_lark_types(py::module_& m) {
  py::dict ns;
  // A class statement takes its `__module__` from this global. Pickle looks a class up by that
  // module and its name, so the entry works together with the attributes set on `m` below; without
  // it the classes would not name `m` as their home.
  ns["__name__"] = m.attr("__name__");
  // The source needs the builtins for the class statement itself as well as for names such as
  // `super`, `isinstance` and `property`.
  ns["__builtins__"] = py::module_::import("builtins");
  // With no separate locals given, the one dict serves as globals and locals, so the classes land
  // in `ns`. It is also the globals of their methods, which keep it alive after this function
  // returns. UnexpectedEOF, for example, finds Token there when it is constructed, not on the
  // module, so rebinding the module's attribute does not change what it uses.
  py::exec(kSource, ns);
  const char* names[] = {"Tree",         "Token",    "LarkError",       "UnexpectedInput",
                         "ParseError",   "LexError", "UnexpectedToken", "UnexpectedCharacters",
                         "UnexpectedEOF"};
  // A class added to the source has to be listed here too, or it stays hidden in `ns`.
  for (const char* n : names) m.attr(n) = ns[n];
  // A handle does not own its object, so a reference is taken explicitly and not given back. The
  // classes thus survive even if their module attributes are deleted.
  auto keep = [&](const char* n) { return py::handle(ns[n]).inc_ref(); };
  // Filled by position, and the arguments all have the same type, so the compiler would not notice
  // two of them swapped. The order here must follow the struct's fields.
  g_types = new LarkTypes{keep("Tree"),         keep("Token"),    keep("LarkError"),       keep("UnexpectedInput"),
                          keep("ParseError"),   keep("LexError"), keep("UnexpectedToken"), keep("UnexpectedCharacters"),
                          keep("UnexpectedEOF")};
}

// Dereferences the pointer without a check, so it must not be called before bind_lark_types.
const LarkTypes& lark_types() { return *g_types; }

// The arguments are positional and must keep the order of Token.__new__: type, text, start, line,
// column, end line, end column, end. The Python side defaults the positions to None, but here each
// one is passed, so a token made by the engine carries numbers throughout. `__new__` uses the text
// twice, as the str itself and as the `value` attribute.
py::object token_object(const engine::Token& t) {
  return lark_types().token(py::str(std::string(engine::token_type_name(t.type))), text_to_python(t.value), t.start_pos,
                            t.line, t.column, t.end_line, t.end_column, t.end_pos);
}

}  // namespace expr::binding
