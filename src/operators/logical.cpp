// `or`, `and` and `not`: the host's operators on single values (returning an
// operand itself), numpy's logical_or / logical_and / logical_not on arrays.
#include "operators/kernels.hpp"

namespace expr::ops {

namespace {

// numpy's loop kind for the logical functions: the object loop when either side
// holds general objects, a numeric loop for numbers and booleans, none for texts.
DType logical_loop(const char* name, const ufunc::Operand& a, const ufunc::Operand& b) {
  if (a.dtype == DType::Object || b.dtype == DType::Object) return DType::Object;
  if (a.dtype == DType::Str || b.dtype == DType::Str) ufunc::no_loop_classes(name, a.dtype, b.dtype);
  return *ufunc::promote(a.dtype, b.dtype);
}

struct LogicalOr {
  const char* name = "logical_or";
  DType loop(const ufunc::Operand& a, const ufunc::Operand& b) const { return logical_loop(name, a, b); }
  bool operator()(bool x, bool y) const { return x || y; }
  bool operator()(int64_t x, int64_t y) const { return x != 0 || y != 0; }
  bool operator()(double x, double y) const { return x != 0 || y != 0; }
  Value operator()(const Value& x, const Value& y) const { return truth(x) ? x : y; }
};

struct LogicalAnd {
  const char* name = "logical_and";
  DType loop(const ufunc::Operand& a, const ufunc::Operand& b) const { return logical_loop(name, a, b); }
  bool operator()(bool x, bool y) const { return x && y; }
  bool operator()(int64_t x, int64_t y) const { return x != 0 && y != 0; }
  bool operator()(double x, double y) const { return x != 0 && y != 0; }
  Value operator()(const Value& x, const Value& y) const { return truth(x) ? y : x; }
};

// Object arrays negate into an object array of host booleans, as numpy's object
// loop does.
struct LogicalNot {
  const char* name = "logical_not";
  DType loop(const ufunc::Operand& a) const {
    if (a.dtype == DType::Str) ufunc::not_supported(name);
    return a.dtype;
  }
  bool operator()(bool x) const { return !x; }
  bool operator()(int64_t x) const { return x == 0; }
  bool operator()(double x) const { return x == 0; }
  Value operator()(const Value& x) const { return Value::boolean(!truth(x)); }
};

}  // namespace

Value op_or(const Value& left, const Value& right) {
  if (left.is_array() || right.is_array()) return ufunc::binary(left, right, LogicalOr{});
  return truth(left) ? left : right;
}

Value op_and(const Value& left, const Value& right) {
  if (left.is_array() || right.is_array()) return ufunc::binary(left, right, LogicalAnd{});
  return truth(left) ? right : left;
}

Value op_not(const Value& value) {
  if (value.is_array()) return ufunc::unary(value, LogicalNot{});
  return Value::boolean(!truth(value));
}

bool condition_holds(const Value& condition) { return truth(condition); }

}  // namespace expr::ops
