// Clipping.
#include <cmath>

#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

// A float64 column needs no cast of its own: its infinities read as NaN in
// the clipping pass itself, which is all the cast would change.
bool float_column(const Value& value) {
  return value.is_array() && value.as_array().dtype() == DType::Float64 && value.as_array().ndim() == 1;
}

std::optional<double> limit(const Value& v) {
  if (v.is_none()) return std::nullopt;
  return py_float(v);
}

Member func_clip() {
  return builtin("func_clip", {positional("value"), positional("min_value", Value()), positional("max_value", Value())},
                 "Limits the value, or every element of an array, to the given lower and upper limits.",
                 [](const Value& value, const Value& min_value, const Value& max_value) {
                   // The NaN default keeps an array numeric for the clipping; None comes only at the end.
                   const bool column = float_column(value) && !followed::math_cast_float.replaced() &&
                                       !followed::math_float_vectorize.replaced();
                   const Value cast = column ? value : bound_cast_float(value, Value::real(std::nan("")));
                   if (min_value.is_none() && max_value.is_none())
                     value_error("One of min_value or max_value must be given.");
                   const std::optional<double> lo = limit(min_value);
                   const std::optional<double> hi = limit(max_value);
                   return bound_float_vectorize(
                       "clip",
                       [lo, hi, column](const Args& a, const Kwargs&) { return np::clip(a.at(0), lo, hi, column); },
                       false, Value(), {cast});
                 });
}

}  // namespace

ModuleTable clipping_members() { return {func_clip()}; }

}  // namespace expr::fn::math
