// International Securities Identification Numbers (ISO 6166): a country code
// of two capital letters, nine capital letters or digits, and a check digit:
// the Luhn digit of the first eleven characters with each letter expanded to
// its number (A is 10 ... Z is 35). Lower-case letters and surrounding blanks
// make a value invalid; with `check_digit` false the shape rules still hold.
#pragma once

#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr::helpers {

// Never fails: anything that is not such a text is false.
bool is_valid_isin(const Value& value, bool check_digit = true);
// The same test of a text kept as Latin-1 bytes.
bool is_valid_isin(Latin1View text, bool check_digit);

}  // namespace expr::helpers
