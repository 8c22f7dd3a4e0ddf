// Display formats of numbers by format code: an optional "$" (a dollar sign
// before the number, after any minus sign), an optional "L" (the number in
// thousands followed by "K"), then "N" (thousands separated by commas), "S"
// (by blanks) or "%" (the value times 100 followed by "%"), and last the number
// of decimal places. "$" alone before the places groups with commas. Numbers
// are rounded correctly from their binary value (ties as the exact binary value
// falls); NaN and infinities are written "nan", "inf" and "-inf".
#pragma once

#include "core/value.hpp"

namespace expr::helpers {

// The display text of a number (bool, int or float, host or numpy) under a
// format code; TypeError for a value that is not a number, ValueError
// "Unknown format code: X" for a code outside the grammar above.
Text format_property(const Value& value, const Value& format);

}  // namespace expr::helpers
