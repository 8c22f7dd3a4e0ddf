// "+", "-", "*" and the unary signs: host rules for host scalars, numpy's for
// arrays and numpy scalars.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/numbers.hpp"
#include "operators/kernels.hpp"

namespace expr::ops {

namespace {

Value host_text(const Value& v) { return v.is(Kind::NpStr) ? Value::str(v.text_ref()) : v; }

enum class Op { Add, Sub, Mul };

// numpy's object loop where its elements are all host numbers, at least one
// side floats: the host's "+", "-" or "*" of a float and a number is the
// float kernel on their doubles. A side is an object column kept as host
// floats or ints with no None among them (or as floats with NaN for None,
// none NaN), a typed column, whose elements the loop reads as host numbers
// too, or one number; one side at least an object column, both columns of
// one length. The answer is an object column kept as host floats, what the
// loop's floats make. Nothing where the operands are of another make-up.
template <class K>
std::optional<Value> host_floats_loop(const Value& a, const Value& b, K k) {
  struct Side {
    const double* floats = nullptr;
    const int64_t* ints = nullptr;
    const uint8_t* bools = nullptr;
    double one = 0;
    size_t size = 0;  // of a column, else 0
    bool objects = false;
    double operator[](size_t i) const {
      if (size == 0) return one;
      return floats ? floats[i] : ints ? static_cast<double>(ints[i]) : static_cast<double>(bools[i]);
    }
  };
  const auto side = [](const Value& v, Side& s) {
    if (!v.is_array()) {
      if (v.is(Kind::Float) || v.is(Kind::NpFloat)) {
        s.one = v.as_float();
        s.floats = &s.one;
      } else if (v.is(Kind::Int) || v.is(Kind::NpInt)) {
        s.one = static_cast<double>(v.as_int());
      } else if (v.is(Kind::Bool) || v.is(Kind::NpBool)) {
        s.one = v.as_bool() ? 1.0 : 0.0;
      } else {
        return false;
      }
      return true;
    }
    const Array& x = v.as_array();
    if (x.ndim() != 1) return false;
    s.size = x.size();
    switch (x.dtype()) {
      case DType::Float64: s.floats = std::as_const(x).floats.data(); return true;
      case DType::Int64: s.ints = std::as_const(x).ints.data(); return true;
      case DType::Bool: s.bools = x.bools.data(); return true;
      case DType::Str: return false;
      case DType::Object: break;
    }
    s.objects = true;
    const ObjectColumn& c = x.objects;
    if (const FloatVector* f = c.host_floats(); f && c.none_mask().empty()) {
      s.floats = f->data();
      return true;
    }
    if (const FloatVector* f = c.nan_floats()) {
      bool any_nan = false;
      interrupt::in_blocks(f->size(), [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) any_nan |= std::isnan((*f)[i]);
      });
      s.floats = f->data();
      return !any_nan;
    }
    if (const IntVector* w = c.host_ints(); w && c.none_mask().empty()) {
      s.ints = w->data();
      return true;
    }
    return false;
  };
  Side x, y;
  if (!side(a, x) || !side(b, y) || (!x.objects && !y.objects) || (!x.floats && !y.floats)) return std::nullopt;
  if (x.size != 0 && y.size != 0 && x.size != y.size) return std::nullopt;
  const size_t n = std::max(x.size, y.size);
  FloatVector results(n);
  double* o = results.data();
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) o[i] = k(x[i], y[i]);
  });
  return Value::array(Array::from_host_floats(std::move(results), BoolVector()));
}

template <class K>
Value numpy_or_host(Op op, Value a, Value b, K k) {
  if (a.is_array() || b.is_array()) {
    if (std::optional<Value> objects = host_floats_loop(a, b, k)) return std::move(*objects);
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
