// pandas' to_numeric, as the numeric wrapper and the casts use it.
#pragma once

#include "core/value.hpp"

namespace expr::fn {

// pandas.to_numeric(value, errors="coerce") as pandas 1.5 gives it. Scalars that
// are numbers or booleans come back unchanged; texts become numpy int64 or
// float64 scalars, anything else numpy NaN. Arrays of numbers or booleans come
// back as the same array; text and object arrays are converted element by
// element. We have no uint64 arrays: where pandas would answer with uint64
// (integers above the int64 range and none negative) the answer is float64.
// A two-dimensional array raises TypeError as pandas does.
Value to_numeric(const Value& value);

}  // namespace expr::fn
