#include "platform/identifiers/cnpj.hpp"

#include <cerrno>
#include <optional>

#include "core/python_semantics.hpp"
#include "core/text.hpp"
#include "platform/helpers/cryptography.hpp"

namespace expr::helpers::cnpj {

namespace {

constexpr size_t kLength = 14;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

bool has_shape(std::u32string_view t) {
  if (t.size() != kLength) return false;
  for (size_t i = 0; i < 12; ++i)
    if (!is_digit(t[i]) && !is_upper(t[i])) return false;
  return is_digit(t[12]) && is_digit(t[13]);
}

char check_digit(std::string_view chars, const int* weights) {
  int sum = 0;
  for (size_t i = 0; i < chars.size(); ++i) sum += (chars[i] - 48) * weights[i];
  const int r = sum % 11;
  return static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
}

// The characters a cleaning operation keeps, or nothing for a value that is neither text nor integer.
std::optional<std::string> plain_chars(const Value& value, bool zfill) {
  std::string out;
  if (value.is_text()) {
    for (char32_t c : value.as_text())
      if (is_digit(c) || is_upper(c)) out.push_back(static_cast<char>(c));
  } else if (value.is(Kind::Int) || value.is(Kind::NpInt) || value.is(Kind::BigInt)) {
    out = py_str(value);
    if (!out.empty() && out[0] == '-') return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (zfill && out.size() < kLength) out.insert(0, kLength - out.size(), '0');
  return out;
}

}  // namespace

std::string check_digits(std::string_view base) {
  static constexpr int first[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr int second[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  std::string chars(base.substr(0, 12));
  chars.push_back(check_digit(chars, first));
  const char d2 = check_digit(chars, second);
  return std::string{chars[12], d2};
}

bool is_valid(const Value& value, bool check_dv) {
  if (!value.is_text() || !has_shape(value.as_text())) return false;
  if (!check_dv) return true;
  const std::string t = text_to_utf8(value.as_text());
  // Fourteen equal characters pass the arithmetic ("00000000000000") but are no number.
  if (t.find_first_not_of(t[0]) == std::string::npos) return false;
  return check_digits(t) == t.substr(12);
}

Value sanitize(const Value& value, bool zfill) {
  if (value.is_none()) return Value();
  auto chars = plain_chars(value, zfill);
  return Value::str(ascii_text(chars ? *chars : std::string()));
}

Value normalize(const Value& value, bool zfill, const Value& errors) {
  if (value.is_none()) return Value();
  auto chars = plain_chars(value, zfill);
  if (chars && has_shape(ascii_text(*chars))) return Value::str(ascii_text(*chars));
  if (errors.is_text() && errors.as_text() == U"coerce") return Value();
  value_error("Invalid CNPJ: " + py_repr(value));
}

Value format(const Value& value, const Value& errors) {
  const Value plain = normalize(value, false, errors);
  if (plain.is_none()) return plain;
  const std::string t = text_to_utf8(plain.as_text());
  return Value::str(ascii_text(t.substr(0, 2) + "." + t.substr(2, 3) + "." + t.substr(5, 3) + "/" + t.substr(8, 4) +
                               "-" + t.substr(12, 2)));
}

std::string generate_random(bool valid_dv) {
  const std::string base = text_to_utf8(cryptography::generate_random_id(12, U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  return base + (valid_dv ? check_digits(base) : text_to_utf8(cryptography::generate_random_id(2, U"0123456789")));
}

}  // namespace expr::helpers::cnpj
