// The host language's operators on single values, as the object loops and the
// scalar paths of the operators use them; the platform's sort orders object
// elements by them too.
#pragma once

#include <string>

#include "core/python_semantics.hpp"
#include "core/value.hpp"

namespace expr::ops::host {

// Host numbers: bool, int (any size) and float.
bool is_number(const Value& v);
// Exact integer of a bool/int/numpy bool/numpy int.
BigInt to_big(const Value& v);

Value add(const Value& a, const Value& b);
Value sub(const Value& a, const Value& b);
Value mul(const Value& a, const Value& b);
Value truediv(const Value& a, const Value& b);
Value floordiv(const Value& a, const Value& b);
Value mod(const Value& a, const Value& b);
Value neg(const Value& a);
Value pos(const Value& a);

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };
const char* cmp_symbol(Cmp c) noexcept;

// Whether `a c b` holds, for two values of one type with the usual operators.
template <class T>
bool holds(Cmp c, const T& a, const T& b) {
  switch (c) {
    case Cmp::Eq: return a == b;
    case Cmp::Ne: return a != b;
    case Cmp::Lt: return a < b;
    case Cmp::Le: return a <= b;
    case Cmp::Gt: return a > b;
    case Cmp::Ge: return a >= b;
  }
  return false;
}

// The host's comparison of two single values (Python rules; numbers exactly
// across kinds), raising the host's TypeError for unordered kinds.
bool compare(Cmp c, const Value& a, const Value& b);

// numpy's floor division and remainder of doubles (npy_divmod), which the host
// shares for finite non-zero divisors.
double float_floordiv(double a, double b);
double float_mod(double a, double b);

}  // namespace expr::ops::host
