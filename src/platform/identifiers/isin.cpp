#include "platform/identifiers/isin.hpp"

#include <type_traits>

namespace expr::helpers {

namespace {

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// The shape and, with `check_digit`, the Luhn digit of the `n` characters at
// `t`, code points or Latin-1 bytes alike: a column's one-byte texts are read
// as they are kept, with no text made per element.
template <class C>
bool valid(const C* t, size_t n, bool check_digit) {
  // Unsigned, so that a Latin-1 byte above 0x7F is no digit or capital letter.
  auto at = [t](size_t i) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<C>>(t[i])); };
  if (n != 12 || !is_upper(at(0)) || !is_upper(at(1)) || !is_digit(at(11))) return false;
  for (size_t i = 2; i < 11; ++i)
    if (!is_digit(at(i)) && !is_upper(at(i))) return false;
  if (!check_digit) return true;
  // Each letter stands for its two digits (A is 10 ... Z is 35); doubling
  // starts at the last digit of the expansion and alternates leftwards.
  int sum = 0;
  bool twice = true;
  auto add = [&](int d) {
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  };
  for (size_t i = 11; i-- > 0;) {
    const char32_t c = at(i);
    if (is_digit(c)) {
      add(static_cast<int>(c - '0'));
    } else {
      const int v = static_cast<int>(c - 'A') + 10;
      add(v % 10);
      add(v / 10);
    }
  }
  return (10 - sum % 10) % 10 == static_cast<int>(at(11) - '0');
}

}  // namespace

bool is_valid_isin(const Value& value, bool check_digit) {
  if (!value.is_text()) return false;
  const Text& t = value.as_text();
  return valid(t.data(), t.size(), check_digit);
}

bool is_valid_isin(Latin1View text, bool check_digit) { return valid(text.data(), text.size(), check_digit); }

}  // namespace expr::helpers
