// Length, count and positional access.
#include "functions/declare.hpp"
#include "functions/list/families.hpp"

namespace expr::fn::list {

namespace {

Member func_len() {
  return builtin("func_len", {positional("arr")}, "Calculate the length of the input array.",
                 [](const Value& arr) -> Value { return Value::integer(static_cast<int64_t>(py_len(arr))); });
}

}  // namespace

ModuleTable access_members() { return {func_len()}; }

}  // namespace expr::fn::list
