#include "binding/interpreter/lark_types.hpp"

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

py::object token_object(const engine::Token& t) {
  return lark_types().token(py::str(std::string(engine::token_type_name(t.type))), text_to_python(t.value), t.start_pos,
                            t.line, t.column, t.end_line, t.end_column, t.end_pos);
}

namespace {

// A node's kind as lark's trees hold it: the name of an alias as a str, that
// of a rule itself as a token of type RULE. The empty `arguments` is the one
// node no alias names.
py::object node_data(const engine::Node& node) {
  py::str name(std::string(node.name()));
  if (node.rule == engine::Rule::arguments) return lark_types().token(py::str("RULE"), name);
  return name;
}

}  // namespace

py::object tree_object(const engine::Node& node, py::list* preorder) {
  py::list children;
  py::object tree = lark_types().tree(node_data(node), children);
  if (preorder) preorder->append(tree);
  for (size_t i = 0; i < node.size(); ++i) {
    if (node.is_node(i))
      children.append(tree_object(node.node(i), preorder));
    else
      children.append(token_object(node.token(i)));
  }
  return tree;
}

}  // namespace expr::binding
