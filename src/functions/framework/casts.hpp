// The casts the built-ins share.
#pragma once

#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace expr::fn {

// None -> empty float array; an array -> that same array; any other value -> a
// one-element array of the kind numpy derives for it.
Value cast_np_array(const Value& value);
// A list of values (an argument list) -> numpy.array of it.
Value cast_np_array(const std::vector<Value>& values);
// None -> default_value unchanged; anything else -> Python's str() of it.
Value cast_string(const Value& value, const Value& default_value = Value());
// Python int() of the value, or default_value where int() would fail.
Value cast_int(const Value& value, const Value& default_value = Value());
// A compact date or date-time text, a Date or a DateTime -> that date or
// date-time (reduced to its date when `only_date`); anything else -> the default,
// with one warning "Datetime to_date forced to default: ..." in the log of
// tolvara.sdk.engines.expression.functions.base.
Value cast_date(const Value& value, const Value& default_value = Value(), bool only_date = false);
// The same with the date-only flag as a formula passes it: only its truth
// counts, asked only where it decides the answer; a flag without a truth value
// there makes the cast fall back to the default, warning as for a bad value.
Value cast_date(const Value& value, const Value& default_value, const Value& only_date);
// What the cast reads from a text, without falling back: the date or
// date-time of a compact text of 8 or 17 characters, None for any other text.
Value read_compact(TextView text, bool only_date = false);
// The same for a text held as its Latin-1 bytes.
Value read_compact(std::string_view bytes, bool only_date = false);

}  // namespace expr::fn
