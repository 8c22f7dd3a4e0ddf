/*
 * Cleans, checks, formats and generates CNPJ numbers. Values are first reduced to a plain string
 * of digits and capital letters; normalize then asks for the valid shape, and format punctuates
 * what normalize returns. Validation skips the cleaning and tests the text as it stands. The
 * templates let code points and Latin-1 bytes share the same rules, so the column functions and
 * the value functions agree.
 */
#include "platform/identifiers/cnpj.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "platform/helpers/cryptography.hpp"

namespace expr::helpers::cnpj {

namespace {

constexpr size_t kLength = 14;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// A character of a text, code point or Latin-1 byte alike (unsigned, so that a
// byte above 0x7F is no digit or capital letter).
template <class C>
char32_t code(C c) {
  return static_cast<char32_t>(static_cast<std::make_unsigned_t<C>>(c));
}

template <class C>
bool shaped(std::basic_string_view<C> t) {
  if (t.size() != kLength) return false;
  for (size_t i = 0; i < 12; ++i)
    if (!is_digit(code(t[i])) && !is_upper(code(t[i]))) return false;
  return is_digit(code(t[12])) && is_digit(code(t[13]));
}

// The weighted sum modulo 11 gives the digit: remainders 0 and 1 give 0, others 11 less the
// remainder. The weights must be at least as many as the characters. For "00000000000A" the sum is
// 17 * 2 = 34, the remainder 1 and the digit 0.
char check_digit(std::string_view chars, const int* weights) {
  int sum = 0;
  for (size_t i = 0; i < chars.size(); ++i) sum += (chars[i] - 48) * weights[i];
  const int r = sum % 11;
  return static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
}

// The `used` characters kept at `out` completed with leading zeros to 14; the length.
size_t zero_filled(char* out, size_t used) {
  // Longer input is left uncut, so it fails the shape test later instead of passing as a shortened
  // number.
  if (used >= kLength) return used;
  // The old and new places may overlap, hence memmove; the zeros go in only after the characters
  // have moved. With nothing kept, the result is fourteen zeros.
  std::memmove(out + (kLength - used), out, used);
  std::memset(out, '0', kLength - used);
  return kLength;
}

// The characters a cleaning operation keeps of a text, written at `out` (room
// for plain_room(t.size())); their count.
template <class C>
size_t kept_into(std::basic_string_view<C> t, bool zfill, char* out) {
  size_t used = 0;
  for (const C c : t)
    if (is_digit(code(c)) || is_upper(code(c))) out[used++] = static_cast<char>(c);
  return zfill ? zero_filled(out, used) : used;
}

// The characters a cleaning operation keeps, or nothing for a value that is neither text nor integer.
std::optional<std::string> plain_chars(const Value& value, bool zfill) {
  std::string out;
  if (value.is_text()) {
    const Text& t = value.as_text();
    // Sized for the larger of the text and 14 before writing, then cut to the length really used.
    out.resize(plain_room(t.size()));
    out.resize(kept_into(std::u32string_view(t), zfill, out.data()));
    return out;
  }
  // Booleans and floats are refused here, even those with a whole value.
  if (!value.is(Kind::Int) && !value.is(Kind::NpInt) && !value.is(Kind::BigInt)) return std::nullopt;
  out = py_str(value);
  // A minus sign marks a negative integer, which is refused and not stripped to its digits.
  if (!out.empty() && out[0] == '-') return std::nullopt;
  const size_t digits = out.size();
  out.resize(plain_room(digits));
  out.resize(zfill ? zero_filled(out.data(), digits) : digits);
  return out;
}

}  // namespace

std::string check_digits(std::string_view base) {
  static constexpr int first[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr int second[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  std::string chars(base.substr(0, 12));
  // The first digit joins the characters before the second is computed, which is why the second
  // table has 13 weights. For "00000000000A" the first is 0, then 17 * 3 + 0 * 2 = 51 leaves 7 and
  // gives 4, so the result is "04".
  chars.push_back(check_digit(chars, first));
  const char d2 = check_digit(chars, second);
  return std::string{chars[12], d2};
}

size_t plain_into(Latin1View text, bool zfill, char* out) { return kept_into(text, zfill, out); }

bool has_shape(std::string_view plain) { return shaped(plain); }

void punctuate(std::string_view plain, char* out) {
  // 12.345.678/0001-95
  const auto part = [&](size_t from, size_t n, char after) {
    // The captured pointer moves on with each part, so the calls below must stay in order. They
    // write 14 characters and 4 marks, kPunctuated in all, with no terminator.
    out = std::copy_n(plain.data() + from, n, out);
    if (after) *out++ = after;
  };
  part(0, 2, '.');
  part(2, 3, '.');
  part(5, 3, '/');
  part(8, 4, '-');
  part(12, 2, 0);
}

bool is_valid(const Value& value, bool check_dv) {
  if (!value.is_text() || !shaped(std::u32string_view(value.as_text()))) return false;
  if (!check_dv) return true;
  // The shape test has left only ASCII, so each character is one byte and the check digits start
  // at byte 12.
  const std::string t = text_to_utf8(value.as_text());
  // Fourteen equal characters pass the arithmetic ("00000000000000") but are no number.
  if (t.find_first_not_of(t[0]) == std::string::npos) return false;
  return check_digits(t) == t.substr(12);
}

Value sanitize(const Value& value, bool zfill) {
  if (value.is_none()) return Value();
  auto chars = plain_chars(value, zfill);
  // A value that is neither text nor a non-negative integer gives an empty text, unlike None,
  // which stays none.
  return Value::str(ascii_text(chars ? *chars : std::string()));
}

Value normalize(const Value& value, bool zfill, const Value& errors) {
  if (value.is_none()) return Value();
  auto chars = plain_chars(value, zfill);
  if (chars && has_shape(*chars)) return Value::str(ascii_text(*chars));
  if (errors.is_text() && errors.as_text() == U"coerce") return Value();
  value_error("Invalid CNPJ: " + py_repr(value));
}

Value format(const Value& value, const Value& errors) {
  // Without zero filling, an integer whose leading zeros were lost is too short and is handled as
  // an error.
  const Value plain = normalize(value, false, errors);
  if (plain.is_none()) return plain;
  std::string punctuated(kPunctuated, '\0');
  punctuate(text_to_utf8(plain.as_text()), punctuated.data());
  return Value::str(ascii_text(punctuated));
}

std::string generate_random(bool valid_dv) {
  const std::string base = text_to_utf8(cryptography::generate_random_id(12, U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  // Without valid_dv the last two digits are drawn at random, so they may still match by chance.
  return base + (valid_dv ? check_digits(base) : text_to_utf8(cryptography::generate_random_id(2, U"0123456789")));
}

}  // namespace expr::helpers::cnpj
