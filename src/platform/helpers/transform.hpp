// Coercions of engine values used by the built-in functions' argument casts.
#pragma once

#include "core/value.hpp"

namespace expr::helpers {

// Python's `int(value)` inside a try: the host integer it gives, or
// `default_value` when int() would raise. Texts follow int() of text ("1" -> 1,
// " 7 " -> 7, "2.9" -> default); floats are cut toward zero (10.5 -> 10,
// -10.5 -> -10) and NaN or infinities give the default; booleans give 0 or 1;
// integers of any size come back exact; an array of exactly one element gives
// the int() of that element; None, dates and everything else give the default.
Value to_int(const Value& value, const Value& default_value = Value());

}  // namespace expr::helpers
