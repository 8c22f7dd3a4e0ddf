// Superseded rounding functions: plain arithmetic on one value, with the
// host's conversions and errors, and a deprecation text on every call.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/array_cast.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"

namespace expr::fn::math {

namespace {

// The host's "%d" conversion of the number of digits.
int64_t digits_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1 : 0;
    case Kind::Int:
    case Kind::NpInt: return v.as_int();
    case Kind::BigInt: value_error("precision too big");
    case Kind::Float:
    case Kind::NpFloat: {
      const double f = v.as_float();
      if (std::isnan(f)) value_error("cannot convert float NaN to integer");
      if (std::isinf(f)) overflow_error("cannot convert float infinity to integer");
      if (std::fabs(f) >= 9.2e18) value_error("precision too big");
      return static_cast<int64_t>(std::trunc(f));
    }
    case Kind::Array:
      if (v.as_array().size() == 1) return digits_of(v.as_array().item(0));
      [[fallthrough]];
    default: type_error("%d format: a real number is required, not " + py_type_name(v));
  }
}

// x written with `digits` decimals (correctly rounded, ties to even on the
// exact binary value) and read back.
double fixed_point(double x, int64_t digits) {
  if (digits < 0) value_error("unsupported format character '-' (0x2d) at index 2");
  if (digits > std::numeric_limits<int>::max()) value_error("precision too big");
  if (!std::isfinite(x)) return x;
  // Beyond 1100 decimals every double is written exactly: nothing changes.
  const int shown = static_cast<int>(std::min<int64_t>(digits, 1100));
  std::vector<char> buffer(static_cast<size_t>(shown) + 320);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", shown, x);
  return std::strtod(buffer.data(), nullptr);
}

// A number for num * factor: integers exact, floats by value; texts, None and
// other kinds have no product with a number.
Value operand_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return Value::integer(v.as_bool() ? 1 : 0);
    case Kind::Int:
    case Kind::NpInt:
    case Kind::Float:
    case Kind::NpFloat: return v;
    case Kind::BigInt: return Value::real(bigint_to_double(v.as_big()));
    case Kind::Array:
      if (v.as_array().size() == 1) return operand_of(v.as_array().item(0));
      type_error("only length-1 arrays can be converted to Python scalars");
    default: type_error("unsupported operand type(s) for *: '" + py_type_name(v) + "' and 'int'");
  }
}

// round_down and round_up: op(num * 10**decimals) / 10**decimals.
double scaled(const Value& num, const Value& decimals, double (*op)(double)) {
  std::optional<int64_t> whole;
  double factor;
  switch (decimals.kind()) {
    case Kind::Bool:
    case Kind::NpBool:
    case Kind::Int:
    case Kind::NpInt: {
      const int64_t d = decimals.is(Kind::Bool) || decimals.is(Kind::NpBool) ? decimals.as_bool() : decimals.as_int();
      // Beyond every double's last digit there is nothing to round.
      if (d > 308) return numbers::as_double(operand_of(num));
      factor = std::pow(10.0, static_cast<double>(d));
      if (d >= 0 && d <= 18) whole = static_cast<int64_t>(factor);
      break;
    }
    case Kind::Float:
    case Kind::NpFloat: factor = std::pow(10.0, decimals.as_float()); break;
    default: type_error("unsupported operand type(s) for ** or pow(): 'int' and '" + py_type_name(decimals) + "'");
  }
  const Value x = operand_of(num);
  const double v = numbers::as_double(x);
  double product;
  int64_t exact = 0;
  if (x.is_integral() && whole && !__builtin_mul_overflow(x.as_int(), *whole, &exact))
    product = static_cast<double>(exact);
  else
    product = v * factor;
  if (factor == 0.0) raise(ErrorKind::ZeroDivisionError, "float division by zero");
  const double r = op(product) / factor;
  // Scaling that overflows would turn a finite value into an infinity.
  return std::isfinite(v) && !std::isfinite(r) ? v : r;
}

double floor_of(double x) { return std::floor(x); }
double ceil_of(double x) { return std::ceil(x); }

Member func_to_float_fixed() {
  return builtin("func_to_float_fixed", {positional("x"), positional("precision")}, "",
                 [](const Value& x, const Value& precision) -> Value {
                   const int64_t digits = digits_of(precision);
                   return Value::real(fixed_point(py_float(x), digits));
                 });
}

Member rounded(const char* name, double (*op)(double)) {
  return builtin(
      name, {positional("num"), positional("decimals", Value::integer(0))}, "",
      [op](const Value& num, const Value& decimals) -> Value { return Value::real(scaled(num, decimals, op)); });
}

}  // namespace

ModuleTable superseded_members() {
  return {
      superseded(func_to_float_fixed(), math_log,
                 "Expression Engine 'to_float_fixed' is deprecated use 'round' instead."),
      superseded(rounded("func_round_down", floor_of), math_log,
                 "Expression Engine 'round_down' is deprecated use 'floor' instead."),
      superseded(rounded("func_round_up", ceil_of), math_log,
                 "Expression Engine 'round_up' is deprecated use 'ceil' instead."),
  };
}

}  // namespace expr::fn::math
