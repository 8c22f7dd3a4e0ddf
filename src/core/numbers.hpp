// Numbers as every layer reads them: which values and element kinds are
// numbers, and a number or a numeric column element as a double.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/array.hpp"

namespace expr::numbers {

// nearbyint in the default rounding mode (halves to even) without a library
// call per element: adding and taking away 2**52 leaves the nearest integer of
// any magnitude below 2**52; larger ones, infinities and NaN are their own.
inline double round_half_even(double x) noexcept {
  const double a = std::fabs(x);
  // Compared as bits (ordered as the values are for a non-negative double, NaN
  // above all): a float comparison with NaN, vectorised or not, may raise the
  // invalid condition, which numpy's rint does not.
  if (std::bit_cast<std::uint64_t>(a) >= std::bit_cast<std::uint64_t>(0x1p52)) return x;
  return std::copysign((a + 0x1p52) - 0x1p52, x);
}

// Whether some element is NaN (or, with `or_infinite`, not finite). Read as
// bits, with no comparison of floats (which the compiler keeps one at a
// time), so that the scan of a whole column runs on vectors: an element's
// magnitude bits plus `carry` reach the sign bit exactly when it is invalid.
inline bool any_invalid(const double* f, size_t n, bool or_infinite) {
  const uint64_t carry = or_infinite ? 0x0010000000000000u : 0x000fffffffffffffu;
  uint64_t found = 0;
  for (size_t i = 0; i < n; ++i) found |= (std::bit_cast<uint64_t>(f[i]) & 0x7fffffffffffffffu) + carry;
  return (found >> 63) != 0;
}

// Whether x is finite, read from its exponent bits: in a loop that also calls
// out or keeps many values live, a floating-point test reloads its constants
// into vector registers every element.
inline bool finite_bits(double x) noexcept {
  constexpr uint64_t kExponent = 0x7ff0000000000000u;
  return (std::bit_cast<uint64_t>(x) & kExponent) != kExponent;
}

// numpy's numeric element kinds here: bool, int64, float64.
inline bool is_numeric_dtype(DType t) { return t == DType::Bool || t == DType::Int64 || t == DType::Float64; }

// numpy's number scalars: numpy.bool_, numpy.int64, numpy.float64.
inline bool is_numpy_number(const Value& v) { return v.is(Kind::NpBool) || v.is(Kind::NpInt) || v.is(Kind::NpFloat); }

// numpy's int64 arithmetic wraps around (two's complement, never a trap). Done
// on unsigned words, where C++ defines the wrap that signed overflow leaves
// undefined; the compiler emits the same instructions, so loops still vectorise.
inline int64_t wrap_add(int64_t x, int64_t y) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}
inline int64_t wrap_sub(int64_t x, int64_t y) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
}
inline int64_t wrap_mul(int64_t x, int64_t y) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}
// The sum and the product numpy's int64 reductions give.
inline int64_t wrap_sum(const int64_t* v, size_t n) noexcept {
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<uint64_t>(v[i]);
  return static_cast<int64_t>(s);
}
inline int64_t wrap_product(const int64_t* v, size_t n) noexcept {
  uint64_t p = 1;
  for (size_t i = 0; i < n; ++i) p *= static_cast<uint64_t>(v[i]);
  return static_cast<int64_t>(p);
}
// The sum of products numpy's int64 dot loop gives.
inline int64_t wrap_dot(const int64_t* a, const int64_t* b, size_t n) noexcept {
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<uint64_t>(a[i]) * static_cast<uint64_t>(b[i]);
  return static_cast<int64_t>(s);
}

// An element of a bool, int64 or float64 array as a double.
inline double element_as_double(const Array& a, size_t flat) {
  switch (a.dtype()) {
    case DType::Bool: return a.bools[flat] ? 1.0 : 0.0;
    case DType::Int64: return static_cast<double>(a.ints[flat]);
    default: return a.floats[flat];
  }
}

// float(x) of a host or numpy number (bools included); OverflowError
// "int too large to convert to float" for integers beyond the double range,
// TypeError "must be real number, not X" for anything else.
double as_double(const Value& v);

}  // namespace expr::numbers
