// The Brazilian company registry number (CNPJ): 14 characters, a root of 8, an
// establishment order of 4 (both capital letters or digits in the alphanumeric
// form) and 2 check digits under the federal revenue's modulus-11 rule, with
// each character valued at its code less 48 (a digit keeps its value, "A" is 17).
//
// Decisions where the rule leaves a choice: lower-case letters are not part of
// a number, and the validity test strips nothing; the cleaning operations keep
// the digits and capital letters of a text (punctuation and blanks go) and read
// an integer as its decimal digits; fourteen equal characters never carry valid
// check digits, as the official validators hold; a value that cannot be read as a number
// under "raise" is a ValueError naming it; generated numbers are alphanumeric
// and drawn from the operating system's secure random source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr::helpers::cnpj {

// The shape test (12 digits or capital letters, then 2 digits), and with
// `check_dv` the check digits as well. Anything but a text gives false.
bool is_valid(const Value& value, bool check_dv);
// The plain form: the digits and capital letters of a text, or the digits of
// an integer, completed with leading zeros to 14 when `zfill`; none for none.
Value sanitize(const Value& value, bool zfill);
// The plain form of a value that reads as a number of the valid shape; for
// anything else none when `errors` is "coerce", else ValueError "Invalid CNPJ: <repr>".
Value normalize(const Value& value, bool zfill, const Value& errors);
// The punctuated form "12.345.678/0001-95" of what `normalize` reads.
Value format(const Value& value, const Value& errors);
// The same operations on a text kept as Latin-1 bytes, written into rooms of
// the caller's, with no text made per element:
//
// Room for the plain form of a text of `n` characters.
constexpr size_t plain_room(size_t n) { return n > 14 ? n : 14; }
// The plain form of `text` as `sanitize` gives it, written at `out` (room for
// plain_room(text.size()) bytes); its length.
size_t plain_into(Latin1View text, bool zfill, char* out);
// Whether a plain form has the valid shape, which `normalize` asks.
bool has_shape(std::string_view plain);
// The length of the punctuated form.
constexpr size_t kPunctuated = 18;
// The punctuated form of a plain form of the valid shape, as `format` gives
// it, written at `out` (room for kPunctuated bytes).
void punctuate(std::string_view plain, char* out);

// A random number of 14 digits and capital letters; with valid check digits when `valid_dv`.
std::string generate_random(bool valid_dv);

// The two check digits of the first 12 characters of `base` (digits or capital letters).
std::string check_digits(std::string_view base);

}  // namespace expr::helpers::cnpj
