/*
 * Writes a number as display text in two stages: parse turns the format code into a Code, and
 * format_property scales the value, rounds it to digits and adds separators and signs around them.
 * Rounding comes after scaling, so the decimal places count in the unit shown.
 */
#include "platform/helpers/formatter.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"

namespace expr::helpers {

namespace {

struct Code {
  bool dollar = false;
  bool thousands = false;
  char kind = 'N';  // 'N', 'S' or '%'
  int places = 0;
};

[[noreturn]] void unknown(const Text& code) { value_error("Unknown format code: " + text_to_utf8(code)); }

Code parse(const Text& code) {
  Code c;
  size_t i = 0;
  if (i < code.size() && code[i] == '$') c.dollar = true, ++i;
  if (i < code.size() && code[i] == 'L') c.thousands = true, ++i;
  if (i < code.size() && (code[i] == 'N' || code[i] == 'S' || code[i] == '%')) {
    c.kind = static_cast<char>(code[i]);
    ++i;
  } else if (!c.dollar) {
    // The kind letter may be left out only after "$": "$2" keeps the default 'N', while "2" is
    // refused.
    unknown(code);
  }
  // One or two digits must follow, so "N" and "N100" are refused and places stays at most 99.
  if (i == code.size() || code.size() - i > 2) unknown(code);
  for (; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') unknown(code);
    c.places = c.places * 10 + static_cast<int>(code[i] - '0');
  }
  if (c.thousands && c.kind == '%') unknown(code);
  return c;
}

// Digits of |x| with `places` decimals, correctly rounded from the binary value.
std::string fixed(double x, int places) {
  // Enough for 309 whole digits, the point and 99 places.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, places);
  return std::string(buf, r.ptr);
}

std::string group(const std::string& digits, char sep) {
  const size_t dot = digits.find('.');
  const std::string whole = digits.substr(0, dot);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // For 1234567 separators go in before i = 1 and i = 4, where 6 and 3 digits remain.
    if (i && (whole.size() - i) % 3 == 0) out.push_back(sep);
    out.push_back(whole[i]);
  }
  return dot == std::string::npos ? out : out + digits.substr(dot);
}

}  // namespace

Text format_property(const Value& value, const Value& format) {
  if (!format.is_text()) type_error("format code must be a text, not " + py_tp_name(format));
  const Code code = parse(format.as_text());
  if (!value.is_number()) type_error("cannot format a value of type " + py_tp_name(value) + " as a number");
  double x = numbers::as_double(value);
  if (std::isnan(x)) return U"nan";
  if (std::isinf(x)) return x > 0 ? U"inf" : U"-inf";
  if (code.kind == '%') x *= 100;
  if (code.thousands) x /= 1000;
  std::string digits = fixed(x, code.places);
  // A value rounded to zero loses its minus sign: -0.004 under "N2" gives "0.00".
  const bool negative = std::signbit(x) && digits.find_first_not_of("0.") != std::string::npos;
  if (code.kind != '%') digits = group(digits, code.kind == 'S' ? ' ' : ',');
  std::string out = std::string(negative ? "-" : "") + (code.dollar ? "$" : "") + digits;
  if (code.thousands) out += "K";
  if (code.kind == '%') out += "%";
  return ascii_text(out);
}

}  // namespace expr::helpers
