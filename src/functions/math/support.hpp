// What the math families share: the numeric cast as the built-ins reach it,
// and the host conversions of their options.
#pragma once

#include <cstdint>
#include <optional>

#include "core/value.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/framework/registry.hpp"

namespace expr::fn::math {

// The same cast for a caller that only reads its result: a float64 column
// whose every element is finite, which the cast would copy unchanged, comes
// back as itself. The result may then be the caller's array: never write to it.
Value cast_float_readonly(const Value& value, const Value& default_value);

// The numeric cast as the built-ins reach it, through the math module's
// binding `func_cast_float` (see functions/framework/module_names.hpp): the cast above
// while the module binds its own, else what is bound there, called as
// `func_cast_float(value, default=default_value)`.
Value bound_cast_float(const Value& value, const Value& default_value);
// The same for a caller that only reads the result (see cast_float_readonly).
Value bound_cast_float_readonly(const Value& value, const Value& default_value);

// The numeric wrapper as the built-ins reach it, through the math module's
// binding `float_vectorize`: the framework's wrapper while the module binds its
// own, else what is bound there, called as `float_vectorize(op, coerce_inf,
// default, *args)` with `op` the operation as a callable named `op_name`
// (numpy's name for it). While the module binds its own this costs one test.
Value bound_float_vectorize(const char* op_name, const Callable& op, bool coerce_inf, const Value& default_value,
                            const Args& args);
Value bound_float_vectorize(const char* op_name, Value (*op)(const Value&), bool coerce_inf, const Value& default_value,
                            const Value& value);

// `routine(args)` of the platform's `binding` in the math module: the engine's
// own while the module binds it, else what is bound there, called with `args`.
template <class F>
Value bound_routine(const FollowedName& binding, const Args& args, F&& routine) {
  if (binding.replaced()) [[unlikely]]
    if (const FunctionRef bound = binding.replacement()) return call(*bound, args);
  return routine();
}

// A series read as float64: a bool or int64 array becomes a new float array, a
// float64 array is itself; a single number becomes a numpy float64.
Value as_float_series(const Value& series);

// A precision or exponent through the integer cast: nullopt where it cannot be
// read; OverflowError for an integer beyond the int64 range.
std::optional<int64_t> whole_option(const Value& v);

// `f(value, n)` through the numeric wrapper for the whole number `n` that the
// integer cast reads from `option` (an exponent, a precision); None, whatever
// the value, where it reads none. `op_name` names `f` as numpy does.
Value with_whole_option(const Value& value, const Value& option, const char* op_name,
                        Value (*f)(const Value&, int64_t));

// A built-in of one parameter `value` that is one numpy function, `op_name`,
// through the numeric wrapper: NaN results become None, infinities stay.
Member numeric_member(const char* name, const char* doc, const char* op_name, Value (*f)(const Value&));

}  // namespace expr::fn::math
