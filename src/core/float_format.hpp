// Decimal forms of doubles: Python's repr and the pieces numpy's array printer
// lays out (positional and scientific digits cut to a precision).
#pragma once

#include <string>

namespace expr {

// Python's repr() of a float: the shortest digits that round-trip, laid out as
// Python does ("0.1", "2.0", "1e+16", "1e-05", "inf", "nan", "-0.0").
std::string float_repr(double f);

// Shortest round-trip digits of a finite double: the significant digits (no
// leading zeros, "0" for zero) and the decimal exponent of the first digit, so
// that value = 0.d1d2d3... * 10^(exp + 1), i.e. d1.d2d3... * 10^exp.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exp = 0;
};
ShortestDigits shortest_digits(double f);

// A finite double in positional notation, split at the point: the shortest
// digits that round-trip, cut (correctly rounded) to at most `precision`
// fractional digits, trailing zeros removed. Sign is part of `int_part`.
struct Positional {
  std::string int_part;
  std::string frac_part;
};
Positional positional_digits(double f, int precision);

// A finite double in scientific notation: "d" "." frac "e" exp, with at most
// `precision` fractional digits of the mantissa (shortest when fewer suffice).
struct Scientific {
  std::string int_part;  // sign and the one leading digit
  std::string frac_part;
  int exp = 0;
};
Scientific scientific_digits(double f, int precision);

}  // namespace expr
