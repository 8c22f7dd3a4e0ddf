// "+", "-", "*" and the unary signs: host rules for host scalars, numpy's for
// arrays and numpy scalars.
#include <optional>
#include <utility>

#include "core/numbers.hpp"
#include "operators/kernels.hpp"

namespace expr::ops {

namespace {

Value host_text(const Value& v) { return v.is(Kind::NpStr) ? Value::str(v.text_ref()) : v; }

enum class Op { Add, Sub, Mul };

template <class K>
Value numpy_or_host(Op op, Value a, Value b, K k) {
  if (a.is_array() || b.is_array()) {
    if (std::optional<Value> objects = kernels::host_floats_loop(a, b, k)) return std::move(*objects);
    return ufunc::binary(std::move(a), std::move(b), k);
  }
  if (!a.is_numpy_scalar() && !b.is_numpy_scalar()) {
    switch (op) {
      case Op::Add: return host::add(a, b);
      case Op::Sub: return host::sub(a, b);
      case Op::Mul: return host::mul(a, b);
    }
  }
  // numpy.str_ is a host text: it concatenates and repeats as one, except
  // against numpy's own numbers, where numpy's (missing) loop answers.
  if ((a.is_text() || b.is_text()) && op != Op::Sub) {
    const bool np_text = a.is(Kind::NpStr) || b.is(Kind::NpStr);
    const bool np_number = numbers::is_numpy_number(a) || numbers::is_numpy_number(b);
    if (np_number && (np_text || op == Op::Add)) return ufunc::binary(a, b, k);
    return op == Op::Add ? host::add(host_text(a), host_text(b)) : host::mul(host_text(a), host_text(b));
  }
  return ufunc::binary(a, b, k);
}

struct Negative {
  const char* name = "negative";
  DType loop(const ufunc::Operand& a) const {
    if (a.dtype == DType::Bool)
      type_error(
          "The numpy boolean negative, the `-` operator, is not supported, use the `~` operator or the logical_not "
          "function instead.");
    return a.dtype;
  }
  int64_t operator()(int64_t x) const { return numbers::wrap_sub(0, x); }
  double operator()(double x) const { return -x; }
  Value operator()(const Value& x) const { return op_neg(x); }
};

// numpy 1.25+ keeps "+" on texts and booleans as a copy (with a deprecation);
// object arrays get the host's unary plus on every element, so None or a text
// among them is refused as the host refuses it.
struct Positive {
  const char* name = "positive";
  DType loop(const ufunc::Operand& a) const { return a.dtype; }
  bool operator()(bool x) const { return x; }
  int64_t operator()(int64_t x) const { return x; }
  double operator()(double x) const { return x; }
  Text operator()(TextView x) const { return Text(x); }
  Value operator()(const Value& x) const { return op_pos(x); }
};

}  // namespace

Value op_add(Value a, Value b) { return numpy_or_host(Op::Add, std::move(a), std::move(b), kernels::Add{}); }
Value op_sub(Value a, Value b) { return numpy_or_host(Op::Sub, std::move(a), std::move(b), kernels::Sub{}); }
Value op_mul(Value a, Value b) { return numpy_or_host(Op::Mul, std::move(a), std::move(b), kernels::Mul{}); }

Value op_neg(const Value& a) {
  if (a.is_array() || numbers::is_numpy_number(a)) return ufunc::unary(a, Negative{});
  return host::neg(a);
}

Value op_pos(const Value& a) {
  if (a.is_array() || numbers::is_numpy_number(a)) return ufunc::unary(a, Positive{});
  return host::pos(a);
}

}  // namespace expr::ops
