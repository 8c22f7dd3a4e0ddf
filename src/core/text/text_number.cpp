// int() and float() of a text, with the host's rules: surrounding whitespace
// (Unicode's included), any Unicode decimal digit, and underscores only between
// digits.
#include "core/text/text_number.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/bigint.hpp"
#include "core/text/pystr.hpp"
#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"

namespace expr {
namespace {

// The host's first step: decimal digits of any script become ASCII digits,
// non-ASCII whitespace becomes a blank, other non-ASCII code points something no number
// contains; then the surrounding blanks go.
std::string to_ascii_number(TextView t) {
  std::string s;
  s.reserve(t.size());
  for (char32_t c : t) {
    if (c < 0x80) {
      // ASCII is kept as is: only its six classic blanks count as whitespace
      // here (the file and group separators 0x1C..0x1F do not).
      const bool blank = c == ' ' || (c >= 0x09 && c <= 0x0D);
      s.push_back(blank ? ' ' : static_cast<char>(c));
    } else if (pystr::isspace(c)) {
      s.push_back(' ');
    } else if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER && pystr::in_host_unicode(c)) {
      s.push_back(static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c))));
    } else {
      s.push_back('?');
    }
  }
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with single underscores between them, from `i`; appends the digits to
// `out` and returns the position after them, or npos when malformed or empty.
size_t digit_run(const std::string& s, size_t i, std::string& out) {
  if (i >= s.size() || !is_digit(s[i])) return std::string::npos;
  while (i < s.size()) {
    if (is_digit(s[i])) {
      out.push_back(s[i++]);
    } else if (s[i] == '_' && i + 1 < s.size() && is_digit(s[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

constexpr size_t kMaxIntDigits = 4300;  // the host's default int_max_str_digits

bool ieq(const std::string& a, const char* b) {
  size_t n = 0;
  for (; b[n]; ++n) {
    if (n >= a.size() || std::tolower(static_cast<unsigned char>(a[n])) != b[n]) return false;
  }
  return n == a.size();
}

}  // namespace

Value int_from_text(TextView t) {
  const std::string s = to_ascii_number(t);
  auto fail = [&]() -> Value { value_error("invalid literal for int() with base 10: " + text_to_utf8(text_repr(t))); };
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;
  const size_t end = digit_run(s, i, digits);
  if (end == std::string::npos || end != s.size()) return fail();
  if (digits.size() > kMaxIntDigits) {
    value_error("Exceeds the limit (4300 digits) for integer string conversion: value has " +
                std::to_string(digits.size()) + " digits; use sys.set_int_max_str_digits() to increase the limit");
  }
  BigInt v(digits, 10);
  if (negative) v = -v;
  return Value::integer(v);
}

double float_from_text(TextView t) {
  const std::string s = to_ascii_number(t);
  auto fail = [&]() -> double { value_error("could not convert string to float: " + text_to_utf8(text_repr(t))); };
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::string rest = s.substr(i);
  if (ieq(rest, "inf") || ieq(rest, "infinity")) return negative ? -INFINITY : INFINITY;
  if (ieq(rest, "nan")) return negative ? -NAN : NAN;
  std::string clean;
  size_t j = i;
  bool any_digit = false;
  if (j < s.size() && is_digit(s[j])) {
    j = digit_run(s, j, clean);
    if (j == std::string::npos) return fail();
    any_digit = true;
  }
  if (j < s.size() && s[j] == '.') {
    clean.push_back('.');
    ++j;
    if (j < s.size() && is_digit(s[j])) {
      j = digit_run(s, j, clean);
      if (j == std::string::npos) return fail();
      any_digit = true;
    }
  }
  if (!any_digit) return fail();
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    clean.push_back('e');
    ++j;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) clean.push_back(s[j++]);
    j = digit_run(s, j, clean);
    if (j == std::string::npos) return fail();
  }
  if (j != s.size()) return fail();
  double v = 0;
  const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the range of doubles: strtod gives the host's inf or 0.
    v = std::strtod(clean.c_str(), nullptr);
  }
  return negative ? -v : v;
}

}  // namespace expr
