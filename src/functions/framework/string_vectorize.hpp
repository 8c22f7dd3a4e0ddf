// The text wrapper of a built-in.
#pragma once

#include "core/value.hpp"
#include "functions/framework/base.hpp"

namespace expr::fn {

// The text wrapper: writes args[0] as a text array (dates in compact form; a host
// list or tuple is an array of its items; a text array is used as it is), calls
// `func` once with it and the remaining arguments, and writes `default_value`
// wherever the input element was None.
Value string_vectorize(const Callable& func, const Value& default_value, const Args& args, const Kwargs& kwargs = {});
// The text wrapper around one numpy function of one argument.
Value string_vectorize(Value (*func)(const Value&), const Value& default_value, const Value& value);

}  // namespace expr::fn
