// numpy's element kernels of the operators, for the drivers of core/ufunc.hpp.
// Internal to the operators.
#pragma once

#include <limits>

#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"
#include "operators/host.hpp"
#include "operators/operators.hpp"

namespace expr::ops::kernels {

using ufunc::Operand;

using numbers::wrap_add;
using numbers::wrap_mul;
using numbers::wrap_sub;

// The numeric loop kind of two operands (raises numpy's no-loop error for texts
// unless both are texts and `texts_ok`).
inline DType numeric_loop(const char* name, const Operand& a, const Operand& b) {
  const auto p = ufunc::promote(a.dtype, b.dtype);
  if (!p || *p == DType::Str) ufunc::no_loop(name, a, b);
  return *p;
}

// The division family's resolver refuses texts with its own wording.
inline DType division_loop(const char* name, const Operand& a, const Operand& b) {
  const auto p = ufunc::promote(a.dtype, b.dtype);
  if (!p || *p == DType::Str) ufunc::not_supported(name);
  return *p;
}

struct Add {
  const char* name = "add";
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a, const Operand& b) const { return numeric_loop(name, a, b); }
  bool operator()(bool x, bool y) const { return x || y; }
  int64_t operator()(int64_t x, int64_t y) const { return wrap_add(x, y); }
  double operator()(double x, double y) const { return x + y; }
  Value operator()(const Value& x, const Value& y) const { return op_add(x, y); }
};

struct Sub {
  const char* name = "subtract";
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a, const Operand& b) const {
    const DType t = numeric_loop(name, a, b);
    if (t == DType::Bool)
      type_error(
          "numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` operator, or "
          "the logical_xor function instead.");
    return t;
  }
  int64_t operator()(int64_t x, int64_t y) const { return wrap_sub(x, y); }
  double operator()(double x, double y) const { return x - y; }
  Value operator()(const Value& x, const Value& y) const { return op_sub(x, y); }
};

struct Mul {
  const char* name = "multiply";
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a, const Operand& b) const { return numeric_loop(name, a, b); }
  bool operator()(bool x, bool y) const { return x && y; }
  int64_t operator()(int64_t x, int64_t y) const { return wrap_mul(x, y); }
  double operator()(double x, double y) const { return x * y; }
  Value operator()(const Value& x, const Value& y) const { return op_mul(x, y); }
};

// true_divide works on the floats of integer and boolean operands.
struct TrueDivide {
  const char* name = "divide";
  unsigned fp_checked = fp::kAll & ~fp::kDivide;  // the operators silence division by zero
  DType loop(const Operand& a, const Operand& b) const {
    const DType t = division_loop(name, a, b);
    return t == DType::Object ? t : DType::Float64;
  }
  double operator()(double x, double y) const { return x / y; }
  Value operator()(const Value& x, const Value& y) const { return host_or_numpy(x, y); }
  static Value host_or_numpy(const Value& x, const Value& y);
};

// floor_divide and remainder on integers: a zero divisor gives 0, and
// INT64_MIN // -1 wraps to INT64_MIN (remainder 0), as numpy does, never trapping.
// Boolean operands use the integer loop (numpy's int8 loop; we have no int8).
struct FloorDivide {
  const char* name = "floor_divide";
  unsigned fp_checked = fp::kAll & ~fp::kDivide;  // the operators silence division by zero
  DType loop(const Operand& a, const Operand& b) const {
    const DType t = division_loop(name, a, b);
    return t == DType::Bool ? DType::Int64 : t;
  }
  int64_t operator()(int64_t x, int64_t y) const {
    if (y == 0) return 0;
    if (y == -1) return wrap_sub(0, x);
    int64_t q = x / y;
    if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
    return q;
  }
  double operator()(double x, double y) const { return host::float_floordiv(x, y); }
  Value operator()(const Value& x, const Value& y) const { return host_or_numpy(x, y); }
  static Value host_or_numpy(const Value& x, const Value& y);
};

struct Remainder {
  const char* name = "remainder";
  unsigned fp_checked = fp::kAll & ~fp::kDivide;  // the operators silence division by zero
  DType loop(const Operand& a, const Operand& b) const {
    const DType t = division_loop(name, a, b);
    return t == DType::Bool ? DType::Int64 : t;
  }
  int64_t operator()(int64_t x, int64_t y) const {
    if (y == 0 || y == -1) return 0;
    int64_t r = x % y;
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return r;
  }
  double operator()(double x, double y) const { return host::float_mod(x, y); }
  Value operator()(const Value& x, const Value& y) const { return host_or_numpy(x, y); }
  static Value host_or_numpy(const Value& x, const Value& y);
};

}  // namespace expr::ops::kernels
