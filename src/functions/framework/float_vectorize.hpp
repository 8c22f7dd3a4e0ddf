// The numeric wrapper of a built-in.
#pragma once

#include "core/value.hpp"
#include "functions/framework/base.hpp"

namespace expr::fn {

// The numeric wrapper: converts args[0] as pandas' to_numeric(errors="coerce"),
// calls `func` once with it and the remaining arguments, and puts `default_value`
// in place of each NaN (and of each infinity when `coerce_inf`) of the result.
Value float_vectorize(const Callable& func, bool coerce_inf, const Value& default_value, const Args& args,
                      const Kwargs& kwargs = {});

// The numeric wrapper around one numpy function of one argument.
Value float_vectorize(Value (*func)(const Value&), bool coerce_inf, const Value& default_value, const Value& value);

}  // namespace expr::fn
