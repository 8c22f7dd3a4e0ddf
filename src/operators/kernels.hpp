// numpy's element kernels of the operators, for the drivers of core/ufunc.hpp.
// Internal to the operators.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/column_reader.hpp"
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

// numpy's object loop where its elements are all host numbers, at least one
// side floats: the host's "+", "-" or "*" of a float and a number is the
// float kernel on their doubles. A side is an object column kept as host
// floats or ints with no None among them (or as floats with NaN for None,
// none NaN), a typed column, whose elements the loop reads as host numbers
// too, or one number; one side at least an object column, both columns of
// one length. The answer is an object column kept as host floats, what the
// loop's floats make (`k` of the two doubles, raising where the host's
// operator raises). Nothing where the operands are of another make-up.
template <class K>
std::optional<Value> host_floats_loop(const Value& a, const Value& b, K k) {
  // Typed columns (a list of floats read) are most operands: told apart by
  // their kind before either side is looked into.
  const auto objects = [](const Value& v) { return v.is_array() && v.array_as_is().dtype() == DType::Object; };
  if (!objects(a) && !objects(b)) return std::nullopt;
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
    const ColumnReader c(x);
    switch (c.storage()) {
      case ColumnReader::Storage::HostFloats: s.floats = c.floats(); return !c.none_mask();
      case ColumnReader::Storage::NanFloats: {
        const double* f = c.floats();
        bool any_nan = false;
        interrupt::in_blocks(c.size(), [&](size_t lo, size_t hi) {
          for (size_t i = lo; i < hi; ++i) any_nan |= std::isnan(f[i]);
        });
        s.floats = f;
        return !any_nan;
      }
      case ColumnReader::Storage::HostInts: s.ints = c.ints(); return !c.none_mask();
      default: return false;
    }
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

}  // namespace expr::ops::kernels
