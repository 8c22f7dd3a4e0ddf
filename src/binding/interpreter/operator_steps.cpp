// The engine's operators on values converted from Python: the steps of the
// module `interpreter` that carry out one node's operation (its "or", "and",
// "not", "in", "not in", and the evaluator's walk of a subclass that overrides
// a node method), and the oracle tests against Python's and numpy's operators.
#include <pybind11/pybind11.h>

#include <map>
#include <string>

#include "binding/columns/convert.hpp"
#include "binding/interpreter/interpreter.hpp"
#include "operators/operators.hpp"

namespace py = pybind11;

namespace expr::binding {

namespace {

using Binary = Value (*)(const Value&, const Value&);
using Unary = Value (*)(const Value&);

const std::map<std::string, Binary>& binaries() {
  static const std::map<std::string, Binary> ops = {
      {"add", [](const Value& a, const Value& b) { return ops::op_add(a, b); }},
      {"sub", [](const Value& a, const Value& b) { return ops::op_sub(a, b); }},
      {"mul", [](const Value& a, const Value& b) { return ops::op_mul(a, b); }},
      {"div", [](const Value& a, const Value& b) { return ops::op_div(a, b); }},
      {"floor_div", ops::op_floor_div},
      {"mod", ops::op_mod},
      {"eq", ops::op_eq},
      {"ne", ops::op_ne},
      {"le", ops::op_le},
      {"lt", ops::op_lt},
      {"ge", ops::op_ge},
      {"gt", ops::op_gt},
      {"or", ops::op_or},
      {"and", ops::op_and},
      {"in", ops::op_in},
      {"not_in", ops::op_not_in},
  };
  return ops;
}

const std::map<std::string, Unary>& unaries() {
  static const std::map<std::string, Unary> ops = {{"neg", ops::op_neg}, {"pos", ops::op_pos}, {"not", ops::op_not}};
  return ops;
}

}  // namespace

void bind_operators(py::module_& m) {
  m.def(
      "binary",
      [](const std::string& op, py::handle a, py::handle b) {
        const auto it = binaries().find(op);
        if (it == binaries().end()) key_error(op);
        const Value x = to_value(a), y = to_value(b);
        return to_python(it->second(x, y));
      },
      py::arg("op"), py::arg("left"), py::arg("right"),
      "The engine's binary operator `op` applied to `left` and `right`.");
  m.def(
      "unary",
      [](const std::string& op, py::handle a) {
        const auto it = unaries().find(op);
        if (it == unaries().end()) key_error(op);
        return to_python(it->second(to_value(a)));
      },
      py::arg("op"), py::arg("value"), "The engine's unary operator `op` applied to `value`.");
}

}  // namespace expr::binding
