// Checks of the values an evaluation hands back.
//
// Every value of the model is an internal scalar except arrays; an array is a
// valid result when each of its first-axis items is a scalar, so any non-empty
// array of two or more dimensions (its items are rows) is refused, and so is an
// object array holding an array.
#pragma once

#include "core/value.hpp"

namespace expr::engine {

inline constexpr const char* kInvalidScalar = "Invalid type for scalar argument ";
inline constexpr const char* kInvalidVectorial = "Invalid type for vectorial argument ";

// Raises ValueError ("Invalid type for vectorial argument None, <value>, <type>")
// for a result that is not an internal value; a 0-d array raises numpy's
// TypeError for iterating it.
void validate_internal_values(const Value& v);

}  // namespace expr::engine
