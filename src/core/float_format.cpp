/*
 * Lays out doubles as text by first splitting them into significant digits and a decimal exponent.
 * shortest_digits does that split, and the other functions place the point and pad with zeros from
 * its result. positional_digits and scientific_digits format the number again when the shortest
 * digits exceed the precision. Only float_repr accepts nan and infinities; the others need a
 * finite number, because the split relies on finding an 'e' in the text.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/float_format.hpp"

namespace expr {

ShortestDigits shortest_digits(double f) {
  ShortestDigits out;
  out.negative = std::signbit(f);
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(f), std::chars_format::scientific);
  std::string s(buf.data(), res.ptr);
  const auto e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') out.digits.push_back(s[i]);
  }
  // 1234.5 is written as "1.2345e+03", which gives digits "12345" and exp 3; atoi reads the sign
  // and leading zero.
  out.exp = std::atoi(s.c_str() + e + 1);
  return out;
}

std::string float_repr(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  const ShortestDigits d = shortest_digits(f);
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // Exponents -4 to 15 are written without an 'e': 0.0001 gets three zeros after "0.", while 1e16
  // falls through to the exponent form.
  if (d.exp >= -4 && d.exp < 16) {
    if (d.exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-d.exp - 1), '0');
      out += d.digits;
    } else if (d.exp + 1 >= n) {
      out += d.digits;
      // For 1500.0 the digits are "15" and exp is 3, so 3 + 1 - 2 = 2 zeros follow.
      out.append(static_cast<size_t>(d.exp + 1 - n), '0');
      out += ".0";
    } else {
      out += d.digits.substr(0, static_cast<size_t>(d.exp + 1));
      out += '.';
      out += d.digits.substr(static_cast<size_t>(d.exp + 1));
    }
    return out;
  }
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += d.exp < 0 ? '-' : '+';
  const int ae = std::abs(d.exp);
  // The exponent has at least two digits, as in "1e-05".
  if (ae < 10) out += '0';
  out += std::to_string(ae);
  return out;
}

static std::string trim_zeros(std::string s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

Positional positional_digits(double f, int precision) {
  Positional p;
  const ShortestDigits d = shortest_digits(f);
  const int n = static_cast<int>(d.digits.size());
  const int frac_needed = n - 1 - d.exp;  // fractional digits of the shortest form
  if (frac_needed > precision) {
    // Too many digits: round the exact value at the cut, as numpy's printer does.
    std::array<char, 400> buf{};
    // Rounding the shortest digits would round twice: 2.675 is stored slightly below that value,
    // so precision 2 gives "2.67". f keeps its sign here, so the minus lands in int_part, even for
    // -0.001, which becomes "-0".
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), f, std::chars_format::fixed, precision);
    std::string s(buf.data(), res.ptr);
    const auto dot = s.find('.');
    p.int_part = s.substr(0, dot);
    // With precision 0 the text has no point.
    p.frac_part = dot == std::string::npos ? "" : trim_zeros(s.substr(dot + 1));
    return p;
  }
  if (d.negative) p.int_part.push_back('-');
  if (d.exp < 0) {
    p.int_part += "0";
    p.frac_part.assign(static_cast<size_t>(-d.exp - 1), '0');
    p.frac_part += d.digits;
  } else if (d.exp + 1 >= n) {
    // A whole number leaves frac_part empty; no ".0" is added as in float_repr.
    p.int_part += d.digits;
    p.int_part.append(static_cast<size_t>(d.exp + 1 - n), '0');
  } else {
    p.int_part += d.digits.substr(0, static_cast<size_t>(d.exp + 1));
    p.frac_part = d.digits.substr(static_cast<size_t>(d.exp + 1));
  }
  p.frac_part = trim_zeros(p.frac_part);
  return p;
}

Scientific scientific_digits(double f, int precision) {
  Scientific s;
  ShortestDigits d = shortest_digits(f);
  if (static_cast<int>(d.digits.size()) - 1 > precision) {
    std::array<char, 64> buf{};
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(f), std::chars_format::scientific, precision);
    std::string t(buf.data(), res.ptr);
    const auto e = t.find('e');
    d.digits.clear();
    for (size_t i = 0; i < e; ++i) {
      if (t[i] != '.') d.digits.push_back(t[i]);
    }
    // Rounding can carry into a new power of ten, so the exponent is read again: 9.996 at
    // precision 2 becomes "1.00e+01", and exp goes from 0 to 1.
    d.exp = std::atoi(t.c_str() + e + 1);
  }
  if (d.negative) s.int_part.push_back('-');
  s.int_part.push_back(d.digits[0]);
  s.frac_part = trim_zeros(d.digits.substr(1));
  s.exp = d.exp;
  return s;
}

}  // namespace expr
