/*
 * Evaluates a Python parse tree with the engine and hands the outcome back as Python objects. Both
 * entry points go through `evaluate`, which first turns the tree into engine nodes, then the
 * variable mapping into engine values, then looks up the function registry, and only then runs the
 * step it was given. A malformed tree is therefore reported before the variables are touched. One
 * CallersObjects accompanies each evaluation: it takes in the caller's values as arguments and
 * later converts the results, so the same instance must serve both ends.
 */
#include "binding/interpreter/interpreter.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/columns/convert.hpp"
#include "binding/interpreter/lark_types.hpp"
#include "binding/platform/platform.hpp"
#include "binding/registry.hpp"

namespace expr::binding {

namespace py = pybind11;
using engine::Child;
using engine::Rule;

namespace {

std::string type_name_of(py::handle o) { return py::str(py::type::handle_of(o).attr("__name__")).cast<std::string>(); }

// A node kind without an evaluator method takes the default of every such kind,
// the one of `arguments`: the list of its children's values.
Rule rule_of(py::handle data) {
  // Subclasses of str pass as well, so a node whose kind is a Token is read like one with a plain
  // str.
  if (!PyUnicode_Check(data.ptr())) throw py::type_error("a node's kind (data) is a str, not " + type_name_of(data));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(data.ptr(), &size);
  // Text with no UTF-8 form, such as a lone surrogate, fails here with Python's own error.
  if (!utf8) throw py::error_already_set();
  Rule r = Rule::arguments;
  // The call's return value is ignored: for an unknown name the preset `arguments` stands.
  engine::rule_from_name(std::string_view(utf8, static_cast<size_t>(size)), r);
  return r;
}

// Takes over only the text. The token's type and positions keep their defaults, so a plain str
// serves as a leaf as well as a Token does.
engine::Token token_of(py::handle leaf) {
  if (!PyUnicode_Check(leaf.ptr()))
    throw py::type_error("a parse tree's leaves are tokens (str), not " + type_name_of(leaf));
  engine::Token token;
  token.value = text_from_python(leaf);
  return token;
}

// Python trees as engine nodes, without recursion. A subtree that several
// parents share is converted once (the engine's nodes are shared as well); a
// tree that holds itself, or deeper than the evaluator walks, is refused as
// too deep.
class TreeReader {
 public:
  // Walks depth first with an explicit stack that holds the path from the root to the current
  // node. A frame's `kids` are the converted forms of its first `next` children, in order. When a
  // frame runs out of children it becomes a node and joins its parent's `kids`. For a root holding
  // a leaf and a subtree, the leaf is added, the subtree is pushed, finished and added second, and
  // then the root is made.
  engine::NodeRef read(py::handle root) {
    if (!is_tree(root)) throw py::type_error("a parse tree is a Tree, not " + type_name_of(root));
    push(root);
    while (true) {
      // Fetched anew each round, because a push may reallocate the stack and leave an older
      // reference dangling.
      Frame& f = stack_.back();
      if (f.next < f.children.size()) {
        py::handle c = f.children[f.next++];
        // The count runs over the children of the whole tree, not of one node, so many small nodes
        // still reach a poll.
        poll_signals(++count_);
        if (!is_tree(c)) {
          f.kids.emplace_back(token_of(c));
        } else if (auto it = read_.find(c.ptr()); it != read_.end()) {
          f.kids.emplace_back(it->second.second);
        } else {
          // A tree enters `read_` only when finished, so one that holds itself is not found there
          // and keeps being pushed until this limit stops it. The check precedes the push: were
          // the limit 3, a third level would be accepted and a fourth refused.
          if (stack_.size() >= engine::kMaxEvalDepth)
            raise(ErrorKind::RecursionError, "maximum recursion depth exceeded");
          push(c);
        }
        continue;
      }
      engine::NodeRef node = engine::make_node(f.rule, std::move(f.kids));
      // Has to come before the pop, which destroys the frame `f` refers to. The entry's reference
      // to the tree also stops its address from being reused by another object, which would then
      // be mistaken for this one.
      read_.emplace(f.tree.ptr(), std::make_pair(f.tree, node));
      stack_.pop_back();
      if (stack_.empty()) return node;
      stack_.back().kids.emplace_back(std::move(node));
    }
  }

 private:
  struct Frame {
    py::object tree;
    py::list children;
    Rule rule;
    size_t next = 0;
    std::vector<Child> kids;
  };

  bool is_tree(py::handle o) const {
    // The check can run Python code through the class's metaclass, so an error (-1) is passed on
    // instead of being read as "no".
    int r = PyObject_IsInstance(o.ptr(), tree_type_.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
  }

  void push(py::handle tree) {
    Rule rule = rule_of(tree.attr("data"));
    // An actual list is shared with the caller's tree, not copied; any other iterable is first
    // made into a list.
    py::list children(tree.attr("children"));
    stack_.push_back(Frame{py::reinterpret_borrow<py::object>(tree), std::move(children), rule});
  }

  py::handle tree_type_ = lark_types().tree_type;
  std::vector<Frame> stack_;
  // Keyed by the Python object, which the entry keeps alive.
  std::unordered_map<PyObject*, std::pair<py::object, engine::NodeRef>> read_;
  size_t count_ = 0;
};

template <class F>
py::object evaluate(py::handle tree, py::handle variables, py::handle functions, F&& step) {
  engine::NodeRef root = TreeReader().read(tree);
  CallersObjects callers;
  std::optional<engine::Variables> vars = variables_from_python(variables, callers);
  const RegistryRef registry = registry_of(functions);
  // The evaluator gets bare pointers, so `vars` and `registry` are locals that outlive it. None as
  // the mapping gives a null pointer, while an empty mapping gives an empty set of variables.
  engine::Eval evaluator(vars ? &*vars : nullptr, registry.get());
  try {
    // The step converts its results inside the try as well, so a failure there also reaches
    // after_failure.
    return step(evaluator, *root, callers);
  } catch (...) {
    callers.after_failure();
    throw;
  }
}

}  // namespace

std::optional<engine::Variables> variables_from_python(py::handle variables, CallersObjects& callers) {
  if (variables.is_none()) return std::nullopt;
  engine::Variables vars;
  for (py::handle item : polled(py::reinterpret_borrow<py::object>(variables).attr("items")())) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
    // Entries with other keys are skipped without an error: {1: a, "x": b} yields only x, and a is
    // never handed to `callers`.
    if (PyUnicode_Check(kv[0].ptr())) vars.set(text_from_python(kv[0]), callers.argument(kv[1]));
  }
  return vars;
}

void bind_interpreter(py::module_& m) {
  m.def(
      "evaluate_tree",
      [](py::handle tree, py::handle variables, py::handle functions) {
        return evaluate(tree, variables, functions, [](engine::Eval& e, const engine::Node& root, CallersObjects& c) {
          return c.result(e.visit(root));
        });
      },
      py::arg("tree"), py::arg("variables"), py::arg("functions") = py::none(),
      "The value of the parse tree `tree` over the mapping `variables`, calling the functions of `functions`.");
  m.def(
      "evaluate_list",
      [](py::handle tree, py::handle variables, py::handle functions) {
        return evaluate(tree, variables, functions, [](engine::Eval& e, const engine::Node& root, CallersObjects& c) {
          py::list out;
          // Results are converted one by one into a new Python list, so the list itself never
          // passes through the conversion.
          for (const Value& v : e.visit_list(root)) out.append(c.result(v));
          return py::object(out);
        });
      },
      py::arg("tree"), py::arg("variables"), py::arg("functions") = py::none(),
      "The plain list of the values of the children of the list node `tree` over the mapping `variables`.");
}

}  // namespace expr::binding
