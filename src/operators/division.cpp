// "/", "//" and "%": numpy's true_divide, floor_divide and mod on every operand
// (host scalars included), then the repair of division by zero.
//
// numpy's division-by-zero condition is silent here by construction: the
// kernels compute IEEE results and never consult a floating-point state.
#include <cmath>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "operators/kernels.hpp"

namespace expr::ops {

namespace kernels {

// An object loop hands each pair to the host's operator, or to numpy's where the
// pair itself holds numpy values.
Value TrueDivide::host_or_numpy(const Value& x, const Value& y) {
  if (x.is_array() || y.is_array() || x.is_numpy_scalar() || y.is_numpy_scalar())
    return ufunc::binary(x, y, TrueDivide{});
  return host::truediv(x, y);
}
Value FloorDivide::host_or_numpy(const Value& x, const Value& y) {
  if (x.is_array() || y.is_array() || x.is_numpy_scalar() || y.is_numpy_scalar())
    return ufunc::binary(x, y, FloorDivide{});
  return host::floordiv(x, y);
}
Value Remainder::host_or_numpy(const Value& x, const Value& y) {
  if (x.is_array() || y.is_array() || x.is_numpy_scalar() || y.is_numpy_scalar())
    return ufunc::binary(x, y, Remainder{});
  return host::mod(x, y);
}

}  // namespace kernels

namespace {

// float(x) for the repair. An exact integer result beyond the double range is no
// division by zero: it raises OverflowError as float(x) does, never becomes the
// repair's zero.
double repair_float(const Value& v, bool& is_number) {
  is_number = v.is_number();
  return is_number ? numbers::as_double(v) : 0.0;
}

}  // namespace

Value fix_div_by_zero(Value result) {
  if (result.is_array()) {
    Array& a = result.as_array();
    if (a.dtype() == DType::Float64) {
      for (double& f : a.floats)
        if (!std::isfinite(f)) f = 0.0;
    } else if (a.dtype() == DType::Object) {
      for (Value& v : a.objects) {
        bool number;
        const double f = repair_float(v, number);
        if (number && !std::isfinite(f)) v = Value::real(0.0);
      }
    }
    return result;
  }
  bool number;
  const double f = repair_float(result, number);
  if (!number) return result;
  return Value::real(std::isfinite(f) ? f : 0.0);
}

namespace {

// An object loop of host numbers, floats among them (kernels::host_floats_loop):
// the host's float operator `k` on their doubles, raising the host's
// ZeroDivisionError (`message`) at the first zero divisor, and the repair on
// each result. Nothing where the operands are of another make-up.
template <class K>
std::optional<Value> host_floats_division(const Value& a, const Value& b, const char* message, K k) {
  if (!a.is_array() && !b.is_array()) return std::nullopt;
  return kernels::host_floats_loop(a, b, [message, k](double x, double y) {
    if (y == 0) raise(ErrorKind::ZeroDivisionError, message);
    const double r = k(x, y);
    return std::isfinite(r) ? r : 0.0;
  });
}

}  // namespace

Value op_div(Value a, Value b) {
  if (std::optional<Value> objects =
          host_floats_division(a, b, "float division by zero", [](double x, double y) { return x / y; }))
    return std::move(*objects);
  return fix_div_by_zero(ufunc::binary(std::move(a), std::move(b), kernels::TrueDivide{}));
}
Value op_floor_div(const Value& a, const Value& b) {
  if (std::optional<Value> objects = host_floats_division(a, b, "float floor division by zero", host::float_floordiv))
    return std::move(*objects);
  return fix_div_by_zero(ufunc::binary(a, b, kernels::FloorDivide{}));
}
Value op_mod(const Value& a, const Value& b) {
  if (std::optional<Value> objects = host_floats_division(a, b, "float modulo", host::float_mod))
    return std::move(*objects);
  return fix_div_by_zero(ufunc::binary(a, b, kernels::Remainder{}));
}

}  // namespace expr::ops
