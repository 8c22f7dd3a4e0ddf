// What the math families share: the numeric cast as the built-ins reach it,
// and the host conversions of their options.
#pragma once

#include <cstdint>
#include <optional>

#include "core/value.hpp"
#include "functions/registry.hpp"

namespace expr::fn::math {

// The same cast for a caller that only reads its result: a float64 column
// whose every element is finite, which the cast would copy unchanged, comes
// back as itself. The result may then be the caller's array: never write to it.
Value cast_float_readonly(const Value& value, const Value& default_value);

// The numeric cast as the built-ins reach it, through the math module's
// binding `func_cast_float` (see functions/module_names.hpp): the cast above
// while the module binds its own, else what is bound there, called as
// `func_cast_float(value, default=default_value)`.
Value bound_cast_float(const Value& value, const Value& default_value);
// The same for a caller that only reads the result (see cast_float_readonly).
Value bound_cast_float_readonly(const Value& value, const Value& default_value);

// A series read as float64: a bool or int64 array becomes a new float array, a
// float64 array is itself; a single number becomes a numpy float64.
Value as_float_series(const Value& series);

// A precision or exponent through the integer cast: nullopt where it cannot be
// read; OverflowError for an integer beyond the int64 range.
std::optional<int64_t> whole_option(const Value& v);

// `f(value, n)` through the numeric wrapper for the whole number `n` that the
// integer cast reads from `option` (an exponent, a precision); None, whatever
// the value, where it reads none.
Value with_whole_option(const Value& value, const Value& option, Value (*f)(const Value&, int64_t));

// A built-in of one parameter `value` that is one numpy function through the
// numeric wrapper: NaN results become None, infinities stay.
Member numeric_member(const char* name, const char* doc, Value (*f)(const Value&));

}  // namespace expr::fn::math
