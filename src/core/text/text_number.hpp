// Python's int() and float() of a text.
#pragma once

#include "core/value.hpp"

namespace expr {

// Python's int(text) (base 10, surrounding whitespace and underscores between
// digits allowed, any Unicode decimal digit) and float(text) ("inf", "nan",
// "1e5", " 2.5 "). Raise ValueError with Python's messages.
Value int_from_text(TextView t);
double float_from_text(TextView t);

}  // namespace expr
