// Test entries of the parser: trees and parse errors as plain tuples, so the
// oracle test can compare them with the lark toolkit's own.
#include <pybind11/stl.h>

#include "binding/columns/convert.hpp"
#include "binding/internals/internals.hpp"
#include "engine/formula.hpp"
#include "engine/grammar.hpp"
#include "engine/parser.hpp"

namespace expr::binding {

namespace py = pybind11;
using namespace expr::engine;

namespace {

// The end fields are None together when `has_end()` is false. `end_line()` and `end_column()` are
// still evaluated then, since `end` receives their results as arguments, so both must be callable
// on a token without an end.
py::tuple token_tuple(const Token& t) {
  auto end = [&](auto v) { return t.has_end() ? py::object(py::int_(v)) : py::object(py::none()); };
  return py::make_tuple("TOKEN", std::string(token_type_name(t.type)), text_to_python(t.value), t.start_pos, t.line(),
                        t.column(), end(t.end_line()), end(t.end_column()), end(t.end_pos));
}

// Nested (data, [children]) tuples; built bottom-up without recursion.
py::object tree_tuple(const NodeRef& root) {
  // For a node a holding token x and a subtree b with token y, `done` grows to [x], then [x, y]
  // while b is open with base 1. Closing b folds y into it, giving [x, b], and closing a (base 0)
  // leaves [a].
  std::vector<py::object> done;  // values of finished subtrees, in post-order
  // A node being visited: `next` indexes the child to take next, and `base` is the size of `done`
  // at entry, so the values from `base` on are its children's. `node` is not owned: the caller's
  // `root` keeps the tree alive.
  struct Frame {
    const Node* node;
    std::size_t next;
    std::size_t base;
  };
  std::vector<Frame> stack{{root.get(), 0, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->size()) {
      // `next` moves on before the push below, which may reallocate `stack` and leave `f`
      // dangling; `f` is not touched again before the `continue`.
      const Child& c = f.node->children[f.next++];
      if (const Token* t = std::get_if<Token>(&c))
        done.push_back(token_tuple(*t));
      else
        stack.push_back({std::get<NodeRef>(c).get(), 0, done.size()});
      continue;
    }
    py::list kids;
    for (std::size_t i = f.base; i < done.size(); ++i) kids.append(done[i]);
    done.resize(f.base);
    // Read through `f` before the pop ends its frame. A node without children gets an empty list.
    py::object me = py::make_tuple(std::string(f.node->name()), kids);
    stack.pop_back();
    done.push_back(me);
  }
  return done.back();
}

py::list names(const std::vector<TokenType>& ts) {
  py::list out;
  for (TokenType t : ts) out.append(std::string(token_type_name(t)));
  return out;
}

// The tuple has the same eleven places for every error class; a place that does not apply holds
// None.
py::object error_tuple(const ParseError& e) {
  py::object token = py::none();
  if (e.error_class() == ParseErrorClass::UnexpectedToken) token = token_tuple(e.token);
  py::object history = py::none();
  // An empty history stays an empty list, distinct from None for no history at all; a null entry
  // inside it becomes None.
  if (e.has_token_history) {
    py::list h;
    for (const auto& t : e.token_history) h.append(t ? py::object(token_tuple(*t)) : py::object(py::none()));
    history = h;
  }
  py::object ch = e.error_class() == ParseErrorClass::UnexpectedCharacters ? text_to_python(Text(1, e.character))
                                                                           : py::object(py::none());
  // Bytes of the message that are not valid UTF-8 become replacement characters, so they cannot
  // make the report itself raise.
  return py::make_tuple("error", e.class_name(), token, e.line, e.column, e.pos_in_stream, names(e.expected),
                        names(e.accepts),
                        py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
                            e.message().data(), static_cast<Py_ssize_t>(e.message().size()), "replace")),
                        ch, history);
}

// Only a ParseError becomes a value; other exceptions pass through to Python as errors.
template <class F>
py::object guarded(F&& f) {
  try {
    return f();
  } catch (const ParseError& e) {
    return error_tuple(e);
  }
}

}  // namespace

void bind_internals_parser(py::module_& m) {
  m.attr("EXPRESSION_GRAMMAR") = std::string(EXPRESSION_GRAMMAR);
  m.def(
      "parse_tree",
      [](py::handle text) {
        // Converted outside `guarded`, which covers only the parsing and the building of the
        // result.
        Text t = text_from_python(text);
        return guarded([&] { return tree_tuple(parse(t)); });
      },
      "The tree of a formula as nested (kind, [children]) tuples, tokens as ('TOKEN', type, value, start_pos, "
      "line, column, end_line, end_column, end_pos); a refusal as ('error', class, token, line, column, pos, "
      "expected, accepts, message, char, token_history).");
  m.def(
      "tokenize_kinds",
      [](py::handle text) {
        Text t = text_from_python(text);
        return guarded([&] {
          py::list out;
          for (const NodeRef& n : tokenize_expression(t)) out.append(std::string(n->name()));
          return py::object(out);
        });
      },
      "Node kinds of the pre-order node listing of a formula (through the parse cache).");
}

}  // namespace expr::binding
