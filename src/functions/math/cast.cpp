// Numeric cast and NaN dropping.
#include "functions/math/support.hpp"

#include <cmath>
#include <utility>

#include "core/array_cast.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/families.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

// Turns values into floats through the module's numeric wrapper and builds on that the integer
// options, the one-argument built-ins and the dropping of non-finite numbers. A call such as
// bound_cast_float first tests whether the math module binds something else under that name. If
// so, the replacement is called; otherwise cast_float runs, which makes the same test for the
// wrapper beneath it. The two bindings are thus followed separately and looked up anew at each
// call. The cast asks for infinities to be coerced, so they become the default as missing elements
// do.
Value cast_float(const Value& value, const Value& default_value) {
  return bound_float_vectorize("array", np::array, true, default_value, value);
}

namespace {

// The numeric wrapper bound in the math module in place of the framework's,
// handed the operation as the host's callable. Out of line: the built-ins' own
// path is one test.
[[gnu::noinline]] Value float_vectorize_by_binding(const char* op_name, const Callable& op, bool coerce_inf,
                                                   const Value& default_value, const Args& args) {
  const FunctionRef bound = followed::math_float_vectorize.replacement();
  if (!bound) return float_vectorize(op, coerce_inf, default_value, args);
  // A replacement gets everything by position: the operation, the infinity flag, the default, then
  // the operands. Changing this order breaks whatever is bound.
  Args call_args{function_value(std::make_shared<const Function>(Function{op_name, {}, op, {}, {}, {}, {}})),
                 Value::boolean(coerce_inf), default_value};
  call_args.insert(call_args.end(), args.begin(), args.end());
  return call(*bound, call_args);
}

}  // namespace

Value bound_float_vectorize(const char* op_name, const Callable& op, bool coerce_inf, const Value& default_value,
                            const Args& args) {
  if (followed::math_float_vectorize.replaced()) [[unlikely]]
    return float_vectorize_by_binding(op_name, op, coerce_inf, default_value, args);
  return float_vectorize(op, coerce_inf, default_value, args);
}

Value bound_float_vectorize(const char* op_name, Value (*op)(const Value&), bool coerce_inf, const Value& default_value,
                            const Value& value) {
  // The bare function pointer is wrapped as an argument-list callable only here, because a
  // replacement must be handed a callable value; the usual path passes the pointer on.
  if (followed::math_float_vectorize.replaced()) [[unlikely]]
    return float_vectorize_by_binding(op_name, [op](const Args& a, const Kwargs&) { return op(a.at(0)); }, coerce_inf,
                                      default_value, {value});
  return float_vectorize(op, coerce_inf, default_value, value);
}

// May answer with the very array it was given, so callers must only read the result. The shortcut
// needs a one-dimensional float64 array with nothing invalid, and is skipped when the wrapper is
// replaced, since the replacement must still see the call.
Value cast_float_readonly(const Value& value, const Value& default_value) {
  if (value.is_array() && !followed::math_float_vectorize.replaced()) {
    const Array& a = value.as_array();
    if (a.dtype() == DType::Float64 && a.ndim() == 1 && !numbers::any_invalid(a.floats.data(), a.size(), true))
      return value;
  }
  return cast_float(value, default_value);
}

namespace {

// What the math module binds as `func_cast_float` instead of the cast, called
// with the default by keyword (the cast itself if the engine's own was bound
// again meanwhile). Out of line: the built-ins' own path is one test.
[[gnu::noinline]] Value cast_by_binding(const Value& value, const Value& default_value, bool readonly) {
  if (const FunctionRef bound = followed::math_cast_float.replacement())
    return call(*bound, {value}, {{"default", default_value}});
  return readonly ? cast_float_readonly(value, default_value) : cast_float(value, default_value);
}

}  // namespace

Value bound_cast_float(const Value& value, const Value& default_value) {
  if (followed::math_cast_float.replaced()) [[unlikely]]
    return cast_by_binding(value, default_value, false);
  return cast_float(value, default_value);
}

Value bound_cast_float_readonly(const Value& value, const Value& default_value) {
  if (followed::math_cast_float.replaced()) [[unlikely]]
    return cast_by_binding(value, default_value, true);
  return cast_float_readonly(value, default_value);
}

// A float64 array comes back as itself, not as a copy; other arrays are converted by astype, and a
// value that is no array becomes a float64 scalar. Neither binding is consulted.
Value as_float_series(const Value& series) {
  if (!series.is_array()) return Value::np_float(numbers::as_double(series));
  const Array& a = series.as_array();
  return a.dtype() == DType::Float64 ? series : Value::array(astype(a, DType::Float64));
}

// Reads an option as an integer through the bound integer cast: 2.9 gives 2, -2.5 gives -2, and a
// text that is no number gives nullopt, as None does.
std::optional<int64_t> whole_option(const Value& v) {
  const Value n = bound_routine(followed::math_cast_int, {v}, [&] { return cast_int(v); });
  if (n.is_none()) return std::nullopt;
  if (n.is(Kind::BigInt)) overflow_error("Python int too large to convert to C long");
  // What a cast bound in the module answers may be no integer at all.
  if (n.is(Kind::Bool) || n.is(Kind::NpBool)) return n.as_bool() ? 1 : 0;
  // Booleans have kinds of their own, so they must be answered before this test, which would
  // reject them.
  if (!n.is(Kind::Int) && !n.is(Kind::NpInt))
    type_error("'" + py_type_name(n) + "' object cannot be interpreted as an integer");
  return n.as_int();
}

// When the option gives no integer the answer is None, and `value` is neither cast nor checked.
Value with_whole_option(const Value& value, const Value& option, const char* op_name,
                        Value (*f)(const Value&, int64_t)) {
  const std::optional<int64_t> n = whole_option(option);
  if (!n) return Value();
  // The operation needs the captured integer, so it goes through the argument-list overload; a
  // plain function pointer could not carry it.
  return bound_float_vectorize(op_name, [f, n](const Args& a, const Kwargs&) { return f(a.at(0), *n); }, false, Value(),
                               {value});
}

// `op_name` is kept as a bare pointer for the life of the member, so pass a string literal or
// other lasting text.
Member numeric_member(const char* name, const char* doc, const char* op_name, Value (*f)(const Value&)) {
  return builtin(name, {positional("value")}, doc,
                 [f, op_name](const Value& value) { return bound_float_vectorize(op_name, f, false, Value(), value); });
}

namespace {

// The finite elements of the cast with a NaN default, in their order.
Value finite_elements(const Value& cast) {
  bool single = false;
  const ArrayRef a = at_least_one_dim(cast, single);
  // Only float64 is filtered; an integer array, for one, cannot hold NaN. An array given as such
  // is copied, so the caller gets an array object of its own.
  if (a->dtype() != DType::Float64) return Value::array(single ? a : std::make_shared<Array>(*a));
  FloatVector kept;
  kept.reserve(a->size());
  for (double f : std::as_const(*a).floats)
    if (std::isfinite(f)) kept.push_back(f);
  return Value::array(Array::from_floats(std::move(kept)));
}

// Calls cast_float directly, not the bound form: a replacement that calls this built-in would
// otherwise be led back to itself.
Member func_cast_float() {
  return builtin("func_cast_float", {positional("value"), positional("default", Value())},
                 "Converts the value, or every element of an array, to a number; missing, unreadable and infinite "
                 "values become the default.",
                 [](const Value& value, const Value& default_value) { return cast_float(value, default_value); });
}

// With NaN as the default, every element the cast replaces is dropped afterwards: 1, None,
// infinity becomes 1, NaN, NaN and leaves just 1.
Member func_drop_nan() {
  return builtin("func_drop_nan", {positional("value")}, "Keeps only the finite numbers of the value, as an array.",
                 [](const Value& value) {
                   // The NaN default goes by position here.
                   const Value nan = Value::real(std::nan(""));
                   const FunctionRef bound = followed::math_cast_float.replacement();
                   return finite_elements(bound ? call(*bound, {value, nan}) : cast_float(value, nan));
                 });
}

}  // namespace

ModuleTable cast_members() { return {func_cast_float(), func_drop_nan()}; }

}  // namespace expr::fn::math
