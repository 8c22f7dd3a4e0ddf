// The numeric cast every series, scaling and correlation built-in applies to
// its series before any arithmetic: the value read as numbers, with none, NaN,
// infinities and unreadable texts counted as 0.0.
#pragma once

#include "core/value.hpp"

namespace expr::fn::math {

// cast_float(value, default=0.0): a new numeric array (int64 when every entry
// is an integer, float64 as soon as one was replaced or is a float), or one
// numpy number for a single value.
Value cast_series(const Value& value);

// The same series as float64: a bool or int64 array becomes a new float array,
// a float64 array is itself; a single number becomes a numpy float64.
Value as_float_series(const Value& series);

}  // namespace expr::fn::math
