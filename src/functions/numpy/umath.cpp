// numpy's element-wise math functions as kernels on the element-wise driver.
#include "functions/numpy/numpy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/numbers.hpp"
#include "core/ufunc.hpp"
#include "functions/numpy/logarithm.hpp"

namespace expr::fn::np {

double to_half(double x) {
  if (!std::isfinite(x) || x == 0.0) return x;
  const double ax = std::fabs(x);
  if (ax >= 65520.0) return std::copysign(std::numeric_limits<double>::infinity(), x);
  int e = 0;
  std::frexp(ax, &e);
  // 11 significant bits; below 2**-14 the subnormal step 2**-24.
  const int exponent = std::max(e - 1, -14);
  const double quantum = std::ldexp(1.0, exponent - 10);
  return std::copysign(numbers::round_half_even(ax / quantum) * quantum, x);
}

// The C library's cbrt is off by up to three units in the last place (-0.125
// gives -0.49999999999999994). The extended-precision root is within one unit
// of its own 64-bit significand, 2**-11 of a double's unit, so rounded to double
// it is the correctly rounded root except where the exact root lies within
// that of a halfway point; but it costs twenty times as much. So the double
// root is mended by one Newton step whose residual x - y^3 is computed exactly
// (fma products, and x - t is exact because t lies within a factor two of x),
// which lands within a tiny fraction of a unit of the true root: away from a
// halfway point that is the correctly rounded root. Where the rounding is in
// doubt (the root within 1/256 of a unit from a halfway point, a power-of-two
// result whose units differ on either side, or a range where the products
// would underflow or overflow) the extended-precision root decides. Either way
// the answer is the extended-precision root rounded to double: within half a
// unit of the exact root, plus at most 2**-11 of a unit next to a halfway point.
double cube_root(double x) {
  const double ax = std::fabs(x);
  // Quiet comparisons: a NaN must raise no invalid-operation condition here.
  if (!(std::isgreater(ax, 0x1p-600) && std::isless(ax, 0x1p600)))
    return static_cast<double>(std::cbrt(static_cast<long double>(x)));
  const double y0 = std::cbrt(ax);
  const double sq = y0 * y0;
  const double sq_low = std::fma(y0, y0, -sq);
  const double cube = sq * y0;
  const double cube_low = std::fma(sq, y0, -cube) + sq_low * y0;
  const double residual = (ax - cube) - cube_low;
  const double step = residual / (3.0 * sq);
  const double y = y0 + step;
  const double rounded_off = step - (y - y0);  // what the addition left out, exact but for a negligible part
  uint64_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  // The unit in the last place above y, from the next bit pattern (y is positive and finite here).
  const uint64_t next_bits = bits + 1;
  double next;
  std::memcpy(&next, &next_bits, sizeof next);
  const double unit = next - y;
  const bool power_of_two = (bits & ((uint64_t{1} << 52) - 1)) == 0;
  if (power_of_two || std::fabs(std::fabs(rounded_off) - unit / 2) < unit * 0x1p-8)
    return static_cast<double>(std::cbrt(static_cast<long double>(x)));
  return std::signbit(x) ? -y : y;
}

namespace {

using ufunc::Operand;

// A kind without a loop: numpy's TypeError naming the ufunc.
[[noreturn]] void refuse(const char* name, const Operand& a) { ufunc::no_loop_unary(name, a.dtype); }

// The loops of a float-only ufunc: float64 for int64 and float64 elements,
// numpy's half-precision loop for booleans.
DType float_loop(const char* name, const Operand& a) {
  switch (a.dtype) {
    case DType::Bool: return DType::Bool;
    case DType::Int64:
    case DType::Float64: return DType::Float64;
    default: refuse(name, a);
  }
}

// A float function applied as numpy's float-only ufunc of `name` does.
template <double (*F)(double)>
struct FloatOnly {
  const char* name;
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a) const { return float_loop(name, a); }
  double operator()(double x) const { return F(x); }
  double operator()(bool b) const { return to_half(F(b ? 1.0 : 0.0)); }
};

double fabs_of(double x) { return std::fabs(x); }
double exp_of(double x) { return std::exp(x); }
double log_of(double x) { return log_one(x); }
double log2_of(double x) { return std::log2(x); }
double log10_of(double x) { return std::log10(x); }
double sqrt_of(double x) { return std::sqrt(x); }
double cbrt_of(double x) { return cube_root(x); }
double rint_of(double x) { return numbers::round_half_even(x); }
double floor_of(double x) { return std::floor(x); }
double ceil_of(double x) { return std::ceil(x); }
double trunc_of(double x) { return std::trunc(x); }

template <double (*F)(double)>
Value float_only(const Value& x, const char* name) {
  return ufunc::unary(x, FloatOnly<F>{name});
}

// log's conditions as numpy's log reports them: division by zero at 0,
// invalid below (NaN raises nothing).
unsigned log_conditions(double x) { return x == 0.0 ? fp::kDivide : x < 0.0 ? fp::kInvalid : 0u; }

// log runs whole columns through its own vector loop (table lookups the
// compiler does not vectorise by itself), with the same bits as log_of. That
// loop picks its special results by masks, which leave the status flags
// meaningless, so log tells its conditions itself: a column whose results are
// all finite had none, and only otherwise are its inputs looked at.
struct Log : FloatOnly<log_of> {
  explicit Log(const char* n) : FloatOnly<log_of>{n, 0u} {}
  void columns(const double* in, double* out, size_t n) const {
    log_floats(in, out, n);
    if (!fp::hook()) return;
    bool finite = true;
    for (size_t i = 0; i < n; ++i) finite &= std::isfinite(out[i]);
    if (finite) return;
    unsigned arose = 0;
    for (size_t i = 0; i < n; ++i) arose |= log_conditions(in[i]);
    fp::report(arose, name);
  }
  double operator()(double x) const {
    if (const unsigned c = log_conditions(x)) fp::report(c, name);
    return log_of(x);
  }
  double operator()(bool b) const { return to_half((*this)(b ? 1.0 : 0.0)); }
};

struct Square {
  const char* name = "square";
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a) const {
    if (a.dtype == DType::Bool || a.dtype == DType::Int64) return DType::Int64;
    if (a.dtype == DType::Float64) return DType::Float64;
    refuse(name, a);
  }
  int64_t operator()(int64_t x) const { return numbers::wrap_mul(x, x); }
  double operator()(double x) const { return x * x; }
};

struct Power {
  int64_t exponent;
  const char* name = "power";
  unsigned fp_checked = fp::kAll;
  DType loop(const Operand& a) const {
    if (a.dtype == DType::Bool || a.dtype == DType::Int64) {
      if (exponent < 0 && a.data->size() > 0) value_error("Integers to negative integer powers are not allowed.");
      return DType::Int64;
    }
    if (a.dtype == DType::Float64) return DType::Float64;
    refuse(name, a);
  }
  // Exponentiation by squaring, as numpy's integer power.
  int64_t operator()(int64_t base) const {
    int64_t result = 1;
    uint64_t e = static_cast<uint64_t>(exponent);
    while (e) {
      if (e & 1) result = numbers::wrap_mul(result, base);
      e >>= 1;
      if (e) base = numbers::wrap_mul(base, base);
    }
    return result;
  }
  double operator()(double x) const { return std::pow(x, static_cast<double>(exponent)); }
};

struct Sign {
  const char* name = "sign";
  DType loop(const Operand& a) const {
    if (a.dtype == DType::Int64 || a.dtype == DType::Float64) return a.dtype;
    refuse(name, a);
  }
  int64_t operator()(int64_t x) const { return (x > 0) - (x < 0); }
  double operator()(double x) const {
    if (std::isnan(x)) return x;
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
  }
};

// 10**n as numpy's rounding computes it (exact up to 10**22).
double power_of_ten(int64_t n) {
  double r = 1.0;
  while (n >= 10) {
    r *= 1e10;
    n -= 10;
  }
  while (n > 0) {
    r *= 10.0;
    --n;
  }
  return r;
}

constexpr double kInt64Limit = 9223372036854775808.0;  // 2**63

// numpy's float rounding at `decimals`, keeping a finite value that scaling
// would turn into an infinity.
struct RoundFloat {
  int64_t decimals;
  double f;
  double operator()(double x) const {
    double r;
    if (decimals >= 0)
      r = numbers::round_half_even(x * f) / f;
    else
      r = numbers::round_half_even(x / f) * f;
    if (std::isfinite(x) && !std::isfinite(r)) return x;
    return r;
  }
};

struct Round {
  int64_t decimals;
  RoundFloat rf{decimals, power_of_ten(decimals < 0 ? -decimals : decimals)};
  const char* name = "round";
  DType loop(const Operand& a) const {
    switch (a.dtype) {
      case DType::Bool:
        if (decimals != 0)
          type_error(std::string("Cannot cast ufunc '") + (decimals > 0 ? "multiply" : "divide") +
                     "' output from dtype('float64') to dtype('bool') with casting rule 'same_kind'");
        return DType::Bool;
      case DType::Int64:
      case DType::Float64: return a.dtype;
      default: refuse(name, a);
    }
  }
  double operator()(bool b) const { return b ? 1.0 : 0.0; }
  double operator()(double x) const { return rf(x); }
  // Integers: unchanged at decimals >= 0 (callers check the range at < 0).
  int64_t operator()(int64_t x) const {
    if (decimals >= 0) return x;
    return static_cast<int64_t>(rf(static_cast<double>(x)));
  }
};

// Whether rounding any element of an int64 operand at negative decimals leaves
// the int64 range.
bool int_rounding_overflows(const Operand& a, const RoundFloat& rf) {
  const Array& arr = *a.data;
  for (size_t i = 0; i < arr.size(); ++i) {
    interrupt::at(i);
    const double r = rf(static_cast<double>(arr.ints[i]));
    if (!(r >= -kInt64Limit && r < kInt64Limit)) return true;
  }
  return false;
}

// Reads every element of a numeric operand as a double (booleans 0 and 1).
double element(const Array& a, size_t i) { return numbers::element_as_double(a, i); }

DType numeric_or_refuse(const char* name, const Operand& a) {
  if (!numbers::is_numeric_dtype(a.dtype)) refuse(name, a);
  return a.dtype;
}

// The power of ten of a precision as the scaling of floor, ceil and fix uses
// it: an exact integer up to 10**18, the float power beyond and below zero.
struct Scale {
  std::optional<int64_t> whole;
  double real = 1.0;
};

// Precisions whose power of ten is no finite double have no float scaling to
// round by: refused rather than answered with NaN.
constexpr int64_t kWidestPrecision = 308;

void check_precision(int64_t p) {
  if (p < -kWidestPrecision || p > kWidestPrecision) value_error("precision out of range: " + std::to_string(p));
}

Scale scale_of(int64_t p) {
  check_precision(p);
  Scale s;
  if (p > 0 && p <= 18) {
    int64_t w = 1;
    for (int64_t k = 0; k < p; ++k) w *= 10;
    s.whole = w;
    s.real = static_cast<double>(w);
  } else {
    s.real = std::pow(10.0, static_cast<double>(p));
  }
  return s;
}

// numpy's clip, maximum and minimum: a NaN element stays NaN, a NaN limit
// makes every element NaN, and crossed limits give the upper one.
struct ClipBoth {
  double l, h;
  double operator()(double v) const {
    if (!std::isnan(v)) v = v > l ? v : l;
    if (!std::isnan(v)) v = v < h ? v : h;
    return v;
  }
};
struct ClipBelow {
  double l;
  double operator()(double v) const { return (v > l || std::isnan(v)) ? v : l; }
};
struct ClipAbove {
  double h;
  double operator()(double v) const { return (v < h || std::isnan(v)) ? v : h; }
};

}  // namespace

Value array(const Value& x) {
  if (x.is_array()) return Value::array(std::make_shared<Array>(x.as_array()));
  const Operand a = ufunc::operand(x);
  return Value::array(std::make_shared<Array>(*a.data));
}

Value fabs(const Value& x) { return float_only<fabs_of>(x, "fabs"); }
Value exp(const Value& x) { return float_only<exp_of>(x, "exp"); }
Value log(const Value& x) { return ufunc::unary(x, Log{"log"}); }
Value log2(const Value& x) { return float_only<log2_of>(x, "log2"); }
Value log10(const Value& x) { return float_only<log10_of>(x, "log10"); }
Value sqrt(const Value& x) { return float_only<sqrt_of>(x, "sqrt"); }
Value cbrt(const Value& x) { return float_only<cbrt_of>(x, "cbrt"); }
Value rint(const Value& x) { return float_only<rint_of>(x, "rint"); }
Value floor(const Value& x) { return float_only<floor_of>(x, "floor"); }
Value ceil(const Value& x) { return float_only<ceil_of>(x, "ceil"); }
// np.fix is ceil below zero and floor elsewhere: numpy's ceil loop decides the kind.
Value fix(const Value& x) { return float_only<trunc_of>(x, "ceil"); }

Value square(const Value& x) { return ufunc::unary(x, Square{}); }
Value power(const Value& x, int64_t exponent) { return ufunc::unary(x, Power{exponent}); }
Value sign(const Value& x) { return ufunc::unary(x, Sign{}); }

Value round(const Value& x, int64_t decimals) {
  check_precision(decimals);
  const Round k{decimals};
  const Operand a = ufunc::operand(x);
  if (a.dtype == DType::Int64 && decimals < 0 && int_rounding_overflows(a, k.rf)) {
    // Beyond int64 the integer kind would wrap: the float result instead.
    const Array& arr = *a.data;
    ArrayRef out = Array::make(DType::Float64, a.shape);
    interrupt::each(arr.size(), [&, in = arr.ints.data(), r = out->floats.data()](size_t i) {
      r[i] = k.rf(static_cast<double>(in[i]));
    });
    return ufunc::finish(std::move(out), a.is_array);
  }
  if (a.dtype == DType::Int64 && decimals >= 0) {
    // numpy hands integers back as they are; a copy keeps the caller's array apart.
    return ufunc::finish(std::make_shared<Array>(*a.data), a.is_array);
  }
  return ufunc::unary(x, k);
}

namespace {

// op(x * 10**p) / 10**p as a kernel of the element-wise driver, so that a
// float column runs in its vector loops: the direction is a template argument,
// which leaves floor, ceil and trunc single instructions there.
template <Toward D>
struct ScaledToward {
  Scale s;
  const char* name = "multiply";
  DType loop(const Operand& a) const { return numeric_or_refuse(name, a); }
  static double op(double v) {
    if constexpr (D == Toward::Floor)
      return std::floor(v);
    else if constexpr (D == Toward::Ceil)
      return std::ceil(v);
    else
      return std::trunc(v);
  }
  double operator()(double v) const {
    const double r = op(v * s.real) / s.real;
    // Scaling that overflows would turn a finite value into an infinity. The
    // tests read the bits: a float comparison keeps the loop off vectors.
    return numbers::finite_bits(v) && !numbers::finite_bits(r) ? v : r;
  }
  // An integer times a whole scale factor is made in int64 where it fits.
  double operator()(int64_t v) const {
    int64_t product = 0;
    if (!s.whole || __builtin_mul_overflow(v, *s.whole, &product)) return (*this)(static_cast<double>(v));
    return op(static_cast<double>(product)) / s.real;
  }
  double operator()(bool b) const { return (*this)(int64_t{b}); }
};

}  // namespace

Value round_toward(const Value& x, Toward toward, int64_t precision) {
  // The kinds are refused before the precision, as numpy's multiply meets them first.
  numeric_or_refuse("multiply", ufunc::operand(x));
  const Scale s = scale_of(precision);
  switch (toward) {
    case Toward::Floor: return ufunc::unary(x, ScaledToward<Toward::Floor>{s});
    case Toward::Ceil: return ufunc::unary(x, ScaledToward<Toward::Ceil>{s});
    case Toward::Zero: break;
  }
  return ufunc::unary(x, ScaledToward<Toward::Zero>{s});
}

Value clip(const Value& x, std::optional<double> lo, std::optional<double> hi, bool infinite_as_nan) {
  const Operand a = ufunc::operand(x);
  numeric_or_refuse(lo && hi ? "clip" : hi ? "minimum" : "maximum", a);
  // A boolean array meets Python float limits in numpy's half precision.
  if (a.is_array && a.dtype == DType::Bool) {
    if (lo) lo = to_half(*lo);
    if (hi) hi = to_half(*hi);
  }
  const Array& arr = *a.data;
  ArrayRef out = Array::make(DType::Float64, a.shape);
  double* r = out->floats.data();
  const size_t n = arr.size();
  auto apply = [&](auto k) {
    if (a.dtype != DType::Float64) {
      interrupt::each(n, [&](size_t i) { r[i] = k(element(arr, i)); });
      return;
    }
    const double* f = arr.floats.data();
    if (infinite_as_nan) {
      const auto finite_k = [k](double v) { return k(std::isinf(v) ? std::numeric_limits<double>::quiet_NaN() : v); };
      interrupt::in_blocks(n, [&](size_t b, size_t e) { ufunc::map_floats(f + b, r + b, e - b, finite_k); });
    } else {
      interrupt::in_blocks(n, [&](size_t b, size_t e) { ufunc::map_floats(f + b, r + b, e - b, k); });
    }
  };
  if (lo && hi)
    apply(ClipBoth{*lo, *hi});
  else if (lo)
    apply(ClipBelow{*lo});
  else
    apply(ClipAbove{*hi});
  return ufunc::finish(std::move(out), a.is_array);
}

}  // namespace expr::fn::np
