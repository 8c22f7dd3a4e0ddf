#include "binding/interpreter/lark_types.hpp"

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "binding/columns/convert.hpp"

namespace expr::binding {

const LarkTypes& lark_types() {
  // Imported on first use, not when the module loads: the classes live in the
  // package, which itself imports this module. Guarded by the GIL (no static
  // initialisation guard, which a thread waiting for the GIL would deadlock on).
  static const LarkTypes* types = nullptr;
  if (!types) {
    py::module_ m = py::module_::import("tolvara.sdk.engines.expression._lark");
    auto keep = [&](const char* n) { return py::handle(m.attr(n)).inc_ref(); };
    types = new LarkTypes{keep("Tree"),          keep("TREE_TYPE"),       keep("Token"),
                          keep("LarkError"),     keep("UnexpectedInput"), keep("ParseError"),
                          keep("LexError"),      keep("UnexpectedToken"), keep("UnexpectedCharacters"),
                          keep("UnexpectedEOF"), keep("_engine_error")};
  }
  return *types;
}

namespace {

// The names every tree shares, made once: a node kind's and a token kind's
// text are the same str in every node, as in lark's own trees. Guarded by the
// GIL, as lark_types is.
struct KindNames {
  std::array<PyObject*, engine::kRuleCount> rules;
  std::array<PyObject*, engine::kTokenTypeCount> tokens;
};

const KindNames& kind_names() {
  static const KindNames* names = nullptr;
  if (!names) {
    auto interned = [](std::string_view name) {
      PyObject* s = PyUnicode_InternFromString(std::string(name).c_str());
      if (!s) throw py::error_already_set();
      return s;
    };
    auto made = std::make_unique<KindNames>();
    for (size_t r = 0; r < engine::kRuleCount; ++r) made->rules[r] = interned(engine::rule_name(engine::Rule(r)));
    for (size_t t = 0; t < engine::kTokenTypeCount; ++t)
      made->tokens[t] = interned(engine::token_type_name(engine::TokenType(t)));
    names = made.release();
  }
  return *names;
}

// A token's positions as Python ints. Tokens stand side by side, so one
// token's end is often the next one's start, and a one-character token's
// column is its end: the last few ints made are handed out again for an equal
// value, which spares a formula of a million tokens millions of them.
class PositionInts {
 public:
  py::object operator()(size_t value) {
    if (value < kSmall) return py::reinterpret_steal<py::object>(PyLong_FromSize_t(value));  // Python's own, shared
    for (const Made& m : recent_)
      if (m.object && m.value == value) return m.object;
    Made& slot = recent_[next_++ % recent_.size()];
    slot = {value, py::reinterpret_steal<py::object>(PyLong_FromSize_t(value))};
    if (!slot.object) throw py::error_already_set();
    return slot.object;
  }

 private:
  static constexpr size_t kSmall = 256;
  struct Made {
    size_t value = 0;
    py::object object;
  };
  std::array<Made, 4> recent_;
  size_t next_ = 0;
};

py::object call(py::handle callable, std::initializer_list<PyObject*> args) {
  PyObject* made = PyObject_Vectorcall(callable.ptr(), args.begin(), args.size(), nullptr);
  if (!made) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

py::object token_object(const engine::Token& t, PositionInts& ints) {
  const py::object value = text_to_python(t.value);
  const py::object start = ints(t.start_pos), line = ints(t.line()), column = ints(t.column());
  py::object end_line = py::none(), end_column = py::none(), end = py::none();
  if (t.has_end()) {
    end_line = ints(t.end_line());
    end_column = ints(t.end_column());
    end = ints(t.end_pos);
  }
  return call(lark_types().token, {kind_names().tokens[static_cast<size_t>(t.type)], value.ptr(), start.ptr(),
                                   line.ptr(), column.ptr(), end_line.ptr(), end_column.ptr(), end.ptr()});
}

// A node's kind as lark's trees hold it: the name of an alias as a str, that
// of a rule itself as a token of type RULE. The empty `arguments` is the one
// node no alias names.
py::object node_data(const engine::Node& node) {
  PyObject* name = kind_names().rules[static_cast<size_t>(node.rule)];
  if (node.rule == engine::Rule::arguments) {
    const py::str rule("RULE");
    return call(lark_types().token, {rule.ptr(), name});
  }
  return py::reinterpret_borrow<py::object>(name);
}

py::object tree_object(const engine::Node& node, py::list* preorder, PositionInts& ints) {
  // Whole from the start (Nones until each child is made), so that the
  // tree's class never meets a list with holes.
  py::list children(node.size());
  for (size_t i = 0; i < node.size(); ++i)
    PyList_SET_ITEM(children.ptr(), static_cast<Py_ssize_t>(i), Py_NewRef(Py_None));
  py::object tree = call(lark_types().tree, {node_data(node).ptr(), children.ptr()});
  if (preorder && PyList_Append(preorder->ptr(), tree.ptr()) < 0) throw py::error_already_set();
  for (size_t i = 0; i < node.size(); ++i) {
    py::object child = node.is_node(i) ? tree_object(node.node(i), preorder, ints) : token_object(node.token(i), ints);
    PyList_SetItem(children.ptr(), static_cast<Py_ssize_t>(i), child.release().ptr());
  }
  return tree;
}

}  // namespace

py::object token_object(const engine::Token& t) {
  PositionInts ints;
  return token_object(t, ints);
}

py::object tree_object(const engine::Node& node, py::list* preorder) {
  PositionInts ints;
  return tree_object(node, preorder, ints);
}

}  // namespace expr::binding
