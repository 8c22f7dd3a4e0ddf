// Host arithmetic on single values: exact integers of any size, bool as int,
// IEEE floats, text concatenation and repetition, and the host's error texts.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "core/numbers.hpp"
#include "core/text/text.hpp"
#include "operators/host.hpp"

namespace expr::ops::host {

namespace {

// Evaluates the host's operators on single values, raising the host's errors through helpers that
// never return. A binary operator first checks that both operands are host numbers; a float on
// either side moves the work to doubles, otherwise it stays on exact integers. Sums, differences
// and products try int64 and fall back to BigInt on overflow, while the divisions use BigInt
// throughout. Text is accepted only by add and mul. The double versions of floor division and
// remainder also serve numpy's kernels, so they must handle a zero divisor that the host operators
// refuse beforehand.
bool is_int_like(const Value& v) { return v.is(Kind::Bool) || v.is(Kind::Int) || v.is(Kind::BigInt); }
bool is_float_like(const Value& v) { return v.is(Kind::Float); }

[[noreturn]] void unsupported(const char* op, const Value& a, const Value& b) {
  type_error(std::string("unsupported operand type(s) for ") + op + ": '" + py_tp_name(a) + "' and '" + py_tp_name(b) +
             "'");
}

[[noreturn]] void zero_division(const char* message) { raise(ErrorKind::ZeroDivisionError, message); }

// Small integers stay on int64; anything else goes through GMP.
bool small(const Value& v, int64_t& out) {
  if (v.is(Kind::Int) || v.is(Kind::NpInt)) {
    out = v.as_int();
    return true;
  }
  if (v.is(Kind::Bool) || v.is(Kind::NpBool)) {
    out = v.as_bool() ? 1 : 0;
    return true;
  }
  return false;
}

Value repeat(const Value& text, const Value& count) {
  const Text& t = text.as_text();
  const BigInt n = to_big(count);
  // Tested before the sign, so a hugely negative count raises too instead of giving an empty text.
  if (!mpz_fits_slong_p(n.get_mpz_t())) overflow_error("cannot fit 'int' into an index-sized integer");
  const long c = n.get_si();
  // Leaving here for an empty text also keeps the division by len below from dividing by zero.
  if (c <= 0 || t.empty()) return Value::str(Text());
  const uint64_t len = t.size();
  // Dividing the limit avoids forming a product that could wrap; past this test, len * c is in
  // range for the two uses below.
  if (static_cast<uint64_t>(c) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / len)
    overflow_error("repeated string is too long");
  check_text_length(len * static_cast<uint64_t>(c));
  Text out;
  out.reserve(len * static_cast<uint64_t>(c));
  for (long i = 0; i < c; ++i) out += t;
  return Value::str(std::move(out));
}

// Wider than is_number: a numpy integer or boolean may repeat a text, though mul refuses it as a
// factor of a number.
bool is_count(const Value& v) { return is_int_like(v) || v.is(Kind::NpInt) || v.is(Kind::NpBool); }

// int / int, correctly rounded as the host does.
double int_truediv(const BigInt& a, const BigInt& b) {
  const BigInt aa = abs(a), bb = abs(b);
  const bool negative = (sgn(a) < 0) != (sgn(b) < 0);
  // A zero numerator counts as non-negative, so 0 / -5 gives -0.0.
  if (sgn(aa) == 0) return negative ? -0.0 : 0.0;
  const long bits_a = static_cast<long>(mpz_sizeinbase(aa.get_mpz_t(), 2));
  const long bits_b = static_cast<long>(mpz_sizeinbase(bb.get_mpz_t(), 2));
  // Scales one side so that the integer quotient has 55 or 56 bits, more than the 53 a double
  // holds. For 1 / 3 the lengths are 1 and 2, the shift is 56, and q is 2^56 / 3 rounded down, a
  // 55-bit number; ldexp then takes the 56 back out.
  const long shift = 55 + bits_b - bits_a;
  BigInt num = aa, den = bb;
  if (shift > 0)
    mpz_mul_2exp(num.get_mpz_t(), num.get_mpz_t(), static_cast<unsigned long>(shift));
  else if (shift < 0)
    mpz_mul_2exp(den.get_mpz_t(), den.get_mpz_t(), static_cast<unsigned long>(-shift));
  BigInt q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  if (sgn(r) != 0) mpz_setbit(q.get_mpz_t(), 0);  // sticky bit: q has 55+ bits, so one rounding is exact
  const double d = std::ldexp(bigint_to_double_or_inf(q), static_cast<int>(-shift));
  if (std::isinf(d)) overflow_error("integer division result too large for a float");
  return negative ? -d : d;
}

}  // namespace

// Numpy scalars are not host numbers here, although small and to_big can read the integer and
// boolean ones.
bool is_number(const Value& v) { return is_int_like(v) || is_float_like(v); }

BigInt to_big(const Value& v) {
  int64_t i;
  // Floats and texts have no branch here, so callers must have established an integer kind first.
  if (small(v, i)) return BigInt(static_cast<long>(i));
  return v.as_big();
}

// A NaN operand gives NaN at once: the comparisons below would flag an invalid
// operation numpy does not report for it.
double float_floordiv(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  // Gives an infinity, or NaN for 0/0. FloorDivide relies on this, while floordiv raises before
  // calling.
  if (b == 0) return a / b;
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  if (mod != 0) {
    // fmod takes the sign of a, so the quotient so far is truncated; differing signs call for one
    // less. For -7 // 2, mod is -1, div is -3, and the result is -4.
    if ((b < 0) != (mod < 0)) div -= 1.0;
  }
  double floordiv;
  if (div != 0) {
    floordiv = std::floor(div);
    // div should be whole but may carry rounding error: one just under 3 floors to 2, and the gap
    // above 0.5 brings it back to 3.
    if (div - floordiv > 0.5) floordiv += 1.0;
  } else {
    // A zero quotient keeps the sign of the true one, so -0.0 // 5.0 is -0.0.
    floordiv = std::copysign(0.0, a / b);
  }
  return floordiv;
}

double float_mod(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (b == 0) return std::fmod(a, b);
  double mod = std::fmod(a, b);
  if (mod != 0) {
    // Moves the remainder to the divisor's sign: -7 % 2 goes from -1 to 1, and 7 % -2 from 1 to
    // -1.
    if ((b < 0) != (mod < 0)) mod += b;
  } else {
    // An exact division yields a zero signed like the divisor: 4.0 % -2.0 is -0.0.
    mod = std::copysign(0.0, b);
  }
  return mod;
}

Value add(const Value& a, const Value& b) {
  if (is_number(a) && is_number(b)) {
    if (is_float_like(a) || is_float_like(b)) return Value::real(numbers::as_double(a) + numbers::as_double(b));
    int64_t x, y, r;
    // The builtin returns true on overflow, which sends the sum to BigInt: the largest int64 plus
    // 1 comes out exact, not wrapped. Booleans enter as 0 or 1, so True + True is the integer 2.
    if (small(a, x) && small(b, y) && !__builtin_add_overflow(x, y, &r)) return Value::integer(r);
    return Value::integer(BigInt(to_big(a) + to_big(b)));
  }
  if (a.is_text()) {
    // Only a text on the left gets the concatenation wording; a number plus a text ends in the
    // general refusal below.
    if (b.is_text()) return Value::str(a.as_text() + b.as_text());
    type_error("can only concatenate str (not \"" + py_tp_name(b) + "\") to str");
  }
  unsupported("+", a, b);
}

Value sub(const Value& a, const Value& b) {
  if (is_number(a) && is_number(b)) {
    if (is_float_like(a) || is_float_like(b)) return Value::real(numbers::as_double(a) - numbers::as_double(b));
    int64_t x, y, r;
    if (small(a, x) && small(b, y) && !__builtin_sub_overflow(x, y, &r)) return Value::integer(r);
    return Value::integer(BigInt(to_big(a) - to_big(b)));
  }
  unsupported("-", a, b);
}

Value mul(const Value& a, const Value& b) {
  if (is_number(a) && is_number(b)) {
    if (is_float_like(a) || is_float_like(b)) return Value::real(numbers::as_double(a) * numbers::as_double(b));
    int64_t x, y, r;
    if (small(a, x) && small(b, y) && !__builtin_mul_overflow(x, y, &r)) return Value::integer(r);
    return Value::integer(BigInt(to_big(a) * to_big(b)));
  }
  if (a.is_text() || b.is_text()) {
    // Either order works, so 3 * "ab" equals "ab" * 3. With two texts the right one is taken as
    // the count and refused.
    const Value& text = a.is_text() ? a : b;
    const Value& count = a.is_text() ? b : a;
    if (!is_count(count)) type_error("can't multiply sequence by non-int of type '" + py_tp_name(count) + "'");
    return repeat(text, count);
  }
  unsupported("*", a, b);
}

Value truediv(const Value& a, const Value& b) {
  if (!is_number(a) || !is_number(b)) unsupported("/", a, b);
  if (is_float_like(a) || is_float_like(b)) {
    const double x = numbers::as_double(a), y = numbers::as_double(b);
    // Comparing the double catches -0.0 and an integer zero divisor as well.
    if (y == 0) zero_division("float division by zero");
    return Value::real(x / y);
  }
  const BigInt x = to_big(a), y = to_big(b);
  if (sgn(y) == 0) zero_division("division by zero");
  return Value::real(int_truediv(x, y));
}

Value floordiv(const Value& a, const Value& b) {
  if (!is_number(a) || !is_number(b)) unsupported("//", a, b);
  if (is_float_like(a) || is_float_like(b)) {
    const double x = numbers::as_double(a), y = numbers::as_double(b);
    if (y == 0) zero_division("float floor division by zero");
    return Value::real(float_floordiv(x, y));
  }
  const BigInt x = to_big(a), y = to_big(b);
  // Must precede the GMP call, which traps on a zero divisor.
  if (sgn(y) == 0) zero_division("integer division or modulo by zero");
  BigInt q;
  // Rounds towards minus infinity, so -7 // 2 is -4. The smallest int64 // -1 is exactly 2^63
  // here, where FloorDivide's integer kernel wraps.
  mpz_fdiv_q(q.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
  return Value::integer(q);
}

// Texts are never formatted by "%": a text operand is refused like any other
// kind without a remainder.
Value mod(const Value& a, const Value& b) {
  if (!is_number(a) || !is_number(b)) unsupported("%", a, b);
  if (is_float_like(a) || is_float_like(b)) {
    const double x = numbers::as_double(a), y = numbers::as_double(b);
    if (y == 0) zero_division("float modulo");
    return Value::real(float_mod(x, y));
  }
  const BigInt x = to_big(a), y = to_big(b);
  if (sgn(y) == 0) zero_division("integer modulo by zero");
  BigInt r;
  // The remainder that matches floordiv: -7 % 2 is 1, since -4 * 2 + 1 = -7.
  mpz_fdiv_r(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
  return Value::integer(r);
}

Value neg(const Value& a) {
  switch (a.kind()) {
    case Kind::Bool: return Value::integer(int64_t{a.as_bool() ? -1 : 0});
    case Kind::Int:
      // The smallest int64 has no int64 negation, and negating it would be undefined behaviour, so
      // it goes through BigInt.
      if (a.as_int() == std::numeric_limits<int64_t>::min()) return Value::integer(BigInt(-to_big(a)));
      return Value::integer(-a.as_int());
    case Kind::BigInt: return Value::integer(BigInt(-a.as_big()));
    case Kind::Float: return Value::real(-a.as_float());
    default: type_error("bad operand type for unary -: '" + py_tp_name(a) + "'");
  }
}

Value pos(const Value& a) {
  switch (a.kind()) {
    // Unary plus turns a boolean into an integer; the other numbers come back as they are.
    case Kind::Bool: return Value::integer(int64_t{a.as_bool() ? 1 : 0});
    case Kind::Int:
    case Kind::BigInt:
    case Kind::Float: return a;
    default: type_error("bad operand type for unary +: '" + py_tp_name(a) + "'");
  }
}

}  // namespace expr::ops::host
