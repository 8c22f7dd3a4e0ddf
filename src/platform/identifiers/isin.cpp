#include "platform/identifiers/isin.hpp"

#include <string>

namespace expr::helpers {

namespace {

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// The Luhn check digit of a string of digits: doubling starts at its last digit.
int luhn_digit(const std::string& digits) {
  int sum = 0;
  bool twice = true;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, twice = !twice) {
    int d = *it - '0';
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return (10 - sum % 10) % 10;
}

}  // namespace

bool is_valid_isin(const Value& value, bool check_digit) {
  if (!value.is_text()) return false;
  const Text& t = value.as_text();
  if (t.size() != 12 || !is_upper(t[0]) || !is_upper(t[1]) || !is_digit(t[11])) return false;
  for (size_t i = 2; i < 11; ++i)
    if (!is_digit(t[i]) && !is_upper(t[i])) return false;
  if (!check_digit) return true;
  std::string digits;
  for (size_t i = 0; i < 11; ++i) {
    if (is_digit(t[i])) {
      digits.push_back(static_cast<char>(t[i]));
    } else {
      digits += std::to_string(static_cast<int>(t[i] - 'A') + 10);
    }
  }
  return luhn_digit(digits) == static_cast<int>(t[11] - '0');
}

}  // namespace expr::helpers
