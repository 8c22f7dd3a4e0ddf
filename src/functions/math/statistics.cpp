// Median, mean, standard deviation, variance and weighted average.
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "functions/declare.hpp"
#include "functions/math/cast.hpp"
#include "functions/math/families.hpp"
#include "functions/numpy/umath.hpp"
#include "platform/helpers/mathematical.hpp"

namespace expr::fn::math {

namespace {

// Invalid elements count as zero and stay in the count; empty input gives 0.0.
Member statistic(const char* name, const char* doc, Value (*f)(const Value&)) {
  return builtin(name, {positional("value")}, doc, [f](const Value& value) -> Value {
    if (py_len(value) == 0) return Value::real(0.0);
    return f(bound_cast_float(value, Value::integer(0)));
  });
}

Member func_average() {
  return builtin("func_average", {positional("value"), positional("weights", Value())},
                 "Calculates the average of the array, weighted when weights are given.",
                 [](const Value& value, const Value& weights) -> Value {
                   if (py_len(value) == 0) return Value::real(0.0);
                   const Value cast = bound_cast_float(value, Value::integer(0));
                   if (weights.is_none()) return np::mean(cast);
                   if (py_len(cast) != py_len(weights)) value_error("Value and weights must have the same length.");
                   const Value w = bound_cast_float(weights, Value::integer(0));
                   // Weights that total zero would divide by zero: the plain mean instead.
                   const Value total = np::nansum(w);
                   if (helpers::mathematical::float_equals(numbers::as_double(total), 0.0)) return np::mean(cast);
                   return np::average(cast, w);
                 });
}

}  // namespace

ModuleTable statistics_members() {
  return {
      statistic("func_median", "Calculates the median of the array; missing elements count as 0.0.", np::median),
      func_average(),
      statistic("func_mean", "Calculates the mean of the array; missing elements count as 0.0.", np::mean),
      statistic("func_std", "Calculates the population standard deviation of the array.", np::std),
      statistic("func_var", "Calculates the population variance of the array.", np::var),
  };
}

}  // namespace expr::fn::math
