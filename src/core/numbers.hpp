// Numbers as every layer reads them: which values and element kinds are
// numbers, and a number or a numeric column element as a double.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/value.hpp"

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

// floor, ceil, trunc and sqrt as the instructions they are. Once <gmpxx.h>
// (which value.hpp includes) is seen, GCC no longer expands the <cmath> names
// itself and calls the library for every element, which also keeps an element
// loop out of vector registers. The builtins are the same functions.
inline double floor(double x) noexcept { return __builtin_floor(x); }
inline double ceil(double x) noexcept { return __builtin_ceil(x); }
inline double trunc(double x) noexcept { return __builtin_trunc(x); }
inline double sqrt(double x) noexcept { return __builtin_sqrt(x); }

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

// numpy's numeric element kinds here: bool, int64, float64.
inline bool is_numeric_dtype(DType t) { return t == DType::Bool || t == DType::Int64 || t == DType::Float64; }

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
