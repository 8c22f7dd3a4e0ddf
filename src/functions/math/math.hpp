// The math module as the other modules see it: its members and the numeric
// cast that other built-ins call directly.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn {

ModuleTable math_members();

namespace math {

// The numeric cast behind `cast_float`: the value read as numbers, each NaN and
// infinity replaced by `default_value` (float64 result for a numeric default,
// general objects otherwise); nothing invalid keeps the converted kind.
Value cast_float(const Value& value, const Value& default_value = Value());

}  // namespace math

}  // namespace expr::fn
